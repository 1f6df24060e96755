#include "ui/unit_main.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QShowEvent>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "common/share.h"
#include "data/unit_dm.h"
#include "jet/error.h"
#include "jet/value.h"
#include "platform/error_box.h"
#include "platform/escape_key.h"
#include "platform/jpeg_thumbnail.h"
#include "platform/plain_text.h"
#include "platform/tray_icon.h"
#include "search/user_games.h"
#include "ui/find_bar.h"
#include "ui/form_look.h"
#include "ui/open_collection.h"
#include "ui/popup_menu.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_about.h"
#include "ui/unit_show.h"

namespace gamebox {

TFrmMain* FrmMain = nullptr;

namespace {

constexpr int kSplashSteps = 20;
const QColor kThumbnailKey(0, 128, 128);  // teal: transparent in the list's thumbnails
// The notice after loading names at most this many games; a box taller than the screen helps no
// one.
constexpr int kProblemsNamed = 20;

// The toolkit's text-to-integer conversion: decimal digits with an optional sign, nothing else,
// within the range of a 32-bit integer; its error names the text.
int StrToInt(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok || text.isEmpty() || text.at(0).isSpace() || text.back().isSpace()) {
    throw std::runtime_error("'" + text.toStdString() + "' is not a valid integer value");
  }
  return value;
}

// A thumbnail size from config.dat. Beyond a sensible size every game's picture would take
// memory for nothing, and a size of 0 leaves nothing to show.
int ReadThumbnailSide(const char* key) {
  constexpr int kLargest = 1024;
  const int value = StrToInt(ReadConfig(QStringLiteral("App"), QString::fromLatin1(key)));
  if (value < 1 || value > kLargest) {
    throw std::runtime_error(std::string(key) + " in config.dat is " + std::to_string(value) +
                             ": a thumbnail side must be from 1 to " + std::to_string(kLargest) +
                             " pixels");
  }
  return value;
}

// The list background tile. Drawn opaque, so any alpha the file has is dropped on loading.
QPixmap LoadTile(const QString& path) {
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  QImage image = reader.read();
  if (image.isNull()) {
    throw std::runtime_error("Cannot open file \"" + path.toStdString() + "\". " +
                             reader.errorString().toStdString());
  }
  return QPixmap::fromImage(image.convertToFormat(QImage::Format_RGB32));
}

// Keeps the splash from outliving start-up: it closes when FormShow ends, however it ends. While
// start-up runs it gives way to any box start-up shows, since it stays on top of other windows
// and would hide the box the user has to answer.
class SplashScope : public QObject {
 public:
  SplashScope() { QCoreApplication::instance()->installEventFilter(this); }
  ~SplashScope() override {
    QCoreApplication::instance()->removeEventFilter(this);
    CloseSplash();
  }
  SplashScope(const SplashScope&) = delete;
  SplashScope& operator=(const SplashScope&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && FrmShow != nullptr && watched != FrmShow &&
        qobject_cast<QDialog*>(watched) != nullptr) {
      CloseSplash();
    }
    return false;
  }

 private:
  static void CloseSplash() {
    if (FrmShow != nullptr && FrmShow->isVisible()) FrmShow->close();
  }
};

// A thumbnail is a few kilobytes; a blob far beyond any picture is not read at all.
constexpr uint64_t kLargestThumbnail = 32 << 20;

// The id of the current row, for naming a game that has no title.
QString RowName(const jet::Query& query, int row) {
  try {
    const jet::Value id = query.FieldValue("id");
    if (!jet::IsNull(id)) {
      return QStringLiteral("编号 %1").arg(QString::fromStdString(jet::ValueToText(id, "id")));
    }
  } catch (const jet::Error&) {
    // No readable id: the row's place names it.
  }
  return QStringLiteral("第 %1 行").arg(row + 1);
}

// The current row's title as stored (untrimmed); nullopt when it is NULL or cannot be read.
std::optional<QString> ReadTitle(const jet::Query& query, QString& reason) {
  try {
    const jet::Value title = query.FieldValue("title");
    if (jet::IsNull(title)) {
      reason = QStringLiteral("没有标题，未列入游戏列表");
      return std::nullopt;
    }
    return QString::fromStdString(jet::ValueToText(title, "title"));
  } catch (const jet::Error& error) {
    reason =
        QStringLiteral("标题无法读取（%1），未列入游戏列表").arg(QString::fromUtf8(error.what()));
    return std::nullopt;
  }
}

// --- The extracted movie.

QString FieldText(const jet::Query& query, const char* name) {
  return QString::fromStdString(query.FieldAsText(name));
}

// The path of the current row's extracted movie: the temp folder and the file-name part of its
// trimmed swfname (what follows the last "\", "/" or ":"). A name that would not give a file of
// its own inside the temp folder launches nothing; the error names the game.
QString MoviePath(const jet::Query& query, const QString& title) {
  QString swfname;
  try {
    swfname = TrimCatalogText(FieldText(query, "swfname"));
  } catch (const jet::Error& error) {
    throw std::runtime_error("The game \"" + title.toStdString() +
                             "\" cannot be played: its movie file name cannot be read (" +
                             error.what() + ").");
  }
  const qsizetype cut =
      std::max({swfname.lastIndexOf(QLatin1Char('\\')), swfname.lastIndexOf(QLatin1Char('/')),
                swfname.lastIndexOf(QLatin1Char(':'))});
  const QString name = swfname.mid(cut + 1);
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
      name.contains(QChar(u'\0'))) {
    throw std::runtime_error("The game \"" + title.toStdString() +
                             "\" cannot be played: its movie file name \"" + swfname.toStdString() +
                             "\" names no file. The game's entry in the catalogue needs mending.");
  }
  return GetTempDir() + name;
}

