#include "ui/unit_main.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <QWidgetAction>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/catalog_rules.h"
#include "common/collection.h"
#include "common/folders.h"
#include "common/program_info.h"
#include "common/settings.h"
#include "data/catalog.h"
#include "data/game_list_reader.h"
#include "data/unit_dm.h"
#include "files/file_services.h"
#include "platform/audio_volume.h"
#include "platform/error_box.h"
#include "platform/escape_key.h"
#include "platform/jpeg_thumbnail.h"
#include "platform/plain_text.h"
#include "platform/shell.h"
#include "platform/tray_icon.h"
#include "platform/web_storage_reader.h"
#include "ui/couch_controls.h"
#include "ui/find_bar.h"
#include "ui/form_look.h"
#include "ui/game_list_delegate.h"
#include "ui/loose_movies.h"
#include "ui/open_collection.h"
#include "ui/play_clock.h"
#include "ui/player_keys.h"
#include "ui/popup_menu.h"
#include "ui/preview_flash_unit.h"
#include "ui/saves_dialog.h"
#include "ui/unit_about.h"
#include "ui/unit_show.h"
#include "ui/user_data_notice.h"
#include "userdata/collection_identity.h"
#include "userdata/collection_settings.h"
#include "userdata/game_saves.h"
#include "userdata/play_statistics.h"
#include "userdata/recent_collections.h"
#include "userdata/user_games.h"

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

// Catalogue texts are shown as they are, never read as markup.
void SetPlainText(QLabel* label, const QString& text) {
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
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
  FGameList = new GameListModel(&ImageListSkin, this);
  FShownGames = new GameListFilter(FGameList, this);
  ListViewSkin->setModel(FShownGames);
  auto* list_look = new GameListDelegate(ListViewSkin);
  ListViewSkin->setItemDelegate(list_look);
  BuildTrayMenu();
  BuildFindingEntries();
  BuildOrderEntries();
  BuildVolumeEntries();
  BuildRecentCollections();
  RzTrayIcon1 = new TrayIcon(this);
  RzTrayIcon1->SetPopupMenu(PopupMenu1);
  RzTrayIcon1->Show();
  // Minimizing the main window, by any means, takes the program into the tray.
  RzTrayIcon1->SetHideOnMinimize(this);
  FPlayerKeys = new PlayerKeys(this);
  new CouchControls(this, list_look, FPlayerKeys);
  FLooseMovies = new LooseMovies(this);
  BindCommands();
  BindShortcuts();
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
      {KeySettingsAction, &TFrmMain::KeySettingsClick},
      {ManageSavesAction, &TFrmMain::ManageSavesClick},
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

namespace {

// What the program takes of the game's input, and what it leaves. While the game has the
// keyboard, the keys of the program's menu shortcuts are the game's: a game may well use Ctrl+M
// (Esc and F11 are the program's wherever the keyboard is: their filters come before this).
class GameInput : public QObject {
 public:
  GameInput(std::function<QList<QKeySequence>()> keys, QObject* parent)
      : QObject(parent), keys_(std::move(keys)) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~GameInput() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride && GameHasKeyboard()) {
      const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
      if (!keys_().contains(pressed)) return false;
      // Accepted: no shortcut runs, and the press goes to the game.
      event->accept();
      return true;
    }
    return false;
  }

 private:
  static bool InGame(const QWidget* widget) {
    if (widget == nullptr || FrmPreviewFlash == nullptr || FrmPreviewFlash->FFlash == nullptr) {
      return false;
    }
    const QWidget* game = FrmPreviewFlash->FFlash;
    return widget == game || game->isAncestorOf(widget);
  }

  // The override goes to the focus widget (and its window first): asked of the application, not
  // of the object it is sent to.
  static bool GameHasKeyboard() { return InGame(QApplication::focusWidget()); }

  std::function<QList<QKeySequence>()> keys_;
};

}  // namespace

void TFrmMain::BindShortcuts() {
  // The program's keys (F11, and Esc, which no entry has) are its filters': the entry only shows
  // F11. The others work wherever the keyboard is in the main window but in the game.
  N11->setShortcut(QKeySequence(Qt::Key_F11));
  N13->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
  N15->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  FGameInput = new GameInput(
      [this] {
        // Full screen shows nothing of the program but the game: there the volume's keys are
        // the program's (the player window has its entries), as Esc and F11 are everywhere.
        const bool full_screen = FrmPreviewFlash != nullptr && FrmPreviewFlash->isVisible() &&
                                 FrmPreviewFlash->DockedInto() == nullptr;
        QList<QKeySequence> keys;
        for (const QAction* entry : {N13, N15, FVolumeUp, FVolumeDown}) {
          if (full_screen && (entry == FVolumeUp || entry == FVolumeDown)) continue;
          keys.append(entry->shortcut());
        }
        return keys;
      },
      this);
}

