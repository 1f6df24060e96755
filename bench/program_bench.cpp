/*
 * Writes the files a program folder needs beside a catalogue, builds the same Chinese game titles
 * for the same index every time, and runs the real program entry until its game list is first
 * painted. RunProgramUntilListShown creates the application, points the program at the folder,
 * installs ListShownProbe on the whole application and then enters RunProgram. The probe watches
 * every event, acts on the list viewport's first paint and queues the caller's follow-up work and
 * the window's close. WriteChineseCollection writes the catalogue first and then calls
 * WriteProgramFiles.
 */
#include "program_bench.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "common/catalog_password.h"
#include "common/catalog_writer.h"
#include "common/folders.h"
#include "ui/unit_main.h"

namespace gamebox_bench {

namespace {

// The list's first paint after the main window came up is the moment the user sees the list.
class ListShownProbe : public QObject {
 public:
  explicit ListShownProbe(const std::function<void()>& then) : then_(then) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Events arrive before the main window exists, so FrmMain is checked for null first, and
    // reported_ limits the report to one paint.
    if (!reported_ && event->type() == QEvent::Paint && gamebox::FrmMain != nullptr &&
        watched == gamebox::FrmMain->ListViewSkin->viewport() &&
        gamebox::FrmMain->ListViewSkin->isVisible()) {
      reported_ = true;
      std::printf("shown %d\n", gamebox::FrmMain->ListViewSkin->count());
      std::fflush(stdout);
      // Once the paint is over.
      QMetaObject::invokeMethod(
          gamebox::FrmMain,
          [this] {
            // then_ is empty when the caller passed nothing, as in a start-up run.
            if (then_) then_();
            gamebox::FrmMain->close();
          },
          Qt::QueuedConnection);
    }
    // Always false, so the paint still reaches the viewport; the probe only watches.
    return false;
  }

 private:
  std::function<void()> then_;
  bool reported_ = false;
};

}  // namespace

void WriteProgramFiles(const std::filesystem::path& dir) {
  const std::filesystem::path config = dir / "config.dat";
  std::ofstream out(config, std::ios::binary);
  // The stream is checked once, after the write, so a failed open and a failed write both throw.
  out << "[App]\nTitle=Benchmark\nImgWidth=130\nImgHeight=91\nLstViewW=150\nLstViewH=132\n";
  if (!out) throw std::runtime_error("cannot write " + config.string());
  QImage tile(32, 32, QImage::Format_RGB32);
  tile.fill(QColor(240, 244, 248));
  if (!tile.save(QString::fromStdString((dir / "blk.bmp").string()), "BMP")) {
    throw std::runtime_error("cannot write blk.bmp");
  }
}

int RunProgramUntilListShown(int argc, char** argv, const std::filesystem::path& dir,
                             const std::function<void()>& then) {
  // This attribute only takes effect when it is set before the QApplication is constructed.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  gamebox::OverrideAppDir(QString::fromStdString(dir.string()));
  // The probe stays alive on this frame for as long as RunProgram runs.
  ListShownProbe probe(then);
  application.installEventFilter(&probe);
  return gamebox::RunProgram();
}

QString ChineseTitle(int n) {
  // Seeding with n + 1 keeps the state non-zero for n = 0, since an xorshift state of zero stays
  // zero. Unsigned overflow wraps.
  uint64_t state = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(n + 1);
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  QString title;
  // next() % 7 gives 0 to 6, so a title has 2 to 8 characters.
  const int length = 2 + static_cast<int>(next() % 7);
  for (int i = 0; i < length; ++i) {
    // The first 3,500 code points of the block hold most characters in everyday use.
    title += QChar(static_cast<char16_t>(0x4E00 + next() % 3500));
  }
  // Case 0 adds a player count from 1 to 4 and case 1 adds one digit. The other four cases add
  // nothing, so two in six titles get a suffix.
  switch (next() % 6) {
    case 0:
      title += QStringLiteral("（%1 人版）").arg(1 + next() % 4);
      break;
    case 1:
      title += QString::number(next() % 10);
      break;
    default:
      break;
  }
  return title;
}

void WriteChineseCollection(const std::filesystem::path& dir, int games, const char* title) {
  std::filesystem::create_directories(dir);
  QImage image(130, 91, QImage::Format_RGB32);
  image.fill(QColor(90, 160, 220));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPG", 85)) throw std::runtime_error("cannot encode a JPEG");
  gamebox::CatalogWriter writer((dir / "data.xyx").string(), gamebox::CatalogPasswordSetting());
  writer.AddTitle(title);
  gamebox::GameRecord game;
  game.pic = jet::Bytes(jpeg.begin(), jpeg.end());
  // Every game shares one JPEG, encoded once, and a 64-byte zero movie. Only the id, title and
  // file name change in each pass.
  game.swf = jet::Bytes(64, 0);
  for (int i = 0; i < games; ++i) {
    game.id = i + 1;
    game.title = ChineseTitle(i).toStdString();
    game.swfname = "game" + std::to_string(i + 1) + ".swf";
    game.memo = "用方向键移动。";
    writer.AddGame(game);
  }
  writer.Finish();
  WriteProgramFiles(dir);
}

}  // namespace gamebox_bench