[[noreturn]] void ThrowFileError(const char* what, const QString& path, int error) {
  throw std::runtime_error(std::string(what) + " \"" + path.toStdString() + "\". " +
                           std::strerror(error));
}

// Writes the current row's swf to path, never through a link. The temp folder is ours alone, so
// a link found at path is a leftover, not a game's file: it is replaced. A file left half written
// is removed.
void WriteMovie(const jet::Query& query, const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  // O_NONBLOCK: a pipe in the file's place fails at once instead of waiting for a reader.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  int fd = ::open(native.constData(), kFlags, 0600);
  if (fd < 0 && errno == ELOOP) {
    ::unlink(native.constData());
    // O_EXCL: should another link appear in between, this fails rather than follow it.
    fd = ::open(native.constData(), (kFlags & ~O_TRUNC) | O_EXCL, 0600);
  }
  if (fd < 0) ThrowFileError("Cannot create file", path, errno);
  try {
    struct stat info {};
    if (::fstat(fd, &info) != 0) ThrowFileError("Cannot create file", path, errno);
    if (!S_ISREG(info.st_mode)) ThrowFileError("Cannot create file", path, EISDIR);
    if ((info.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
    query.AppendBlob("swf", [&](std::span<const uint8_t> bytes) {
      const uint8_t* next = bytes.data();
      std::size_t left = bytes.size();
      while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0) {
          if (errno == EINTR) continue;
          ThrowFileError("Cannot write file", path, errno);
        }
        next += written;
        left -= static_cast<std::size_t>(written);
      }
    });
  } catch (...) {
    ::close(fd);
    ::unlink(native.constData());
    throw;
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(native.constData());
    ThrowFileError("Cannot write file", path, error);
  }
}

// The memo's lines as the memo shows them: CR LF, CR and LF each end a line.
QString MemoLines(const QString& text) {
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return lines;
}

// Catalogue texts are shown as they are, never read as markup.
void SetPlainText(QLabel* label, const QString& text) {
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
}

// A favourite's thumbnail: a gold star in its top right corner, outlined so that it shows on
// any picture.
QPixmap WithFavouriteMark(const QPixmap& thumbnail) {
  QPixmap marked = thumbnail;
  const qreal side = std::clamp(std::min(marked.width(), marked.height()) / 4, 10, 24);
  const QPointF centre(marked.width() - side / 2 - 2, side / 2 + 2);
  QPainterPath star;
  for (int point = 0; point < 10; ++point) {
    const qreal radius = point % 2 == 0 ? side / 2 : side / 5;
    const qreal angle = -M_PI / 2 + point * M_PI / 5;
    const QPointF at = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    if (point == 0) {
      star.moveTo(at);
    } else {
      star.lineTo(at);
    }
  }
  star.closeSubpath();
  QPainter painter(&marked);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(140, 80, 0), 1.2));
  painter.setBrush(QColor(255, 200, 0));
  painter.drawPath(star);
  return marked;
}

// What a key typed on the list starts a search with: a letter or a digit, without Ctrl or Alt.
bool StartsSearch(const QKeyEvent& key) {
  if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = key.text();
  return !text.isEmpty() && text.at(0).isLetterOrNumber();
}

}  // namespace

// --- Creation and destruction ------------------------------------------------------------------

TFrmMain::TFrmMain(QWidget* parent) : QMainWindow(parent) {
  // Like the toolkit's form creation: the global reference is valid while FormCreate runs.
  if (FrmMain == nullptr) FrmMain = this;
  setupUi(this);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  SetFormFont(this);

  ListViewSkin->SetImageList(&ImageListSkin);
  BuildTrayMenu();
  BuildFindingEntries();
  RzTrayIcon1 = new TrayIcon(this);
  RzTrayIcon1->SetPopupMenu(PopupMenu1);
  RzTrayIcon1->Show();
  // Minimizing the main window, by any means, takes the program into the tray.
  RzTrayIcon1->SetHideOnMinimize(this);
  BindCommands();
  ConnectEvents();

  RunHandler([this] { FormCreate(); });
}

TFrmMain::~TFrmMain() {
  RunHandler([this] { FormDestroy(); });
  if (FrmMain == this) FrmMain = nullptr;
}

void TFrmMain::BuildTrayMenu() {
  // The entries are bound by the command table.
  static const MenuEntry<TFrmMain> kEntries[] = {
      {&TFrmMain::N29, "N29", "显示游戏窗口", -1},
      {&TFrmMain::N8, "N8", "返回游戏列表", 0},
      {nullptr, "N19", nullptr, -1},
      {&TFrmMain::N20, "N20", "全屏游戏", 2},
      {&TFrmMain::N21, "N21", "最小化托盘", 6},
      {nullptr, "N22", nullptr, -1},
      {&TFrmMain::N23, "N23", "声音（关闭/打开）", 3},
      {nullptr, "N24", nullptr, -1},
      {&TFrmMain::N28, "N28", "访问网站", 5},
      {&TFrmMain::N25, "N25", "关于", 4},
      {nullptr, "N27", nullptr, -1},
      {&TFrmMain::N26, "N26", "退出", 1},
  };
  PopupMenu1 = MakePopupMenu(this, kEntries, QStringLiteral(":/icons/menu-%1.png"));
}