void TFrmMain::ConnectEvents() {
  // Also the entries of "我的收藏" and "最近玩过": a menu reports its submenus' entries too. Only
  // the entries that stand for a game carry its id.
  connect(nGame, &QMenu::triggered, this, [this](QAction* entry) {
    if (!entry->data().isValid()) return;
    const int64_t id = entry->data().toLongLong();
    RunHandler([this, id] { GameMenuClick(id); });
  });
  connect(ListViewSkin, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (FQuietGame >= 0 && FShownGames->GameAt(index) == FQuietGame &&
        ListViewSkin->selectionModel()->isSelected(index)) {
      RunHandler([this] { LaunchListed(FQuietGame); });
    }
  });
  // Enter on the list, or a double click, plays the current game (a click has played it
  // already when it was not selected).
  connect(ListViewSkin, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
    const int game = FShownGames->GameAt(index);
    if (game >= 0 && Notebook1->currentWidget() == pic)
      RunHandler([this, game] { LaunchListed(game); });
  });
  // Typing on the list, and the right button on a game.
  ListViewSkin->installEventFilter(this);
  ListViewSkin->viewport()->installEventFilter(this);
  // Ctrl+F wherever the keyboard is while the list shows: the list, the menu bar, the tool bar,
  // the banner. While a game plays the keys are the game's.
  auto* find = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WindowShortcut);
  connect(find, &QShortcut::activated, this, [this] { RunHandler([this] { FindGameClick(); }); });
  connect(Notebook1, &QStackedWidget::currentChanged, find,
          [this, find] { find->setEnabled(Notebook1->currentWidget() == pic); });
  find->setEnabled(Notebook1->currentWidget() == pic);
  connect(FindBar1, &FindBar::Changed, this, [this] { RunHandler([this] { ApplyFind(); }); });
  connect(FindBar1, &FindBar::Emptied, this, [this] {
    // With only favourites or recents shown, an empty text shows them all.
    if (FindBar1->CurrentScope() == FindBar::Scope::kAll) CloseFindBar();
  });
  connect(FindBar1, &FindBar::CloseRequested, this, [this] { CloseFindBar(); });
  connect(FindBar1, &FindBar::Accepted, this, [this] { RunHandler([this] { PlayFromFind(); }); });
  connect(FindBar1, &FindBar::MoveRequested, this, [this](int key) { MoveInFind(key); });
  connect(ListViewSkin, &SkinListView::SelectItem, this,
          [this](const QModelIndex& index, bool selected) {
            RunHandler([this, index, selected] { ListViewSkinSelectItem(index, selected); });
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
  if (watched == ListViewSkin && event->type() == QEvent::InputMethod) {
    // Text from an input method (Chinese typed on the list) is a query too.
    const QString typed = static_cast<QInputMethodEvent*>(event)->commitString();
    if (!typed.trimmed().isEmpty()) {
      RunHandler([this, typed] { OpenFindBar(typed); });
      return true;
    }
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
      const int game = FShownGames->GameAt(ListViewSkin->indexAt(mouse->position().toPoint()));
      if (game >= 0) {
        QMenu* menu = MakeGameMenu(game);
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
  FFullScreenKey = new EscapeKeyFilter([this] { FullScreenKey(); }, this, Qt::Key_F11);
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
  // Start-up takes no events: the program puts the splash on screen before it shows this window
  // (RunProgram), so that each step shows as it is painted.
  FrmShow->show();
  FrmShow->repaint();
  AdvanceSplash();

  if (!ConnectCatalog(GetAppDir() + QStringLiteral("data.xyx"), CatalogPassword())) {
    FCloseAfterShow = true;
    return;
  }
  AdvanceSplash();

  FGameTitle = ReadCollectionTitle(DM->ADOQuery1);
  SetApplicationTitle(FGameTitle);
  setWindowTitle(PlainWindowTitle(FGameTitle) + QLatin1Char(' ') + VersionText);
  AdvanceSplash();

  RzTrayIcon1->SetHint(FGameTitle);
  LoadGameList();
  LoadUserGames();
  Notebook1->setCurrentWidget(pic);
  EmbeddedWB1->Navigate(BannerUrl(FGameTitle));
  FrmShow->close();
  FocusList();
  emit StartedUp();
}

void TFrmMain::FocusList() {
  // The window may not be active yet: the list is what gets the keyboard when it is.
  ListViewSkin->setFocus(Qt::OtherFocusReason);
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
  GameListReader rows(DM->ADOQuery1);
  if (rows.RowCount() == 0) return;
  // The thumbnails are checked on a second thread while the rows are read and listed here; the
  // image list keeps them compressed. What cannot be shown is told in row order at the end.
  ThumbnailChecker checker(rows.RowCount(), ImageListSkin.Size());
  std::vector<std::pair<int, LoadProblem>> problems;  // with the row of each
  std::vector<int> game_rows;
  std::vector<ListedGame> games;
  games.reserve(static_cast<std::size_t>(rows.RowCount()));
  while (std::optional<GameListRow> row = rows.Next()) {
    AdvanceSplash();
    if (auto* unlisted = std::get_if<UnlistedRow>(&*row)) {
      problems.emplace_back(unlisted->row,
                            LoadProblem{std::move(unlisted->game), std::move(unlisted->reason)});
      continue;
    }
    auto& game = std::get<CatalogGame>(*row);
    if (game.thumbnail_error) {
      checker.AddFailed(*game.thumbnail_error);
    } else {
      checker.Add(game.thumbnail);
    }
    const int image_index = ImageListSkin.AddMasked(game.thumbnail, kThumbnailKey);
    auto* entry = new QAction(PlainMenuText(game.title), this);
    entry->setData(QVariant::fromValue<qint64>(game.id));  // the entry stands for this game
    nGame->addAction(entry);
    game_rows.push_back(game.row);
    games.push_back({.id = game.id,
                     .stored_title = std::move(game.stored_title),
                     .title = std::move(game.title),
                     .image = image_index,
                     .has_thumbnail = true,
                     .movie = std::move(game.movie),
                     .key = {}});
  }
  const std::vector<std::string> thumbnail_errors = checker.Finish();
  for (std::size_t game = 0; game < thumbnail_errors.size(); ++game) {
    if (thumbnail_errors[game].empty()) continue;
    games[game].has_thumbnail = false;
    const QString reason =
        QStringLiteral("缩略图无法显示（%1）").arg(QString::fromUtf8(thumbnail_errors[game]));
    problems.emplace_back(game_rows[game], LoadProblem{games[game].title, reason});
  }
  FGameList->SetGames(std::move(games));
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
  if (!event->isAccepted()) return;
  // The game that plays ends here, with its time.
  FPlayClock->Finish();
  // Closing the main window ends the program, whatever other window is still up: once what the
  // game saved on its way out is kept (or the page has not handed it over in time); until then
  // the user's input runs nothing, and the last window gone must not end the program early.
  if (std::exchange(FQuitting, true)) return;
  if (FrmPreviewFlash == nullptr) {
    QCoreApplication::quit();
    return;
  }
  new UserInputHold(this);
  const bool quit_on_close = QGuiApplication::quitOnLastWindowClosed();
  QGuiApplication::setQuitOnLastWindowClosed(false);
  FrmPreviewFlash->FFlash->Retire([quit_on_close] {
    QGuiApplication::setQuitOnLastWindowClosed(quit_on_close);
    QCoreApplication::quit();
  });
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

bool TFrmMain::PlayGame(int64_t id) {
  const ListedGame* game = FGameList->Game(FGameList->RowOfId(id));
  if (game == nullptr) return false;
  // A game's saves carried over from before are there when it starts: the launch goes on once
  // they are in. Chosen again meanwhile, the game chosen last is the one that starts.
  if (AfterSavesImport([this, id] { RunHandler([this, id] { PlayGame(id); }); })) return true;
  const QString title = game->title;
  const QString key = game->key;
  // Written before anything changes: a game whose movie cannot have a file of its own in the
  // temp folder is not launched at all, and the game that plays goes on. (It plays from what
  // the player has read already, so its own file may go first when it has another name.)
  const std::optional<GameToPlay> extracted = ExtractGame(DM->ADOQuery1, id, title);
  if (!extracted) return false;
  const QString movie = extracted->movie_path;
  if (!FTempSwf.isEmpty() && FTempSwf != movie) QFile::remove(FTempSwf);
  MemoText->clear();
  FCurrentSwf = movie;
  FTempSwf = FCurrentSwf;
  FCurrentGame = id;
  FCurrentTitle = title;
  // The memo's first line (or lines), then the site's line after it, even when the first is
  // empty.
  ShowGame(extracted->title, extracted->instructions, key);
  // Kept whatever happens to the file: a list that cannot be written is only a warning.
  if (FUserGames != nullptr) {
    FUserGames->AddPlayed(key);
    FillUserGamesMenu(nRecent, FUserGames->Recent());
    if (FindBarOpen() && FindBar1->CurrentScope() == FindBar::Scope::kRecent) ApplyFind();
  }
  return true;
}

void TFrmMain::ShowGame(const QString& status_title, const QString& memo, const QString& game) {
  MemoText->setPlainText(memo);
  SetPlainText(StatusPanel0, QStringLiteral("当前游戏：") + status_title);
  QTextCursor memo_end(MemoText->document());
  memo_end.movePosition(QTextCursor::End);
  memo_end.insertBlock();
  memo_end.insertText(QStringLiteral("更多游戏请访问：") + SiteUrl);
  Notebook1->setCurrentWidget(flash);
  if (FrmPreviewFlash != nullptr) {
    FrmPreviewFlash->close();
  } else {
    NewPlayerWindow();
  }
  FrmPreviewFlash->FSwfFile = FCurrentSwf;
  FPlayerKeys->GameStarts(game);
  // Docking also puts the player's menu back to windowed mode: a player left full screen by
  // going back to the list comes back windowed, offering full screen again.
  FrmPreviewFlash->Dock(PnlFlash);
  FrmPreviewFlash->show();  // its showing starts the movie
  FPlayClock->Start(game);
  FillRecommendations();
}

void TFrmMain::PlayLooseMovie(const QString& file, const QString& title) {
  if (!FTempSwf.isEmpty() && FTempSwf != file) QFile::remove(FTempSwf);
  FCurrentSwf = file;
  FTempSwf = file;
  FCurrentGame.reset();
  FCurrentTitle = title;
  // The collection's default keys: it has none of its own.
  ShowGame(title, QString(), QString());
}

QString TFrmMain::CurrentMovieFile() {
  if (FCurrentSwf.isEmpty()) return FCurrentSwf;
  if (!FCurrentGame) {
    const QString movie = FLooseMovies->CurrentFile();
    FCurrentSwf = movie;
    FTempSwf = movie;
    if (FrmPreviewFlash != nullptr) FrmPreviewFlash->FSwfFile = movie;
    return movie;
  }
  // Asked first: it makes the folder again when it has gone, and the file is then gone too.
  QString folder;
  try {
    folder = GetTempDir();
  } catch (const std::runtime_error&) {
    // Told by the extraction below, in the user's words.
  }
  if (!folder.isEmpty() && FCurrentSwf.startsWith(folder) && QFileInfo(FCurrentSwf).isFile()) {
    return FCurrentSwf;
  }
  const std::optional<QString> extracted =
      ExtractMovieOf(DM->ADOQuery1, *FCurrentGame, FCurrentTitle);
  if (!extracted) {
    throw std::runtime_error(QStringLiteral("游戏“%1”无法重新开始：游戏库中已没有这个游戏。")
                                 .arg(FCurrentTitle)
                                 .toStdString());
  }
  const QString movie = *extracted;
  FCurrentSwf = movie;
  FTempSwf = movie;
  if (FrmPreviewFlash != nullptr) FrmPreviewFlash->FSwfFile = movie;
  return movie;
}

void TFrmMain::TellMovieFailed(const QString& movie, PlayerBridge::Failure failure) {
  // A report of a movie that has been replaced since is old news.
  if (movie != FCurrentSwf || FCurrentTitle.isEmpty()) return;
  if (failure == PlayerBridge::Failure::kPlayerVersion) {
    ShowNotice(3, QStringLiteral("游戏“%1”无法播放：程序的游戏播放器文件不是它所需的版本，"
                                 "请重新安装本程序。")
                      .arg(FCurrentTitle));
    return;
  }
  if (!FCurrentGame) {
    ShowNotice(
        3, QStringLiteral("“%1”无法播放：它不是播放器能播放的 Flash 动画。").arg(FCurrentTitle));
    return;
  }
  QString text;
  try {
    // Read to its end, as the player reads it: an I/O error shows only there.
    files::ReadThrough(QFile::encodeName(movie).toStdString());
    text = QStringLiteral(
               "游戏“%1”无法播放：它的游戏文件不是能播放的 Flash 动画，"
               "游戏库中的这个游戏需要修复。")
               .arg(FCurrentTitle);
  } catch (const files::FileError& error) {
    const QString reason = error.error() == ENOENT ? QStringLiteral("文件已不在了")
                           : error.error() == EIO  ? QStringLiteral("磁盘读写出错")
                                                   : QString::fromLocal8Bit(error.what());
    text = QStringLiteral(
               "游戏“%1”无法播放：游戏文件无法读取（%2）。请返回游戏列表后重新开始这个游戏。")
               .arg(FCurrentTitle, reason);
  }
  ShowNotice(3, text);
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
  FRecommended = {};
  const int count = FGameList->Count();
  const int selected = SelectedGame();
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
    const ListedGame& game = *FGameList->Game(picks[k]);
    // The thumbnail at its own size on a fresh picture; the picture box stretches it to its size.
    QPixmap picture(ImageListSkin.Size());
    picture.fill(Qt::white);
    if (game.image >= 0 && game.image < ImageListSkin.Count()) {
      QPainter painter(&picture);
      painter.drawPixmap(0, 0, ImageListSkin.Pixmap(game.image));
    }
    places[k].first->setPixmap(picture);
    SetPlainText(places[k].second, game.title);
    FRecommended[k] = game.id;
  }
}

void TFrmMain::ListViewSkinSelectItem(const QModelIndex& index, bool selected) {
  Q_UNUSED(selected);
  if (FQuietSelect) return;
  // Moving the selection reports the row that lost it after the new one has it already; the
  // row's own state tells the two reports apart, so only the newly selected game starts.
  const int game = FShownGames->GameAt(index);
  if (game >= 0 && ListViewSkin->selectionModel()->isSelected(index)) {
    FQuietGame = -1;
    PlayGame(FGameList->Game(game)->id);
  }
}

int TFrmMain::SelectedGame() const {
  const QModelIndexList selection = ListViewSkin->selectionModel()->selectedIndexes();
  return selection.isEmpty() ? -1 : FShownGames->GameAt(selection.first());
}

int TFrmMain::GameAtRow(int row) const { return FShownGames->GameAt(FShownGames->index(row, 0)); }

int TFrmMain::RowOfGame(int game) const {
  const QModelIndex index = FShownGames->IndexOf(game);
  return index.isValid() ? index.row() : -1;
}

void TFrmMain::GameMenuClick(int64_t id) { PlayGame(id); }

void TFrmMain::PnlImg1Click() {
  if (FRecommended[0]) PlayGame(*FRecommended[0]);
}

void TFrmMain::PnlImg2Click() {
  if (FRecommended[1]) PlayGame(*FRecommended[1]);
}

// --- Finding games, favourites, recently played -------------------------------------------------

void TFrmMain::BuildRecentCollections() {
  nRecentCollections = new QMenu(QStringLiteral("最近打开的游戏合集"), N1);
  nRecentCollections->setObjectName(QStringLiteral("nRecentCollections"));
  N1->insertMenu(N1->actions().isEmpty() ? nullptr : N1->actions().first(), nRecentCollections);
  FRecentCollections = std::make_unique<RecentCollections>();
  connect(nRecentCollections, &QMenu::aboutToShow, this, [this] { FillRecentCollections(); });
  connect(nRecentCollections, &QMenu::triggered, this, [this](QAction* entry) {
    if (!entry->data().isValid()) return;
    const QString folder = entry->data().toString();
    RunHandler([this, folder] { RecentCollectionClick(folder); });
  });
  FillRecentCollections();
}

namespace {

// A collection's folder still holds its catalogue; anything else is gone for the list.
bool CollectionThere(const QString& folder) {
  return QFileInfo(folder + QStringLiteral("/data.xyx")).isFile();
}

}  // namespace

void TFrmMain::FillRecentCollections() {
  for (QAction* entry : nRecentCollections->actions()) {
    nRecentCollections->removeAction(entry);
    entry->deleteLater();
  }
  const QString current = QDir::cleanPath(GetAppDir());
  for (const QString& folder : FRecentCollections->Folders()) {
    if (folder == current) continue;
    QString text = PlainMenuText(QDir::toNativeSeparators(folder));
    if (!CollectionThere(folder)) text += QStringLiteral("（已不在）");
    nRecentCollections->addAction(text)->setData(folder);
  }
  if (nRecentCollections->isEmpty()) {
    nRecentCollections->addAction(QStringLiteral("（无）"))->setEnabled(false);
  }
}

void TFrmMain::RecentCollectionClick(const QString& folder) {
  if (!CollectionThere(folder)) {
    FRecentCollections->Remove(folder);
    ShowNotice(2, QStringLiteral("游戏合集 %1 已不在，已从最近打开的游戏合集中移除。")
                      .arg(QDir::toNativeSeparators(folder)));
    return;
  }
  OpenCollectionFolder(folder);
}

void TFrmMain::BuildVolumeEntries() {
  nVolume = new QMenu(QStringLiteral("音量"), N1);
  nVolume->setObjectName(QStringLiteral("nVolume"));
  auto* level = new QWidgetAction(nVolume);
  FVolumeSlider = new QSlider(Qt::Horizontal);
  FVolumeSlider->setObjectName(QStringLiteral("VolumeSlider"));
  FVolumeSlider->setAccessibleName(QStringLiteral("音量"));
  FVolumeSlider->setRange(0, 100);
  FVolumeSlider->setSingleStep(5);
  FVolumeSlider->setPageStep(10);
  FVolumeSlider->setMinimumWidth(160);
  level->setDefaultWidget(FVolumeSlider);
  // The steps first, where the keyboard lands when the menu opens.
  FVolumeUp = nVolume->addAction(QStringLiteral("音量加大"));
  FVolumeUp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
  FVolumeDown = nVolume->addAction(QStringLiteral("音量减小"));
  FVolumeDown->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
  nVolume->addAction(level);
  nVolume->addSeparator();
  nVolume->addAction(N15);
  // The menu is not always open: its keys work from the window.
  addAction(FVolumeUp);
  addAction(FVolumeDown);
  QAction* const first = N1->actions().isEmpty() ? nullptr : N1->actions().first();
  N1->insertMenu(first, nVolume);
  N1->insertSeparator(first);
  connect(FVolumeUp, &QAction::triggered, this, [this] { SetVolume(FVolume + 10, true); });
  connect(FVolumeDown, &QAction::triggered, this, [this] { SetVolume(FVolume - 10, true); });
  // Dragged, the sound follows the slider; the level is kept once it is let go.
  connect(FVolumeSlider, &QSlider::valueChanged, this, [this](int percent) {
    if (percent != FVolume) SetVolume(percent, !FVolumeSlider->isSliderDown());
  });
  connect(FVolumeSlider, &QSlider::sliderReleased, this,
          [this] { SetVolume(FVolumeSlider->value(), true); });
  ShowVolume();
}

void TFrmMain::SetVolume(int percent, bool keep) {
  FVolume = std::clamp(percent, 0, 100);
  const auto channel = static_cast<uint32_t>(std::lround(FVolume * 0xFFFF / 100.0));
  FOldVolume = channel | (channel << 16);
  // Changing the level is wanting to hear it.
  SetWaveVolume(FOldVolume);
  BtnSound->setText(QStringLiteral("关闭声音"));
  ShowVolume();
  if (keep && FSettings != nullptr) FSettings->SetVolume(FVolume);
}

void TFrmMain::ShowVolume() {
  const QString level = QStringLiteral("音量（%1%）").arg(FVolume);
  nVolume->setTitle(level);
  BtnSound->setToolTip(level);
  const QSignalBlocker quiet(FVolumeSlider);
  FVolumeSlider->setValue(FVolume);
  FVolumeSlider->setAccessibleDescription(level);
  FVolumeUp->setEnabled(FVolume < 100);
  FVolumeDown->setEnabled(FVolume > 0);
}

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
  // One entry per game: a large collection's menu would fill the screen in columns and still
  // leave most games out of reach. It scrolls instead, whatever the skin says.
  nGame->setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
  FillUserGamesMenu(nFavourites, {});
  FillUserGamesMenu(nRecent, {});

  FindBar1 = new FindBar(PnlMain);
  FindBar1->hide();
  // Over the list, which gives up the room: the window keeps its size.
  PnlMainLayout->insertWidget(0, FindBar1);
}

void TFrmMain::LoadUserGames() {
  ShowUserDataMessagesIn(this);
  CollectionFacts facts{FGameTitle, {}};
  for (const ListedGame& game : Games()) {
    if (!game.movie.isEmpty()) facts.movies << game.movie;
  }
  FCollection = std::make_unique<CollectionIdentity>(GetAppDir(), facts);
  FSaves = std::make_unique<GameSaves>(FCollection->DataFolder() + QStringLiteral("saves"));
  FUserGames = std::make_unique<UserGames>(*FCollection);
  FPlayerKeys->SetCollection(*FCollection);
  FSettings = std::make_unique<CollectionSettings>(*FCollection);
  FRecentCollections->Add(QDir::cleanPath(GetAppDir()));
  if (const std::optional<int> volume = FSettings->Volume()) SetVolume(*volume, false);
  FUserGames->Load(FGameList->Keys());
  FGameList->SetFavouriteTest(
      [this](const QString& key) { return FUserGames != nullptr && FUserGames->IsFavourite(key); });
  FillUserGamesMenu(nFavourites, FUserGames->Favourites());
  FillUserGamesMenu(nRecent, FUserGames->Recent());
  FPlayStatistics = std::make_unique<PlayStatistics>(*FCollection);
  FPlayStatistics->Load(FGameList->Keys());
  FPlayClock->SetStatistics(FPlayStatistics.get());
  FGameList->SetPlayRecords([this](const QString& key) {
    return FPlayStatistics != nullptr ? FPlayStatistics->Of(key) : nullptr;
  });
  SetOrder(GameOrderNamed(FSettings->Order()).value_or(GameOrder::kCatalogue), false);
}

void TFrmMain::FillUserGamesMenu(QMenu* menu, const QStringList& keys) {
  // The entry being chosen may be one of these (a launch from "最近玩过" refills it): the old
  // entries go once the choice is over.
  for (QAction* entry : menu->actions()) {
    menu->removeAction(entry);
    entry->deleteLater();
  }
  for (const QString& key : keys) {
    const ListedGame* game = FGameList->Game(FGameList->RowOfKey(key));
    if (game == nullptr) continue;
    QAction* entry = menu->addAction(PlainMenuText(game->title));
    // Launched through the game menu's handler, like the games' entries.
    entry->setData(QVariant::fromValue<qint64>(game->id));
  }
  menu->menuAction()->setEnabled(!menu->actions().isEmpty());
}

bool TFrmMain::IsFavourite(int game) const { return FGameList->IsFavourite(game); }

void TFrmMain::SetFavourite(int game, bool favourite) {
  const ListedGame* listed = FGameList->Game(game);
  if (FUserGames == nullptr || listed == nullptr) return;
  FUserGames->SetFavourite(listed->key, favourite);
  FGameList->FavouritesChanged();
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
  QAction* clear = menu->addAction(QStringLiteral("清除存档"));
  const ListedGame* listed = FGameList->Game(game);
  const QString movie = listed != nullptr ? listed->movie : QString();
  clear->setEnabled(FSaves != nullptr && !movie.isEmpty() && !FSaves->Entries(movie).isEmpty());
  connect(clear, &QAction::triggered, this,
          [this, game] { RunHandler([this, game] { ClearSaves(game); }); });
  QAction* keys = menu->addAction(QStringLiteral("按键设置…"));
  keys->setEnabled(FPlayerKeys->Settings() != nullptr);
  connect(keys, &QAction::triggered, this,
          [this, game] { RunHandler([this, game] { GameKeySettings(game); }); });
  return menu;
}

QList<QAction*> TFrmMain::GameMenuEntries() const {
  FollowOrderInMenu();
  const QList<QAction*> entries = nGame->actions();
  return entries.mid(entries.indexOf(FGameEntriesStart) + 1);
}

void TFrmMain::BuildOrderEntries() {
  nOrder = new QMenu(QStringLiteral("排序"), nGame);
  nOrder->setObjectName(QStringLiteral("nOrder"));
  auto* choice = new QActionGroup(nOrder);
  for (const GameOrder order : kGameOrders) {
    QAction* entry = nOrder->addAction(GameOrderCaption(order));
    entry->setCheckable(true);
    entry->setChecked(order == FOrder);
    choice->addAction(entry);
    connect(entry, &QAction::triggered, this,
            [this, order] { RunHandler([this, order] { SetOrder(order, true); }); });
  }
  nGame->insertMenu(nGame->actions().isEmpty() ? nullptr : nGame->actions().first(), nOrder);
  // A menu of a large collection's games is put in order only when it opens.
  connect(nGame, &QMenu::aboutToShow, this, [this] { FollowOrderInMenu(); });

  FPlayClock = new PlayClock([this] { return GameShows(); }, this);
  FPlayClock->Watch(this);
  connect(Notebook1, &QStackedWidget::currentChanged, this, [this] {
    if (Notebook1->currentWidget() == pic) FPlayClock->Finish();
  });
  connect(FPlayClock, &PlayClock::Added, this, [this] {
    if (FOrder != GameOrder::kCatalogue && FOrder != GameOrder::kTitle) ApplyOrder();
  });
}

void TFrmMain::SetOrder(GameOrder order, bool keep) {
  FOrder = order;
  const QList<QAction*> entries = nOrder->actions();
  for (std::size_t k = 0; k < kGameOrders.size(); ++k) {
    entries.at(static_cast<qsizetype>(k))->setChecked(kGameOrders[k] == order);
  }
  if (keep && FSettings != nullptr) FSettings->SetOrder(GameOrderName(order));
  ApplyOrder();
}

void TFrmMain::ApplyOrder() {
  FOrderRows = OrderedRows(FOrder, *FGameList, FPlayStatistics.get());
  // The selected game moves with its place, and stays selected: nobody chose anything.
  FQuietSelect = true;
  FShownGames->SetOrder(FOrderRows);
  FQuietSelect = false;
  FMenuInOrder = false;
  if (ListViewSkin->currentIndex().isValid()) ListViewSkin->scrollTo(ListViewSkin->currentIndex());
}

void TFrmMain::FollowOrderInMenu() const {
  if (FMenuInOrder) return;
  FMenuInOrder = true;
  const QList<QAction*> entries = nGame->actions();
  const qsizetype first = entries.indexOf(FGameEntriesStart) + 1;
  // The entries stay; each takes the title and the id of the game at its place.
  for (int place = 0; place < FGameList->Count() && first + place < entries.size(); ++place) {
    const ListedGame* game =
        FGameList->Game(FOrderRows.empty() ? place : FOrderRows[static_cast<std::size_t>(place)]);
    QAction* entry = entries.at(first + place);
    if (game == nullptr || entry->data().toLongLong() == game->id) continue;
    entry->setText(PlainMenuText(game->title));
    entry->setData(QVariant::fromValue<qint64>(game->id));
  }
}

bool TFrmMain::GameShows() const {
  if (FrmPreviewFlash == nullptr || !FrmPreviewFlash->isVisible()) return false;
  if (RzTrayIcon1->ApplicationHidden() || FrmPreviewFlash->window()->isMinimized()) return false;
  // Docked, the game shows on its page; full screen, on its own.
  return FrmPreviewFlash->DockedInto() == nullptr || Notebook1->currentWidget() == flash;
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
  FilterQuietly([this] { FShownGames->ShowAll(); });
  SetPlainText(StatusPanel1, FStatusNotice);
  if (ListViewSkin->currentIndex().isValid()) ListViewSkin->scrollTo(ListViewSkin->currentIndex());
  if (had_focus) ListViewSkin->setFocus(Qt::OtherFocusReason);
}

void TFrmMain::FilterQuietly(const std::function<void()>& change) {
  // A list in single selection keeps one item selected: when the filter hides the selected or
  // the current item, the view selects the next one shown. Nobody chose that game: it neither
  // starts nor stays selected, so that Enter plays the first match, as with nothing chosen.
  const int before = SelectedGame();
  FQuietSelect = true;
  change();
  if (SelectedGame() != before) ListViewSkin->selectionModel()->clearSelection();
  FQuietSelect = false;
}

void TFrmMain::ApplyFind() {
  if (!FindBarOpen()) return;
  const FindBar::Scope kind = FindBar1->CurrentScope();
  QStringList scope;
  if (kind != FindBar::Scope::kAll && FUserGames != nullptr) {
    scope = kind == FindBar::Scope::kFavourites ? FUserGames->Favourites() : FUserGames->Recent();
  }
  FilterQuietly([&] {
    FShownGames->ShowMatches(FindBar1->Text(), kind == FindBar::Scope::kAll ? nullptr : &scope);
  });
  SetPlainText(StatusPanel1, QStringLiteral("找到 %1 个游戏（共 %2 个）")
                                 .arg(FShownGames->rowCount())
                                 .arg(FGameList->Count()));
}

int TFrmMain::FirstShownRow() const { return GameAtRow(0); }

void TFrmMain::SelectQuietly(int game) {
  const QModelIndex index = FShownGames->IndexOf(game);
  FQuietSelect = true;
  ListViewSkin->setCurrentIndex(index);
  FQuietSelect = false;
  FQuietGame = game;
  ListViewSkin->scrollTo(index);
}

void TFrmMain::LaunchListed(int game) {
  const ListedGame* listed = FGameList->Game(game);
  if (listed == nullptr) return;
  const QModelIndex index = FShownGames->IndexOf(game);
  if (!index.isValid() || ListViewSkin->selectionModel()->isSelected(index)) {
    // Selected already (from the find bar, or played before), or not shown: selecting it
    // reports nothing.
    FQuietGame = -1;
    PlayGame(listed->id);
  } else {
    ListViewSkin->setCurrentIndex(index);  // the selection launches it, as a click does
  }
}

void TFrmMain::MoveInFind(int key) {
  const QModelIndex current = ListViewSkin->currentIndex();
  if (!current.isValid() || !ListViewSkin->selectionModel()->isSelected(current)) {
    if (const int first = FirstShownRow(); first >= 0) SelectQuietly(first);
    return;
  }
  if (key == Qt::Key_Up || key == Qt::Key_Down) {
    // Up and down walk the matches one by one, in list order (the matches of a short query
    // often share one row of the grid).
    const int step = key == Qt::Key_Down ? 1 : -1;
    const int row = current.row() + step;
    if (row >= 0 && row < ListViewSkin->count()) SelectQuietly(GameAtRow(row));
    return;
  }
  // A page at a time as the list's own keys move it, past the hidden games, without launching.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  FQuietSelect = true;
  QCoreApplication::sendEvent(ListViewSkin, &press);
  FQuietSelect = false;
  FQuietGame = FShownGames->GameAt(ListViewSkin->currentIndex());
}

void TFrmMain::PlayCurrentGame() {
  const int current = FShownGames->GameAt(ListViewSkin->currentIndex());
  const int game = current >= 0 ? current : FirstShownRow();
  if (game >= 0) LaunchListed(game);
}

void TFrmMain::PlayFromFind() {
  const QModelIndex current = ListViewSkin->currentIndex();
  const bool chosen = current.isValid() && ListViewSkin->selectionModel()->isSelected(current);
  const int game = chosen ? FShownGames->GameAt(current) : FirstShownRow();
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
  FrmPreviewFlash->ShowFullScreen();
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

void TFrmMain::FullScreenKey() {
  // As the full-screen command and Esc: nothing with the list in front.
  if (FrmPreviewFlash == nullptr || !FrmPreviewFlash->isVisible()) return;
  if (FrmPreviewFlash->DockedInto() == nullptr) {
    FrmPreviewFlash->nExitFullClick();
  } else {
    BBtnFullClick();
  }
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
  if (FrmPreviewFlash == nullptr) NewPlayerWindow();
  FrmPreviewFlash->FFlash->Prepare();
  StartSavesImport();
  FPlayerKeys->StartPads();
}

void TFrmMain::NewPlayerWindow() {
  new TFrmPreviewFlash(this);  // becomes FrmPreviewFlash
  // The volume first in the player's own menu (its right button), docked or full screen.
  QMenu* const menu = FrmPreviewFlash->PopupMenu1;
  QAction* const first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
  menu->insertMenu(first, nVolume);
  menu->insertSeparator(first);
  // Their keys work full screen too, where the player is a window of its own.
  FrmPreviewFlash->addActions({FVolumeUp, FVolumeDown});
  FPlayerKeys->WatchPlayer(FrmPreviewFlash);
  FPlayClock->Watch(FrmPreviewFlash);
  // Restarting the game (full screen and back) plays its movie file again: written anew when
  // it has gone.
  FrmPreviewFlash->FMovieFile = [this] { return CurrentMovieFile(); };
  // Posted: the report comes from inside the page's signal, and the notice waits for the user.
  connect(FrmPreviewFlash->FFlash, &TShockwaveFlash::MovieFailed, this,
          [this](const QString& movie, PlayerBridge::Failure failure) {
            QTimer::singleShot(0, this,
                               [this, movie, failure] { TellMovieFailed(movie, failure); });
          });
  // The main window outlives the player window (see RunProgram).
  FrmPreviewFlash->FFlash->SetMovieSaves({
      [this](const QString& movie) {
        if (FLooseMovies->Owns(movie)) return FLooseMovies->Entries(movie);
        return FSaves ? FSaves->Entries(movie) : QJsonObject();
      },
      [this](const QString& movie, const QJsonObject& changes) {
        if (FLooseMovies->Owns(movie)) {
          FLooseMovies->Apply(movie, changes);
        } else if (FSaves) {
          FSaves->Apply(movie, changes);
        }
      },
  });
}

// --- Saves
// -----------------------------------------------------------------------------------------

void TFrmMain::StartSavesImport() {
  if (FSaves == nullptr || FSavesImport != nullptr) return;
  const QString storage = WebEngineSavesFolder(GetAppDir()) + QStringLiteral("/storage");
  // What was carried over is noted, so that it is carried once: a save cleared since stays so.
  const QString note = FCollection->DataFolder() + QStringLiteral("saves-carried-over");
  if (!QFileInfo(storage + QStringLiteral("/Local Storage")).isDir()) return;
  QFile noted(note);
  if (noted.open(QIODevice::ReadOnly) &&
      QString::fromUtf8(noted.readAll()).split(QLatin1Char('\n')).contains(storage)) {
    return;
  }
  FSavesImport = std::make_unique<WebStorageReader>(storage);
  // What waits for the carrying over goes on when it reports, or after five seconds.
  FAfterSavesImport = new WaitingStep(5000, this);
  connect(FSavesImport.get(), &WebStorageReader::Finished, this,
          [this, storage, note](bool ok, const QMap<QString, QString>& entries) {
            if (!ok) return;  // tried again at the next start
            QStringList movies;
            for (const ListedGame& game : Games()) {
              if (!game.movie.isEmpty()) movies << game.movie;
            }
            ImportWebStorageSaves(*FSaves, entries, movies);
            QFile done(note);
            if (done.open(QIODevice::Append)) done.write((storage + QLatin1Char('\n')).toUtf8());
          });
  // After the import above, also when it failed.
  connect(FSavesImport.get(), &WebStorageReader::Finished, FAfterSavesImport,
          [this] { FAfterSavesImport->Ready(); });
}

bool TFrmMain::AfterSavesImport(std::function<void()> step) {
  StartSavesImport();
  if (FSavesImport == nullptr || FAfterSavesImport == nullptr || !FAfterSavesImport->Waits()) {
    return false;
  }
  FAfterSavesImport->Then(std::move(step));
  return true;
}

void TFrmMain::ManageSavesClick() {
  if (FSaves == nullptr) return;
  if (Notebook1->currentWidget() == flash) BBtnListClick();
  // The dialog opens once the saves carried over are in and the page has handed over what the
  // game that went saved; no game plays behind it, so nothing changes them while it is up.
  if (AfterSavesImport([this] { RunHandler([this] { OpenSavesDialog(); }); })) return;
  OpenSavesDialog();
}

void TFrmMain::OpenSavesDialog() {
  auto open = [this] {
    RunHandler([this] {
      QMap<QString, QString> titles;
      for (const ListedGame& game : Games()) {
        if (game.movie.isEmpty()) continue;
        QString& title = titles[game.movie];
        // Games sharing a movie share its saves.
        title = title.isEmpty() ? game.title : title + QStringLiteral("、") + game.title;
      }
      SavesDialog dialog(*FSaves, FCollection->Facts(), titles, {}, this);
      dialog.exec();
    });
  };
  if (FrmPreviewFlash != nullptr) {
    FrmPreviewFlash->FFlash->KeepSavesNow(open);
  } else {
    open();
  }
}

void TFrmMain::ClearSaves(int game) {
  if (FSaves == nullptr || FGameList->Game(game) == nullptr) return;
  const ListedGame& listed = *FGameList->Game(game);
  if (listed.movie.isEmpty()) return;
  const QString movie = listed.movie;
  const QString title = listed.title;
  auto clear = [this, movie, title] {
    RunHandler([this, movie, title] { AskAndClearSaves(this, *FSaves, movie, title); });
  };
  // Once the page has handed over what the game saved so far.
  if (FrmPreviewFlash != nullptr) {
    FrmPreviewFlash->FFlash->KeepSavesNow(clear);
  } else {
    clear();
  }
}

// --- Gamepads and keys
// ----------------------------------------------------------------------------

void TFrmMain::KeySettingsClick() { FPlayerKeys->EditDefault(); }

void TFrmMain::GameKeySettings(int game) {
  const ListedGame* listed = FGameList->Game(game);
  if (listed != nullptr) FPlayerKeys->EditGame(listed->key, listed->title);
}

// --- Program entry -----------------------------------------------------------------------------

int RunProgram(const QString& movie) {
  QApplication::setWindowIcon(ProgramIcon());  // the windows' and the tray's
  FrmMain = new TFrmMain();                    // FormCreate runs here
  if (!movie.isEmpty()) FrmMain->Loose()->PlayAfterStartUp(movie);
  DM = new TDM();
  // The loop shows the splash, and the main window once the splash is on screen: its first
  // showing runs FormShow, which needs DM.
  QMetaObject::invokeMethod(
      FrmMain,
      [] {
        if (FrmShow == nullptr) FrmShow = new TFrmShow();
        ShowThenRun(FrmShow, [] {
          if (FrmMain != nullptr) FrmMain->show();
        });
      },
      Qt::QueuedConnection);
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
