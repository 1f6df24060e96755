// What the player's tests share: a program folder built from a small description (catalogue,
// config.dat, skin, tile), JPEG and SWF bytes for the games, and a watcher that records and
// closes the message boxes the code under test shows.
#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/catalog_password.h"
#include "common/catalog_writer.h"
#include "jet/value.h"
#include "test_support.h"

namespace gamebox_test {

// UTF-8 texts the fixtures use unless a test says otherwise.
inline constexpr char kCatalogTitle[] = "测试游戏盒";  // gametitle of table config
inline constexpr char kConfigTitle[] = "游戏盒子";     // Title of config.dat (the splash)

// --- Picture and movie bytes.

struct JpegOptions {
  enum class Colour { kRgb, kGrayscale, kCmyk };
  int quality = 90;
  Colour colour = Colour::kRgb;
  bool progressive = false;
  // Sampling factors of the first component (the others get 1): 2x2 is 4:2:0, 2x1 4:2:2, 1x1
  // 4:4:4. Ignored for grayscale.
  int h_samp = 2;
  int v_samp = 2;
  // Stores RGB as it is (no YCbCr conversion, no subsampling): with quality 100 a field of one
  // colour then decodes to exactly that colour.
  bool store_rgb = false;
};

// image encoded with libjpeg. CMYK is written the way Adobe programs do (inverted, with the
// Adobe marker), so that decoders that follow that convention give back the image's colours.
jet::Bytes EncodeJpeg(const QImage& image, const JpegOptions& options = {});
// A JPEG of one colour.
jet::Bytes MakeJpeg(QSize size, QColor colour, const JpegOptions& options = {});
// A picture whose every pixel differs from its neighbours (gradients and stripes), so that a
// shifted, scaled or cut decode cannot pass for the right one.
QImage PatternImage(QSize size);

// A minimal valid SWF movie (one frame, 550x400, of one background colour).
jet::Bytes MinimalSwf(QColor background = QColor(0, 0, 255));

// --- Catalogues.

// A game with every field filled: pic a pic_size JPEG of colour, swf MinimalSwf(colour),
// swfname "game<id>.swf", memo "<title> 的玩法说明".
gamebox::GameRecord MakeGame(int32_t id, const std::string& title, QSize pic_size = QSize(130, 91),
                             QColor colour = QColor(200, 40, 40));
// count games with ids 1..count and titles "游戏 01", "游戏 02", ... in distinct colours.
std::vector<gamebox::GameRecord> MakeGames(int count, QSize pic_size = QSize(130, 91));
// The colour of game i (from 1) of MakeGames: its thumbnail's and its movie's.
QColor GameColour(int i);

// Whether seen is within tolerance steps of expected in each of red, green and blue (a decoded
// JPEG or a screen seldom gives a colour back exactly).
bool Near(const QColor& seen, const QColor& expected, int tolerance = 12);

struct CatalogDescription {
  // Rows of table config, in order; nullopt stands for a NULL gametitle. Empty: no row at all.
  std::vector<std::optional<std::string>> titles{std::optional<std::string>(kCatalogTitle)};
  std::vector<gamebox::GameRecord> games;  // rows of table data, in this order
  std::string password = gamebox::kDefaultCatalogPassword;
};

// Writes a catalogue with the project's writer.
void WriteCatalog(const std::filesystem::path& path, const CatalogDescription& catalog);

// config.dat as the collections ship it (UTF-8 here; tests of other encodings write bytes).
std::string ConfigText(const std::string& title = kConfigTitle, QSize image = QSize(130, 91),
                       QSize spacing = QSize(150, 120));

// --- The program folder.

// A scratch folder holding data.xyx, config.dat and optionally skin.skn and blk.bmp, with
// GetAppDir pointed at it for the object's lifetime. It also keeps the test away from the
// machine's own settings: GAMEBOX_CATALOG_PASSWORD is unset and XDG_CONFIG_HOME points into the
// folder (so CatalogPassword() gives the default unless SetConfiguredPassword says otherwise), and
// so do XDG_STATE_HOME and, unless the test has set it, XDG_DATA_HOME (the user's lists of games).
// Everything is restored and removed when the object goes away. One at a time.
class ProgramFolder {
 public:
  // data.xyx from catalog, config.dat from ConfigText().
  explicit ProgramFolder(const CatalogDescription& catalog = {});
  ~ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
  // The folder as GetAppDir gives it: ending in "/".
  QString Dir() const;
  QString CatalogPath() const { return Dir() + QStringLiteral("data.xyx"); }

  void WriteCatalog(const CatalogDescription& catalog);
  void WriteConfig(const std::string& bytes);  // config.dat, bytes as given
  void WriteSkin(const std::string& style_sheet);
  void WriteTile(const QImage& tile);  // blk.bmp
  void WriteFile(const std::string& name, const std::string& bytes);
  void Remove(const std::string& name);  // no effect when missing

  // CatalogPassword in the per-user settings file; nullopt removes the file.
  void SetConfiguredPassword(const std::optional<std::string>& password);
  // Points TMPDIR (and so GetTempDir and QDir::tempPath) at a fresh folder inside this one, so
  // tests running side by side do not share the extracted movie. Restored with the rest.
  void UsePrivateTempDir();

 private:
  struct SavedVariable {
    std::string name;
    std::optional<std::string> value;
  };
  void SaveVariable(const char* name);

  testing_support::TempDir dir_;
  std::vector<SavedVariable> saved_;
};

// --- Message boxes.

struct ShownBox {
  QString caption;  // window title
  QString text;
  QString informative_text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QPointer<QWidget> owner;  // the box's parent window, when it had one and it still exists
  Qt::WindowModality modality = Qt::NonModal;
};

// While alive, looks every few milliseconds for a shown QMessageBox (modal or not, also one shown
// from inside another box's or dialog's event loop), records it and closes it with its OK button
// (or its default or escape button, when it has no OK). Code that shows a modal box therefore
// returns, and the test can then check what was shown. Polling needs a running event loop: a
// modal box brings its own; for boxes shown with open() use WaitForCount.
class MessageBoxWatcher : public QObject {
  Q_OBJECT

 public:
  explicit MessageBoxWatcher(int interval_ms = 20, QObject* parent = nullptr);
  ~MessageBoxWatcher() override;

  const QList<ShownBox>& Boxes() const { return boxes_; }
  int Count() const { return static_cast<int>(boxes_.size()); }
  void Clear() { boxes_.clear(); }
  // Runs the event loop until at least count boxes were recorded or timeout_ms passed.
  bool WaitForCount(int count, int timeout_ms = 5000);
  // Every recorded caption, text and informative text joined, for "never shown" checks.
  QString AllText() const;
  // The button pressed in a box that has it (a question's "Yes"), before OK and the others.
  void Answer(QMessageBox::StandardButton button) { answer_ = button; }

 private:
  void Poll();

  QMessageBox::StandardButton answer_ = QMessageBox::Ok;
  QTimer timer_;
  QList<ShownBox> boxes_;
  // Boxes recorded and not yet hidden: not recorded twice while their close is on its way.
  QList<QPointer<QMessageBox>> pending_;
};

// Runs action on the first modal dialog of type Dialog to show (a dialog that the caller opens
// next, with exec()), then closes it with accept().
template <typename Dialog>
void OnNextModalDialog(std::function<void(Dialog&)> action) {
  auto* poll = new QTimer();
  QObject::connect(poll, &QTimer::timeout, [poll, action = std::move(action)] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    poll->stop();
    poll->deleteLater();
    action(*dialog);
    dialog->accept();
  });
  poll->start(20);
}

}  // namespace gamebox_test