std::vector<TFrmMain::Command> TFrmMain::Commands() const {
  return {
      // Tool bar.
      {BBtnList, &TFrmMain::BBtnListClick},
      {BBtnFull, &TFrmMain::BBtnFullClick},
      {BBtnbase, &TFrmMain::BBtnbaseClick},
      {BtnSound, &TFrmMain::BtnSoundClick},
      {BtnExit, &TFrmMain::BtnExitClick},
      // Main menu (the game menu's entries are made by LoadGameList).
      {OpenCollectionAction, &TFrmMain::OpenCollectionClick},
      {N10, &TFrmMain::BBtnListClick},
      {N11, &TFrmMain::BBtnFullClick},
      {N13, &TFrmMain::BBtnbaseClick},
      {N15, &TFrmMain::BtnSoundClick},
      {N17, &TFrmMain::N17Click},
      {N5, &TFrmMain::N5Click},
      {N18, &TFrmMain::N8Click},
      {N9, &TFrmMain::N9Click},
      {nFindGame, &TFrmMain::FindGameClick},
      // Tray menu.
      {N29, &TFrmMain::N29Click},
      {N8, &TFrmMain::BBtnListClick},
      {N20, &TFrmMain::BBtnFullClick},
      {N21, &TFrmMain::BBtnbaseClick},
      {N23, &TFrmMain::BtnSoundClick},
      {N28, &TFrmMain::N8Click},
      {N25, &TFrmMain::N9Click},
      {N26, &TFrmMain::N17Click},
      // The recommendations: picture and caption launch the same game.
      {ImgRan1, &TFrmMain::PnlImg1Click},
      {PnlImg1, &TFrmMain::PnlImg1Click},
      {ImgRan2, &TFrmMain::PnlImg2Click},
      {PnlImg2, &TFrmMain::PnlImg2Click},
  };
}

void TFrmMain::BindCommands() {
  for (const Command& command : Commands()) {
    const Handler handler = command.handler;
    auto run = [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); };
    if (auto* action = qobject_cast<QAction*>(command.source)) {
      connect(action, &QAction::triggered, this, run);
    } else if (auto* button = qobject_cast<QAbstractButton*>(command.source)) {
      connect(button, &QAbstractButton::clicked, this, run);
    } else if (auto* widget = qobject_cast<QWidget*>(command.source)) {
      // Pictures and captions have no click signal: a release of the left button over them is
      // their click.
      widget->installEventFilter(this);
      FClickables.push_back(command);
    } else {
      throw std::logic_error("a command's source is neither an action, a button nor a widget");
    }
  }
}

