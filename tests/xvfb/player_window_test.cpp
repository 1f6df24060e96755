// The player window on a real window system: a virtual display with a window manager (run by
// run_with_window_manager.sh), the real player, and the pointer and keys driven through the X
// server as a user drives them. A launched game shows on screen in PnlFlash; the right button over
// the game opens the player's menu at the pointer and not Ruffle's; full screen covers the screen
// and Esc docks the player back; going back to the list leaves no movie running. Screenshots are
// kept beside the test for a look.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWebEnginePage>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app_test_support.h"
#include "flash_test_support.h"
#include "platform/shockwave_flash.h"
#include "program_test_support.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_main.h"
#include "xvfb_test_support.h"

using gamebox::FrmPreviewFlash;
using gamebox::TFrmMain;
using gamebox_test::ClickAt;
using gamebox_test::EvaluateScript;
using gamebox_test::GlobalRect;
using gamebox_test::MessageBoxWatcher;
using gamebox_test::Near;
using gamebox_test::Page;
using gamebox_test::PlayerCount;
using gamebox_test::PressKey;
using gamebox_test::ProgramFolder;
using gamebox_test::RecordedPointerEvents;
using gamebox_test::RecordPointerEvents;
using gamebox_test::RuffleMenuHidden;
using gamebox_test::Screenshot;
using gamebox_test::StartedProgram;
using gamebox_test::WaitForScript;

namespace {

constexpr int kTimeoutMs = 30000;
const QColor kRed(220, 30, 30);
const QColor kGreen(30, 200, 60);
const QColor kBlue(40, 60, 220);

void Keep(const QImage& picture, const QString& name) {
  picture.save(QDir(QStringLiteral(GAMEBOX_XVFB_OUTPUT_DIR)).filePath(name + ".png"));
}

// Waits (timeout_ms at most) until the screen shows colour at every point (global coordinates);
// keeps a picture of area under name for a look.
bool WaitForScreen(const QRect& area, const QList<QPoint>& points, const QColor& colour,
                   const QString& name, int timeout_ms = kTimeoutMs) {
  const bool shown = QTest::qWaitFor(
      [&] {
        for (const QPoint& point : points) {
          if (!Near(Screenshot(QRect(point, QSize(1, 1))).pixel(0, 0), colour)) return false;
        }
        return true;
      },
      timeout_ms);
  Keep(Screenshot(area), name);
  return shown;
}

// A busy machine, for as long as this lives: beside the program, two threads that never wait.
class BusyMachine {
 public:
  BusyMachine() {
    for (int i = 0; i < 2; ++i) {
      threads_.emplace_back([this] {
        unsigned long long n = 0;
        while (!stop_.load(std::memory_order_relaxed)) n = n * 6364136223846793005ULL + 1;
        sink_.store(n);
      });
    }
  }
  ~BusyMachine() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }
  BusyMachine(const BusyMachine&) = delete;
  BusyMachine& operator=(const BusyMachine&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::atomic<unsigned long long> sink_{0};
  std::vector<std::thread> threads_;
};

// A movie no player can play: the header of a compressed movie, then bytes that do not unpack.
gamebox::GameRecord DamagedGame(int32_t id, const std::string& title) {
  gamebox::GameRecord game = gamebox_test::MakeGame(id, title);
  jet::Bytes movie = {'C', 'W', 'S', 10, 0x20, 0x4e, 0, 0};
  for (int i = 0; i < 3000; ++i) movie.push_back(static_cast<uint8_t>((i * 7919) % 251));
  game.swf = movie;
  return game;
}

std::unique_ptr<ProgramFolder> Folder() {
  return gamebox_test::StartableFolder(
      {.games = {gamebox_test::MakeGame(1, "红色", QSize(130, 91), kRed),
                 gamebox_test::MakeGame(2, "绿色", QSize(130, 91), kGreen),
                 gamebox_test::MakeGame(3, "蓝色", QSize(130, 91), kBlue),
                 DamagedGame(4, "坏掉的游戏")}});
}

// Whether the screen shows only black inside rect (its frame left out): no text of any page.
bool OnlyBlack(const QRect& rect) {
  const QImage picture = Screenshot(rect.adjusted(4, 4, -4, -4));
  for (int y = 0; y < picture.height(); y += 4) {
    for (int x = 0; x < picture.width(); x += 4) {
      if (!Near(picture.pixel(x, y), Qt::black, 24)) return false;
    }
  }
  return true;
}

}  // namespace