void TFrmMain::ConnectEvents() {
  // Also the entries of "我的收藏" and "最近玩过": a menu reports its submenus' entries too. Only
  // the entries that stand for a game carry a title.
  connect(nGame, &QMenu::triggered, this, [this](QAction* entry) {
    if (!entry->data().isValid()) return;
    RunHandler([this, entry] { GameMenuClick(entry->data().toString()); });
  });
  connect(ListViewSkin, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (FQuietRow >= 0 && ListViewSkin->row(item) == FQuietRow && item->isSelected()) {
      RunHandler([this] { LaunchListed(FQuietRow); });
    }
  });
  // Typing on the list, and the right button on a game.
  ListViewSkin->installEventFilter(this);
  ListViewSkin->viewport()->installEventFilter(this);
  auto* find =
      new QShortcut(QKeySequence::Find, pic, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
  connect(find, &QShortcut::activated, this, [this] { RunHandler([this] { FindGameClick(); }); });
  connect(FindBar1, &FindBar::Changed, this, [this] { RunHandler([this] { ApplyFind(); }); });
  connect(FindBar1, &FindBar::Emptied, this, [this] {
    // With only favourites or recents shown, an empty text shows them all.
    if (FindBar1->CurrentScope() == FindBar::Scope::kAll) CloseFindBar();
  });
  connect(FindBar1, &FindBar::CloseRequested, this, [this] { CloseFindBar(); });
  connect(FindBar1, &FindBar::Accepted, this, [this] { RunHandler([this] { PlayFromFind(); }); });
  connect(FindBar1, &FindBar::MoveRequested, this, [this](int key) { MoveInFind(key); });
  connect(ListViewSkin, &SkinListView::SelectItem, this,
          [this](QListWidgetItem* item, bool selected) {
            RunHandler([this, item, selected] { ListViewSkinSelectItem(item, selected); });
          });
  connect(ListViewSkin, &SkinListView::CustomDraw, this,
          [this](QPainter* painter, const QRect& area, bool* default_draw) {
            RunHandler([&] { ListViewSkinCustomDraw(painter, area, default_draw); });
          });
  // A double click on the tray icon restores the program, like its menu's first entry.
  connect(RzTrayIcon1, &TrayIcon::DoubleClicked, this,
          [this] { RunHandler([this] { N29Click(); }); });
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListViewSkin && event->type() == QEvent::KeyPress &&
      StartsSearch(*static_cast<QKeyEvent*>(event))) {
    const QString typed = static_cast<QKeyEvent*>(event)->text();
    RunHandler([this, typed] { OpenFindBar(typed); });
    return true;
  }
  if (watched == ListViewSkin->viewport() && event->type() == QEvent::Paint && !FPlayerPrepared &&
      DM != nullptr && DM->ADOConnection1.connected()) {
    // Once the list has painted and the program has nothing else to do.
    QTimer::singleShot(0, this, [this] { PreparePlayer(); });
  }
  if (watched == ListViewSkin->viewport() && event->type() == QEvent::MouseButtonPress) {
    // The right button opens the game's menu and leaves the selection alone: selecting would
    // launch the game.
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
      if (QListWidgetItem* item = ListViewSkin->itemAt(mouse->position().toPoint())) {
        QMenu* menu = MakeGameMenu(ListViewSkin->row(item));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mouse->globalPosition().toPoint());
      }
      return true;
    }
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (mouse->button() == Qt::LeftButton && widget != nullptr &&
        widget->rect().contains(mouse->position().toPoint())) {
      for (const Command& command : FClickables) {
        if (command.source == watched) {
          const Handler handler = command.handler;
          RunHandler([this, handler] { (this->*handler)(); });
          return true;
        }
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// --- Start-up ----------------------------------------------------------------------------------

void TFrmMain::FormCreate() {
  // The in-program stand-in for the global Esc hot key.
  FHotKey = new EscapeKeyFilter([this] { WMHotKey(); }, this);
  FRandom.seed(static_cast<std::mt19937::result_type>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  FBackBitmap = LoadTile(GetAppDir() + QStringLiteral("blk.bmp"));
  SkinData1.SetSkinFile(GetAppDir() + QStringLiteral("skin.skn"));
  SkinData1.SetActive(true);
  ImageListSkin.SetWidth(ReadThumbnailSide("ImgWidth"));
  ImageListSkin.SetHeight(ReadThumbnailSide("ImgHeight"));
  const int spacing_x = StrToInt(ReadConfig(QStringLiteral("App"), QStringLiteral("LstViewW")));
  const int spacing_y = StrToInt(ReadConfig(QStringLiteral("App"), QStringLiteral("LstViewH")));
  ListViewSkin->SetIconSpacing(spacing_x, spacing_y);
  GetWaveVolume(FOldVolume);
}

void TFrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Restoring from the tray shows the window again; start-up runs on the first showing only.
  if (FShown || event->spontaneous()) return;
  FShown = true;
  CentreOnScreen(this);
  RunHandler([this] { FormShow(); });
}

void TFrmMain::setVisible(bool visible) {
  QMainWindow::setVisible(visible);
  // A start-up that cannot open the catalogue closes the window. That waits until the showing
  // is complete: a window closed from inside its own show event would be put on screen after.
  if (visible && FCloseAfterShow) {
    FCloseAfterShow = false;
    close();
  }
}

void TFrmMain::FormShow() {
  SplashScope splash_scope;
  if (FrmShow == nullptr) FrmShow = new TFrmShow();
  FrmShow->ProgressBar1->setMaximum(kSplashSteps);
  FrmShow->ProgressBar1->setValue(0);
  FrmShow->show();
  // The loop does not run during start-up, so the splash gets on screen only if the window
  // system's events are taken here; user input waits.
  QElapsedTimer waited;
  waited.start();
  while (FrmShow->windowHandle() != nullptr && !FrmShow->windowHandle()->isExposed() &&
         waited.elapsed() < 1000) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
  }
  FrmShow->repaint();
  AdvanceSplash();

  if (!ConnectCatalog(GetAppDir() + QStringLiteral("data.xyx"), CatalogPassword())) {
    FCloseAfterShow = true;
    return;
  }
  AdvanceSplash();

  jet::Query& query = DM->ADOQuery1;
  if (RunSql(query, QStringLiteral("select * from config"), QStringLiteral("Open"))) {
    // A NULL title is no title.
    const jet::Value title = query.FieldValue("gametitle");
    FGameTitle =
        jet::IsNull(title)
            ? QString()
            : TrimCatalogText(QString::fromStdString(jet::ValueToText(title, "gametitle")));
  }
  SetApplicationTitle(FGameTitle);
  setWindowTitle(PlainWindowTitle(FGameTitle) + QLatin1Char(' ') + VersionText);
  AdvanceSplash();

  RzTrayIcon1->SetHint(FGameTitle);
  LoadGameList();
  LoadUserGames();
  Notebook1->setCurrentWidget(pic);
  EmbeddedWB1->Navigate(BannerUrl(FGameTitle));
  FrmShow->close();
}

void TFrmMain::AdvanceSplash() {
  if (FrmShow == nullptr) return;
  QProgressBar* bar = FrmShow->ProgressBar1;
  const int before = bar->value();
  bar->setValue(before + 1);
  // A full bar keeps its position; painting the same picture again would only cost time.
  if (bar->value() != before) FrmShow->repaint();
}

void TFrmMain::LoadGameList() {
  jet::Query& query = DM->ADOQuery1;
  if (!RunSql(query, QStringLiteral("select * from data order by id"), QStringLiteral("Open"))) {
    return;
  }
  // The thumbnails are checked on a second thread while the rows are read and listed here; the
  // image list keeps them compressed. What cannot be shown is told in row order at the end.
  ThumbnailChecker checker(query.RecordCount(), ImageListSkin.Size());
  std::vector<std::pair<int, LoadProblem>> problems;  // with the row of each
  std::vector<int> game_rows;
  int index = 0;
  for (query.First(); !query.Eof(); query.Next(), ++index) {
    // A game without a title cannot be listed (the title is what names it everywhere), but it
    // must not keep the games after it from the list.
    LoadProblem untitled;
    const std::optional<QString> stored_title = ReadTitle(query, untitled.reason);
    if (!stored_title) {
      untitled.game = RowName(query, index);
      problems.emplace_back(index, untitled);
      AdvanceSplash();
      continue;
    }
    const QString title = TrimCatalogText(*stored_title);
    // A thumbnail that cannot be read or decoded leaves the game listed with a white picture.
    QByteArray pic;
    try {
      const uint64_t length = query.FieldLength("pic").value_or(0);
      if (length > kLargestThumbnail) {
        throw std::runtime_error(std::to_string(length) + " 字节，不是缩略图");
      }
      pic.reserve(static_cast<qsizetype>(length));
      query.AppendBlob("pic", [&pic](std::span<const uint8_t> bytes) {
        pic.append(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qsizetype>(bytes.size()));
      });
      checker.Add(pic);
    } catch (const std::exception& error) {
      checker.AddFailed(error.what());
      pic = QByteArray();
    }
    const int image_index = ImageListSkin.AddMasked(pic, kThumbnailKey);
    ListViewSkin->AddItem(title, image_index);
    auto* entry = new QAction(PlainMenuText(title), this);
    entry->setData(title);  // the entry stands for this title, whatever its caption shows
    nGame->addAction(entry);
    FGames.push_back({title, true});
    game_rows.push_back(index);
    if (!FStoredTitles.contains(title)) FStoredTitles.insert(title, *stored_title);
    FSearch.AddTitle(title);
    AdvanceSplash();
  }
  query.Close();
  const std::vector<std::string> thumbnail_errors = checker.Finish();
  for (std::size_t game = 0; game < thumbnail_errors.size(); ++game) {
    if (thumbnail_errors[game].empty()) continue;
    FGames[game].has_thumbnail = false;
    const QString reason =
        QStringLiteral("缩略图无法显示（%1）").arg(QString::fromUtf8(thumbnail_errors[game]));
    problems.emplace_back(game_rows[game], LoadProblem{FGames[game].title, reason});
  }
  std::stable_sort(problems.begin(), problems.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& problem : problems) FLoadProblems.push_back(std::move(problem.second));
  // Told once, after start-up, when the main window is there to own the notice.
  if (!FLoadProblems.empty()) QTimer::singleShot(0, this, [this] { ShowLoadProblems(); });
}

QString TFrmMain::LoadProblemNotice() const {
  if (FLoadProblems.empty()) return {};
  QString text = QStringLiteral("以下游戏无法正常显示：");
  int named = 0;
  for (const LoadProblem& problem : FLoadProblems) {
    if (named == kProblemsNamed) break;
    text += QStringLiteral("\n%1：%2").arg(problem.game, problem.reason);
    ++named;
  }
  const auto rest = static_cast<qsizetype>(FLoadProblems.size()) - named;
  if (rest > 0) text += QStringLiteral("\n……另有 %1 个游戏").arg(rest);
  return text;
}

void TFrmMain::ShowLoadProblems() { ShowNotice(1, LoadProblemNotice()); }

QUrl BannerUrl(const QString& title) {
  // The whole query is the title; encoded, so that "#", "&" or "%" in it stay part of it.
  return QUrl::fromEncoded(SiteUrl.toUtf8() + "/ad.html?" + QUrl::toPercentEncoding(title),
                           QUrl::StrictMode);
}

// --- Shutdown ----------------------------------------------------------------------------------

void TFrmMain::FormDestroy() {
  delete FHotKey;
  FHotKey = nullptr;
  FBackBitmap = QPixmap();
  if (FOldVolume != 0) SetWaveVolume(FOldVolume);
  if (!FTempSwf.isEmpty()) QFile::remove(FTempSwf);
}

void TFrmMain::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  // Closing the main window ends the program, whatever other window is still up.
  if (event->isAccepted()) QCoreApplication::quit();
}

// --- Handlers ----------------------------------------------------------------------------------

void TFrmMain::ListViewSkinCustomDraw(QPainter* painter, const QRect& area, bool* default_draw) {
  Q_UNUSED(area);
  Q_UNUSED(default_draw);  // left on: the items are drawn over the tiles
  // An empty tile would never reach the edge: then the list keeps its plain white.
  if (FBackBitmap.isNull()) return;
  // Tiles start at the visible list's top-left corner and reach as far as the main window's
  // outer size, which is larger than the list; what passes the list's edge is clipped.
  const QSize outer = frameGeometry().size();
  const int columns = (outer.width() + FBackBitmap.width() - 1) / FBackBitmap.width();
  const int rows = (outer.height() + FBackBitmap.height() - 1) / FBackBitmap.height();
  painter->drawTiledPixmap(QRect(0, 0, columns * FBackBitmap.width(), rows * FBackBitmap.height()),
                           FBackBitmap);
}

void TFrmMain::BtnExitClick() { close(); }

void TFrmMain::N17Click() { close(); }

// --- Game launch -------------------------------------------------------------------------------

bool TFrmMain::PlayGame(const QString& title) {
  jet::Query& query = DM->ADOQuery1;
  // Every place that names a game names it by its listed, trimmed title; the catalogue may store
  // it with blanks or control characters around, and only the stored title finds the row.
  const QString stored_title = FStoredTitles.value(title, title);
  // The title is bound, never written into the statement: any title is only a value.
  if (!RunSql(query, QStringLiteral("select * from data where title = ?"), QStringLiteral("Open"),
              {stored_title.toStdString()})) {
    return false;
  }
  // Settled before anything changes: a game whose movie cannot have a file of its own in the
  // temp folder is not launched at all, and the game that plays goes on.
  const QString movie = MoviePath(query, title);
  if (!FTempSwf.isEmpty()) QFile::remove(FTempSwf);
  MemoText->clear();
  FCurrentSwf = movie;
  FTempSwf = FCurrentSwf;
  // The memo's first line (or lines), then the site's line after it, even when the first is
  // empty.
  MemoText->setPlainText(MemoLines(TrimCatalogText(FieldText(query, "memo"))));
  const QString listed_title = TrimCatalogText(FieldText(query, "title"));
  SetPlainText(StatusPanel0, QStringLiteral("当前游戏：") + listed_title);
  QTextCursor memo_end(MemoText->document());
  memo_end.movePosition(QTextCursor::End);
  memo_end.insertBlock();
  memo_end.insertText(QStringLiteral("更多游戏请访问：") + SiteUrl);
  WriteMovie(query, FCurrentSwf);
  Notebook1->setCurrentWidget(flash);
  if (FrmPreviewFlash != nullptr) {
    FrmPreviewFlash->close();
  } else {
    new TFrmPreviewFlash(this);  // becomes FrmPreviewFlash
  }
  FrmPreviewFlash->FSwfFile = FCurrentSwf;
  // Docking also puts the player's menu back to windowed mode: a player left full screen by
  // going back to the list comes back windowed, offering full screen again.
  FrmPreviewFlash->Dock(PnlFlash);
  FrmPreviewFlash->show();  // its showing starts the movie
  FillRecommendations();
  query.Close();
  // Kept whatever happens to the file: a list that cannot be written is only a warning.
  if (FUserGames != nullptr) {
    FUserGames->AddPlayed(listed_title);
    FillUserGamesMenu(nRecent, FUserGames->Recent());
    if (FindBarOpen() && FindBar1->CurrentScope() == FindBar::Scope::kRecent) ApplyFind();
  }
  return true;
}