class PlayerWindowTest : public gamebox_test::WebEngineTest {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    QDir().mkpath(QStringLiteral(GAMEBOX_XVFB_OUTPUT_DIR));
    gamebox_test::UseBuiltPlayer();
  }

  void init() {
    folder_ = Folder();
    watcher_ = std::make_unique<MessageBoxWatcher>();
    program_ = std::make_unique<StartedProgram>();
    QVERIFY(QTest::qWaitForWindowExposed(program_->operator->()));
  }

  void cleanup() {
    program_.reset();
    gamebox_test::UseBuiltPlayer();
    QCOMPARE(watcher_->Count(), 0);
    watcher_.reset();
    folder_.reset();
  }

  // A click on the game in the list starts it in PnlFlash; the right button over it opens the
  // player's own menu at the pointer, and the game never sees the press.
  void launchedGameShowsAndRightClickOpensThePlayersMenu() {
    TFrmMain& window = *program_->operator->();
    Launch(window, 1);
    const QRect panel = GlobalRect(window.PnlFlash);
    QVERIFY(WaitForScreen(panel, {panel.center()}, kGreen, QStringLiteral("launched")));
    QCOMPARE(Page(window), QStringLiteral("flash"));
    QCOMPARE(window.StatusPanel0->text(), QStringLiteral("当前游戏：绿色"));
    // The game has the keyboard without a click into it.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() != nullptr &&
                                 FrmPreviewFlash->FFlash->isAncestorOf(QApplication::focusWidget()),
                             kTimeoutMs);

    QWebEnginePage* page = FrmPreviewFlash->FFlash->Page();
    QVERIFY(RecordPointerEvents(page));
    const QPoint at = panel.center() + QPoint(40, 30);
    QVERIFY(ClickAt(at, 3));
    QMenu* menu = FrmPreviewFlash->PopupMenu1;
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() == menu, kTimeoutMs);
    QVERIFY2((menu->geometry().topLeft() - at).manhattanLength() <= 4,
             qPrintable(QStringLiteral("menu at %1,%2, pointer at %3,%4")
                            .arg(menu->x())
                            .arg(menu->y())
                            .arg(at.x())
                            .arg(at.y())));
    // Windowed, the menu offers full screen, the list and About.
    QVERIFY(FrmPreviewFlash->nFull->isVisible());
    QVERIFY(!FrmPreviewFlash->nExitFull->isVisible());
    QVERIFY(FrmPreviewFlash->nBack->isVisible() && FrmPreviewFlash->mAbout->isVisible());
    QCOMPARE(RecordedPointerEvents(page), QVariant(QVariantList()));
    QVERIFY(RuffleMenuHidden(page));
    Keep(Screenshot(QRect(menu->mapToGlobal(QPoint(0, 0)), menu->size())),
         QStringLiteral("player-menu"));

    // Esc closes the menu and leaves the game as it is.
    QVERIFY(PressKey(QStringLiteral("Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() == nullptr, kTimeoutMs);
    QCOMPARE(FrmPreviewFlash->DockedInto(), window.PnlFlash);
    QVERIFY(WaitForScreen(panel, {panel.center()}, kGreen, QStringLiteral("after-menu")));
  }

  // Full screen from the player's menu covers the screen, the game filling its width; Esc docks
  // it back into PnlFlash, where the game starts again.
  // Also on a machine that has other work (as when the user builds something meanwhile): the
  // game must show all the same, however slowly.
  void fullScreenCoversTheScreenAndEscDocksItBack_data() {
    QTest::addColumn<bool>("busy");
    QTest::newRow("idle machine") << false;
    QTest::newRow("busy machine") << true;
  }
  void fullScreenCoversTheScreenAndEscDocksItBack() {
    QFETCH(bool, busy);
    TFrmMain& window = *program_->operator->();
    Launch(window, 0);
    const QRect panel = GlobalRect(window.PnlFlash);
    QVERIFY(WaitForScreen(panel, {panel.center()}, kRed, QStringLiteral("windowed")));
    const std::unique_ptr<BusyMachine> work = busy ? std::make_unique<BusyMachine>() : nullptr;

    ChooseFromPlayersMenu(panel.center(), FrmPreviewFlash->nFull);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    gamebox::TFrmPreviewFlash* player = FrmPreviewFlash;
    QTRY_VERIFY_WITH_TIMEOUT(player->isWindow() && player->isVisible(), kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(player->frameGeometry(), screen, kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(player->FFlash->size(), screen.size(), kTimeoutMs);
    QVERIFY(QTest::qWaitForWindowExposed(player));
    // The movie is as wide as the screen: its colour reaches both edges.
    const int middle = screen.center().y();
    // Slowly on a busy machine (the restarted game loads there at a fraction of the speed), but
    // it shows.
    QVERIFY(WaitForScreen(
        screen,
        {screen.center(), QPoint(screen.left() + 2, middle), QPoint(screen.right() - 2, middle)},
        kRed, QStringLiteral("full-screen"), busy ? 3 * kTimeoutMs : kTimeoutMs));
    QVERIFY(!player->nFull->isVisible() && player->nExitFull->isVisible());

    QVERIFY(PressKey(QStringLiteral("Escape")));
    QTRY_COMPARE_WITH_TIMEOUT(player->DockedInto(), window.PnlFlash, kTimeoutMs);
    QCOMPARE(player->geometry(), window.PnlFlash->contentsRect());
    QVERIFY(player->nFull->isVisible() && !player->nExitFull->isVisible());
    QVERIFY(WaitForScreen(panel, {panel.center()}, kRed, QStringLiteral("docked-again")));
    // The main window is in front again, the game has the keyboard.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() != nullptr &&
                                 player->FFlash->isAncestorOf(QApplication::focusWidget()),
                             kTimeoutMs);
  }

  // Back to the list, from the main window and from the player's menu: the list shows, the player
  // is hidden, and no movie is left on its page; the placeholder reports nothing.
  void backToListLeavesNoMovieRunning_data() {
    QTest::addColumn<bool>("from_player");
    QTest::newRow("返回列表 on the tool bar") << false;
    QTest::newRow("返回游戏列表 in the player's menu") << true;
  }
  void backToListLeavesNoMovieRunning() {
    QFETCH(bool, from_player);
    TFrmMain& window = *program_->operator->();
    Launch(window, 2);
    const QRect panel = GlobalRect(window.PnlFlash);
    QVERIFY(WaitForScreen(panel, {panel.center()}, kBlue, QStringLiteral("before-back")));
    QWebEnginePage* page = FrmPreviewFlash->FFlash->Page();
    QCOMPARE(PlayerCount(page), 1);
    QSignalSpy blocked(FrmPreviewFlash->FFlash, &gamebox::TShockwaveFlash::RequestBlocked);

    if (from_player) {
      ChooseFromPlayersMenu(panel.center(), FrmPreviewFlash->nBack);
    } else {
      QVERIFY(ClickAt(GlobalRect(window.BBtnList).center()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(Page(window), QStringLiteral("pic"), kTimeoutMs);
    QVERIFY(FrmPreviewFlash->isHidden());
    QCOMPARE(FrmPreviewFlash->FFlash->Movie(), gamebox::PlaceholderMovie);
    QVERIFY(WaitForScript(page, QStringLiteral("gamebox.player === null && "
                                               "document.querySelectorAll('ruffle-player')"
                                               ".length === 0")));
    // Nothing failed on the way and nothing was asked for: the placeholder is no file to load.
    QCOMPARE(EvaluateScript(page, QStringLiteral("pageBridge.last")),
             QVariant(QStringLiteral("shown 1")));
    QCOMPARE(blocked.count(), 0);
    const QRect list = GlobalRect(window.ListViewSkin);
    QVERIFY(WaitForScreen(list, {list.bottomRight() - QPoint(8, 8)}, QColor(230, 240, 250),
                          QStringLiteral("back-to-list")));
  }

  // A movie the player cannot play, or whose file went before the player read it: a notice in
  // Chinese names the game and says why, the player shows nothing of Ruffle's own (English)
  // screen, and the next game plays.
  void unplayableMovieIsToldInChinese_data() {
    QTest::addColumn<bool>("vanished");
    QTest::newRow("damaged movie in the catalogue") << false;
    QTest::newRow("movie file gone before the player read it") << true;
  }
  void unplayableMovieIsToldInChinese() {
    QFETCH(bool, vanished);
    TFrmMain& window = *program_->operator->();
    const QRect panel = GlobalRect(window.PnlFlash);
    QString title;
    QString why;
    if (vanished) {
      Launch(window, 1);
      QVERIFY(WaitForScreen(panel, {panel.center()}, kGreen, QStringLiteral("before-vanished")));
      // Started again while its file is there; the file goes before the page reads it.
      FrmPreviewFlash->StartMovie(window.FCurrentSwf);
      QVERIFY(QFile::remove(window.FCurrentSwf));
      title = QStringLiteral("“绿色”");
      why = QStringLiteral("游戏文件无法读取");
    } else {
      Launch(window, 3);
      title = QStringLiteral("“坏掉的游戏”");
      why = QStringLiteral("不是能播放的 Flash 动画");
    }
    QVERIFY(watcher_->WaitForCount(1, kTimeoutMs));
    const QString text = watcher_->Boxes()[0].text;
    QVERIFY2(text.contains(title) && text.contains(why), qPrintable(text));
    QCOMPARE(watcher_->Boxes()[0].icon, QMessageBox::Critical);
    QTest::qWait(500);  // whatever the page would draw is drawn by now
    Keep(Screenshot(panel), vanished ? QStringLiteral("vanished") : QStringLiteral("damaged"));
    QVERIFY(OnlyBlack(panel));
    watcher_->Clear();

    QVERIFY(ClickAt(GlobalRect(window.BBtnList).center()));
    QTRY_COMPARE_WITH_TIMEOUT(Page(window), QStringLiteral("pic"), kTimeoutMs);
    Launch(window, 2);
    QVERIFY(WaitForScreen(panel, {panel.center()}, kBlue, QStringLiteral("after-unplayable")));
  }

  // The player's files hold another Ruffle than the one its page is written for (a partly
  // upgraded installation): the game does not start, and a notice in Chinese says why.
  void otherRuffleIsToldInChinese() {
    program_.reset();
    QTemporaryDir player;
    QVERIFY(gamebox_test::UsePlayerPinnedTo(player.path(), QStringLiteral("0.5.0")));
    program_ = std::make_unique<StartedProgram>();
    TFrmMain& window = *program_->operator->();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Launch(window, 1);
    QVERIFY(watcher_->WaitForCount(1, kTimeoutMs));
    const QString text = watcher_->Boxes()[0].text;
    QVERIFY2(text.contains(QStringLiteral("“绿色”")) && text.contains(QStringLiteral("版本")),
             qPrintable(text));
    QCOMPARE(watcher_->Boxes()[0].icon, QMessageBox::Critical);
    const QRect panel = GlobalRect(window.PnlFlash);
    QTest::qWait(500);  // whatever the page would draw is drawn by now
    Keep(Screenshot(panel), QStringLiteral("other-ruffle"));
    QVERIFY(OnlyBlack(panel));
    watcher_->Clear();
    program_.reset();  // before its player's folder goes
  }

 private:
  // Clicks game k in the list, as the user does, and waits for the player to be on screen.
  void Launch(TFrmMain& window, int k) {
    QVERIFY(gamebox_test::ClickGameInList(window, k, kTimeoutMs));
    QCOMPARE(window.StatusPanel0->text(),
             QStringLiteral("当前游戏：") + gamebox_test::ListCaption(window, k));
  }

  // Opens the player's menu with the right button at at and clicks entry.
  void ChooseFromPlayersMenu(QPoint at, QAction* entry) {
    QVERIFY(ClickAt(at, 3));
    QMenu* menu = FrmPreviewFlash->PopupMenu1;
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() == menu, kTimeoutMs);
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QVERIFY(ClickAt(menu->mapToGlobal(menu->actionGeometry(entry).center())));
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() == nullptr, kTimeoutMs);
  }

  std::unique_ptr<ProgramFolder> folder_;
  std::unique_ptr<MessageBoxWatcher> watcher_;
  std::unique_ptr<StartedProgram> program_;
};

QTEST_MAIN(PlayerWindowTest)
#include "player_window_test.moc"