// Two other games, drawn at random. The pair must differ and leave out the list's selected item
// (the game just chosen there); drawing again until it does ends only when such a pair exists,
// that is with three games, or two when none is selected. With fewer, the one game that may be
// recommended fills the first place and the second stays empty; with none, both stay empty.
void TFrmMain::FillRecommendations() {
  ImgRan1->clear();
  ImgRan2->clear();
  PnlImg1->clear();
  PnlImg2->clear();
  const int count = ListViewSkin->count();
  const QList<QListWidgetItem*> selection = ListViewSkin->selectedItems();
  const int selected = selection.isEmpty() ? -1 : ListViewSkin->row(selection.first());
  std::vector<int> picks;
  if (count - (selected >= 0 ? 1 : 0) >= 2) {
    std::uniform_int_distribution<int> draw(0, count - 1);
    int a = 0;
    int b = 0;
    do {
      a = draw(FRandom);
      b = draw(FRandom);
    } while (a == b || a == selected || b == selected);
    picks = {a, b};
  } else {
    for (int i = 0; i < count; ++i) {
      if (i != selected) {
        picks.push_back(i);
        break;
      }
    }
  }
  const std::pair<QLabel*, QLabel*> places[] = {{ImgRan1, PnlImg1}, {ImgRan2, PnlImg2}};
  for (std::size_t k = 0; k < picks.size(); ++k) {
    const int game = picks[k];
    // The thumbnail at its own size on a fresh picture; the picture box stretches it to its size.
    QPixmap picture(ImageListSkin.Size());
    picture.fill(Qt::white);
    if (game < ImageListSkin.Count()) {
      QPainter painter(&picture);
      painter.drawPixmap(0, 0, ImageListSkin.Pixmap(game));
    }
    places[k].first->setPixmap(picture);
    SetPlainText(places[k].second, ListViewSkin->item(game)->text());
  }
}

void TFrmMain::ListViewSkinSelectItem(QListWidgetItem* item, bool selected) {
  Q_UNUSED(selected);
  if (FQuietSelect) return;
  // Moving the selection reports the item that lost it after the new one has it already; the
  // item's own state tells the two reports apart, so only the newly selected game starts.
  if (item != nullptr && item->isSelected()) {
    FQuietRow = -1;
    PlayGame(item->text());
  }
}

void TFrmMain::GameMenuClick(const QString& title) { PlayGame(title); }

void TFrmMain::PnlImg1Click() { PlayGame(PnlImg1->text()); }

void TFrmMain::PnlImg2Click() { PlayGame(PnlImg2->text()); }

// --- Finding games, favourites, recently played -------------------------------------------------

void TFrmMain::BuildFindingEntries() {
  // First in the game menu, before the games; the menu's own entries stay as they are.
  nFindGame = new QAction(QStringLiteral("查找游戏"), this);
  nFindGame->setObjectName(QStringLiteral("nFindGame"));
  nFavourites = new QMenu(QStringLiteral("我的收藏"), nGame);
  nFavourites->setObjectName(QStringLiteral("nFavourites"));
  nRecent = new QMenu(QStringLiteral("最近玩过"), nGame);
  nRecent->setObjectName(QStringLiteral("nRecent"));
  QAction* const first = nGame->actions().isEmpty() ? nullptr : nGame->actions().first();
  nGame->insertAction(first, nFindGame);
  nGame->insertMenu(first, nFavourites);
  nGame->insertMenu(first, nRecent);
  FGameEntriesStart = nGame->insertSeparator(first);
  FillUserGamesMenu(nFavourites, {});
  FillUserGamesMenu(nRecent, {});

  FindBar1 = new FindBar(PnlMain);
  FindBar1->hide();
  // Over the list, which gives up the room: the window keeps its size.
  PnlMainLayout->insertWidget(0, FindBar1);
}

void TFrmMain::LoadUserGames() {
  FUserGames = std::make_unique<UserGames>(GetAppDir());
  QStringList titles;
  titles.reserve(static_cast<qsizetype>(FGames.size()));
  for (const ListedGame& game : FGames) titles << game.title;
  FUserGames->Load(titles);
  if (!FUserGames->Favourites().isEmpty()) {
    for (int game = 0; game < static_cast<int>(FGames.size()); ++game) {
      if (IsFavourite(game)) ShowFavouriteMark(game);
    }
  }
  FillUserGamesMenu(nFavourites, FUserGames->Favourites());
  FillUserGamesMenu(nRecent, FUserGames->Recent());
}

void TFrmMain::FillUserGamesMenu(QMenu* menu, const QStringList& titles) {
  // The entry being chosen may be one of these (a launch from "最近玩过" refills it): the old
  // entries go once the choice is over.
  for (QAction* entry : menu->actions()) {
    menu->removeAction(entry);
    entry->deleteLater();
  }
  for (const QString& title : titles) {
    QAction* entry = menu->addAction(PlainMenuText(title));
    entry->setData(title);  // launched through the game menu's handler, like the games' entries
  }
  menu->menuAction()->setEnabled(!titles.isEmpty());
}

bool TFrmMain::IsFavourite(int game) const {
  return FUserGames != nullptr && game >= 0 && game < static_cast<int>(FGames.size()) &&
         FUserGames->IsFavourite(FGames[static_cast<std::size_t>(game)].title);
}

void TFrmMain::ShowFavouriteMark(int game) {
  QListWidgetItem* item = ListViewSkin->item(game);
  const int image = item != nullptr ? SkinListView::ImageIndex(item) : -1;
  if (image < 0 || image >= ImageListSkin.Count()) return;
  // A favourite's item keeps its marked picture; the others draw the image list's own.
  item->setData(Qt::DecorationRole,
                IsFavourite(game) ? QVariant(QIcon(WithFavouriteMark(ImageListSkin.Pixmap(image))))
                                  : QVariant());
}

void TFrmMain::SetFavourite(int game, bool favourite) {
  if (FUserGames == nullptr || game < 0 || game >= static_cast<int>(FGames.size())) return;
  const QString title = FGames[static_cast<std::size_t>(game)].title;
  FUserGames->SetFavourite(title, favourite);
  // Games of the same title are one favourite.
  for (int row = 0; row < static_cast<int>(FGames.size()); ++row) {
    if (FGames[static_cast<std::size_t>(row)].title == title) ShowFavouriteMark(row);
  }
  FillUserGamesMenu(nFavourites, FUserGames->Favourites());
  if (FindBarOpen() && FindBar1->CurrentScope() == FindBar::Scope::kFavourites) ApplyFind();
}

QMenu* TFrmMain::MakeGameMenu(int game) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("GameItemMenu"));
  QAction* play = menu->addAction(QStringLiteral("开始游戏"));
  connect(play, &QAction::triggered, this,
          [this, game] { RunHandler([this, game] { LaunchListed(game); }); });
  const bool favourite = IsFavourite(game);
  QAction* keep =
      menu->addAction(favourite ? QStringLiteral("取消收藏") : QStringLiteral("加入收藏"));
  keep->setEnabled(FUserGames != nullptr);
  connect(keep, &QAction::triggered, this, [this, game, favourite] {
    RunHandler([this, game, favourite] { SetFavourite(game, !favourite); });
  });
  return menu;
}

QList<QAction*> TFrmMain::GameMenuEntries() const {
  const QList<QAction*> entries = nGame->actions();
  return entries.mid(entries.indexOf(FGameEntriesStart) + 1);
}

void TFrmMain::FindGameClick() {
  // The find bar is on the list's page: a game that plays stops, as going back to the list does.
  if (Notebook1->currentWidget() != pic) BBtnListClick();
  OpenFindBar();
  FindBar1->FindEdit->selectAll();
}

bool TFrmMain::FindBarOpen() const { return FindBar1 != nullptr && !FindBar1->isHidden(); }

void TFrmMain::OpenFindBar(const QString& typed) {
  if (!FindBarOpen()) {
    FStatusNotice = StatusPanel1->text();
    FindBar1->SetScope(FindBar::Scope::kAll);
    FindBar1->SetText(typed);
    FindBar1->show();
    ApplyFind();
  } else if (!typed.isEmpty()) {
    FindBar1->SetText(FindBar1->Text() + typed);
  }
  FindBar1->FocusText();
}

void TFrmMain::CloseFindBar() {
  if (!FindBarOpen()) return;
  const bool had_focus = FindBar1->isAncestorOf(QApplication::focusWidget());
  FindBar1->hide();
  FindBar1->SetText(QString());
  for (int row = 0; row < static_cast<int>(FRowShown.size()); ++row) {
    if (FRowShown[static_cast<std::size_t>(row)] == 0) ListViewSkin->setRowHidden(row, false);
  }
  FRowShown.assign(FRowShown.size(), 1);
  SetPlainText(StatusPanel1, FStatusNotice);
  if (QListWidgetItem* current = ListViewSkin->currentItem()) ListViewSkin->scrollToItem(current);
  if (had_focus) ListViewSkin->setFocus(Qt::OtherFocusReason);
}

void TFrmMain::ApplyFind() {
  if (!FindBarOpen()) return;
  const int count = ListViewSkin->count();
  const std::vector<int> matches = FSearch.Find(FindBar1->Text());
  QSet<QString> scope;
  const FindBar::Scope kind = FindBar1->CurrentScope();
  if (kind != FindBar::Scope::kAll && FUserGames != nullptr) {
    const QStringList& titles =
        kind == FindBar::Scope::kFavourites ? FUserGames->Favourites() : FUserGames->Recent();
    scope = QSet<QString>(titles.begin(), titles.end());
  }
  std::vector<char> shown(static_cast<std::size_t>(count), 0);
  int found = 0;
  for (const int game : matches) {
    if (game >= count) break;
    if (kind != FindBar::Scope::kAll &&
        !scope.contains(FGames[static_cast<std::size_t>(game)].title)) {
      continue;
    }
    shown[static_cast<std::size_t>(game)] = 1;
    ++found;
  }
  // Only the rows that change are touched: typing on hides a few, not all again.
  if (FRowShown.size() != shown.size()) FRowShown.assign(shown.size(), 1);
  for (int row = 0; row < count; ++row) {
    const auto k = static_cast<std::size_t>(row);
    if (shown[k] != FRowShown[k]) ListViewSkin->setRowHidden(row, shown[k] == 0);
  }
  FRowShown = std::move(shown);
  SetPlainText(StatusPanel1, QStringLiteral("找到 %1 个游戏（共 %2 个）").arg(found).arg(count));
}

int TFrmMain::FirstShownRow() const {
  for (int row = 0; row < static_cast<int>(FRowShown.size()); ++row) {
    if (FRowShown[static_cast<std::size_t>(row)] != 0) return row;
  }
  return FRowShown.empty() && ListViewSkin->count() > 0 ? 0 : -1;
}

void TFrmMain::SelectQuietly(int game) {
  FQuietSelect = true;
  ListViewSkin->setCurrentRow(game);
  FQuietSelect = false;
  FQuietRow = game;
  ListViewSkin->scrollToItem(ListViewSkin->item(game));
}

void TFrmMain::LaunchListed(int game) {
  QListWidgetItem* item = ListViewSkin->item(game);
  if (item == nullptr) return;
  if (item->isSelected()) {
    // Selected already (from the find bar, or played before): selecting it reports nothing.
    FQuietRow = -1;
    PlayGame(item->text());
  } else {
    ListViewSkin->setCurrentItem(item);  // the selection launches it, as a click does
  }
}

void TFrmMain::MoveInFind(int key) {
  QListWidgetItem* current = ListViewSkin->currentItem();
  if (current == nullptr || current->isHidden() || !current->isSelected()) {
    if (const int first = FirstShownRow(); first >= 0) SelectQuietly(first);
    return;
  }
  if (key == Qt::Key_Up || key == Qt::Key_Down) {
    // Up and down walk the matches one by one, in list order (the matches of a short query
    // often share one row of the grid).
    const int step = key == Qt::Key_Down ? 1 : -1;
    for (int row = ListViewSkin->row(current) + step; row >= 0 && row < ListViewSkin->count();
         row += step) {
      if (!ListViewSkin->isRowHidden(row)) {
        SelectQuietly(row);
        return;
      }
    }
    return;
  }
  // A page at a time as the list's own keys move it, past the hidden games, without launching.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  FQuietSelect = true;
  QCoreApplication::sendEvent(ListViewSkin, &press);
  FQuietSelect = false;
  FQuietRow = ListViewSkin->currentRow();
}

void TFrmMain::PlayFromFind() {
  QListWidgetItem* current = ListViewSkin->currentItem();
  const bool chosen = current != nullptr && current->isSelected() && !current->isHidden();
  const int game = chosen ? ListViewSkin->row(current) : FirstShownRow();
  if (game >= 0) LaunchListed(game);
}

// --- Player window: back to the list, full screen, Esc -----------------------------------------
//
// The full-screen commands act only on a player that is showing. With the list in front (the
// player hidden by going back to the list), full screen would start the last game where nobody
// sees it, and Esc would dock and start it unseen: both do nothing then. The next launch always
// shows the player windowed, whatever mode it was left in.

void TFrmMain::BBtnListClick() {
  if (FrmPreviewFlash != nullptr) FrmPreviewFlash->nBackClick();
}

void TFrmMain::BBtnFullClick() {
  // Not hidden, rather than visible: the player counts as showing while the program waits in the
  // tray, and full screen then brings the game back by itself.
  if (FrmPreviewFlash == nullptr || FCurrentSwf.isEmpty() || FrmPreviewFlash->isHidden()) return;
  FrmPreviewFlash->ShowFullScreen(FCurrentSwf);
}

void TFrmMain::WMHotKey() {
  if (FrmPreviewFlash == nullptr || !FrmPreviewFlash->isVisible()) {
    // With the list in front, Esc closes the find bar.
    if (FindBarOpen() && Notebook1->currentWidget() == pic) CloseFindBar();
    return;
  }
  // Full screen is the player on its own, not docked in PnlFlash. (Not "as wide as the primary
  // screen": a Wayland compositor puts it on whichever screen it likes, and says so only by size.)
  if (FrmPreviewFlash->DockedInto() == nullptr) FrmPreviewFlash->nExitFullClick();
}

// --- Sound, boss key and tray --------------------------------------------------------------------

void TFrmMain::BtnSoundClick() {
  // The button's caption is the state: it offers what the next click does. The menu entries run
  // this too and keep their own caption.
  if (BtnSound->text() == QStringLiteral("关闭声音")) {
    SetWaveVolume(0);
    BtnSound->setText(QStringLiteral("打开声音"));
  } else {
    SetWaveVolume(FOldVolume);
    BtnSound->setText(QStringLiteral("关闭声音"));
  }
}

void TFrmMain::BBtnbaseClick() {
  BBtnListClick();
  // Posted, as the title-bar button would: the program leaves the screen once this handler has
  // returned. The tray icon's hook does the rest. Hidden already, it stays as it is.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (isVisible() && !isMinimized()) setWindowState(windowState() | Qt::WindowMinimized);
      },
      Qt::QueuedConnection);
}

void TFrmMain::N29Click() { RzTrayIcon1->Restore(); }

// --- Web links and About -------------------------------------------------------------------------

void TFrmMain::N8Click() { ShellOpen(SiteUrl); }

void TFrmMain::N5Click() { ShellOpen(SiteUrl + QStringLiteral("/ask/")); }

void TFrmMain::N9Click() { ShowAbout(this); }

// --- Another collection --------------------------------------------------------------------------

void TFrmMain::OpenCollectionClick() { ChooseAndOpenCollection(this); }

void TFrmMain::PreparePlayer() {
  // A window that waits in the tray prepares nothing: it may never play.
  if (FPlayerPrepared || !isVisible()) return;
  FPlayerPrepared = true;
  if (FrmPreviewFlash == nullptr) new TFrmPreviewFlash(this);  // becomes FrmPreviewFlash
  FrmPreviewFlash->FFlash->Prepare();
}

// --- Program entry -----------------------------------------------------------------------------

int RunProgram() {
  QApplication::setWindowIcon(ProgramIcon());  // the windows' and the tray's
  FrmMain = new TFrmMain();                    // FormCreate runs here
  DM = new TDM();
  // The loop shows the main window: its first showing runs FormShow, which needs DM.
  QMetaObject::invokeMethod(
      FrmMain, [] { FrmMain->show(); }, Qt::QueuedConnection);
  const int code = QApplication::exec();
  delete FrmPreviewFlash;  // created last (at the first launch), so it goes first
  delete FrmShow;
  FrmShow = nullptr;
  delete DM;
  DM = nullptr;
  delete FrmMain;
  return code;
}

}  // namespace gamebox
