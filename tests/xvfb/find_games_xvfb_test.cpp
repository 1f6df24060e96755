// Finding games on a real window system (run by run_with_window_manager.sh): keys typed on the
// sample collection's list narrow it to the snake games and Enter plays the first; favourites
// made with the right button and games played survive a restart and stay with their collection;
// damaged lists of the user's change nothing on screen but the missing marks; a game stored with
// blanks around its title launches from a click. The pointer and keys go through the X server
// (xdotool); screenshots are kept beside the test for a look.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QtTest>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "common/folders.h"
#include "flash_test_support.h"
#include "program_test_support.h"
#include "ui/find_bar.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_main.h"
#include "userdata/user_games.h"
#include "xvfb_test_support.h"

using gamebox::TFrmMain;
using gamebox_test::ClickAt;
using gamebox_test::MessageBoxWatcher;
using gamebox_test::Page;
using gamebox_test::PressKey;
using gamebox_test::ProgramFolder;
using gamebox_test::Screenshot;
using gamebox_test::StartedProgram;

namespace {

constexpr int kTimeoutMs = 30000;

void Keep(const QImage& picture, const QString& name) {
  picture.save(QDir(QStringLiteral(GAMEBOX_XVFB_OUTPUT_DIR)).filePath(name + ".png"));
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Shown(const TFrmMain& window) { return gamebox_test::ShownTitles(window); }

QStringList Captions(const QMenu* menu) {
  QStringList captions;
  for (const QAction* entry : menu->actions()) captions << entry->text();
  return captions;
}

// The middle of the game on row, on the screen.
QPoint ItemCentre(const TFrmMain& window, int row) {
  return window.ListViewSkin->viewport()->mapToGlobal(gamebox_test::ListCell(window, row).center());
}

// A program folder of games with these titles.
std::unique_ptr<ProgramFolder> Folder(const std::vector<std::string>& titles) {
  static int collections = 0;
  std::vector<gamebox::GameRecord> games;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    games.push_back(gamebox_test::MakeGame(static_cast<int32_t>(i + 1), titles[i], QSize(130, 91),
                                           gamebox_test::GameColour(static_cast<int>(i + 1))));
  }
  // A collection of its own: the user's lists of one test's collection are not the next one's.
  const std::string title = gamebox_test::kCatalogTitle + std::to_string(++collections);
  return gamebox_test::StartableFolder({.titles = {title}, .games = games});
}

// A program folder with the sample collection's catalogue; null when the catalogue is missing.
std::unique_ptr<ProgramFolder> SampleFolder() {
  auto folder = gamebox_test::StartableFolder({});
  const QByteArray sample = FileBytes(QStringLiteral(GAMEBOX_SAMPLE_CATALOGUE));
  if (sample.isEmpty()) return nullptr;
  folder->WriteFile("data.xyx", sample.toStdString());
  return folder;
}

// The program started and its window in front with the keyboard.
std::unique_ptr<StartedProgram> Start() {
  auto program = std::make_unique<StartedProgram>();
  TFrmMain& window = *program->get();
  if (!QTest::qWaitForWindowExposed(&window)) return nullptr;
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) return nullptr;
  // The pointer away from the list: no item is drawn as hovered.
  gamebox_test::Xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
  return program;
}

// Waits until the game of that title plays (the page and the status line say so).
bool Launched(const TFrmMain& window, const QString& title) {
  return QTest::qWaitFor(
      [&] {
        return Page(window) == QStringLiteral("flash") &&
               window.StatusPanel0->text() == QStringLiteral("当前游戏：") + title &&
               gamebox::FrmPreviewFlash != nullptr && gamebox::FrmPreviewFlash->isVisible();
      },
      kTimeoutMs);
}

}  // namespace

class FindGamesXvfbTest : public gamebox_test::WebEngineTest {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    if (const QString missing = gamebox_test::MissingDisplay(); !missing.isEmpty()) {
      QSKIP(qPrintable(missing));
    }
    QDir().mkpath(QStringLiteral(GAMEBOX_XVFB_OUTPUT_DIR));
    gamebox_test::UseBuiltPlayer();
  }

  // "tcs" typed on the sample collection's list leaves its three snake games; Enter plays the
  // first.
  void typingOnTheSampleCollection() {
    auto folder = SampleFolder();
    QVERIFY(folder != nullptr);
    MessageBoxWatcher watcher;
    auto program = Start();
    QVERIFY(program != nullptr);
    TFrmMain& window = *program->get();
    QCOMPARE(window.ListViewSkin->count(), 24);
    window.ListViewSkin->setFocus();
    for (const char* key : {"t", "c", "s"}) QVERIFY(PressKey(QString::fromLatin1(key)));
    QTRY_COMPARE_WITH_TIMEOUT(window.FindBar1->Text(), QStringLiteral("tcs"), kTimeoutMs);
    QCOMPARE(Shown(window), (QStringList{"贪吃蛇", "贪吃蛇（极速）", "贪吃蛇（穿墙版）"}));
    QCOMPARE(window.StatusPanel1->text(), QStringLiteral("找到 3 个游戏（共 24 个）"));
    QTest::qWait(300);  // the list's paint
    Keep(Screenshot(window), QStringLiteral("find-bar"));

    QVERIFY(PressKey(QStringLiteral("Return")));
    QVERIFY(Launched(window, QStringLiteral("贪吃蛇")));
    QCOMPARE(Captions(window.nRecent), QStringList{"贪吃蛇"});
    QCOMPARE(watcher.Count(), 0);
  }

  // Right after start-up the keyboard is on the list: Ctrl+F at once and a pinyin query narrow
  // it. Ctrl+F also works with the keyboard in the banner.
  void ctrlFRightAfterStartUp() {
    auto folder = SampleFolder();
    QVERIFY(folder != nullptr);
    MessageBoxWatcher watcher;
    auto program = Start();
    QVERIFY(program != nullptr);
    TFrmMain& window = *program->get();
    // Under a compositor without a seat no window has the keyboard: there the list must be what
    // the window gives it to.
    const auto focused = [&window]() -> QWidget* {
      return gamebox_test::OnWayland() ? window.focusWidget() : QApplication::focusWidget();
    };
    QCOMPARE(focused(), window.ListViewSkin);
    QVERIFY(PressKey(QStringLiteral("ctrl+f")));
    QTRY_VERIFY_WITH_TIMEOUT(window.FindBarOpen(), kTimeoutMs);
    for (const char* key : {"t", "a", "n", "c", "h", "i"}) {
      QVERIFY(PressKey(QString::fromLatin1(key)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(window.FindBar1->Text(), QStringLiteral("tanchi"), kTimeoutMs);
    QCOMPARE(Shown(window), (QStringList{"贪吃蛇", "贪吃蛇（极速）", "贪吃蛇（穿墙版）"}));
    QVERIFY(PressKey(QStringLiteral("Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(!window.FindBarOpen(), kTimeoutMs);
    QCOMPARE(window.ListViewSkin->count(), 24);

    // The banner takes the keyboard when clicked; Ctrl+F still finds.
    window.EmbeddedWB1->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(
        window.EmbeddedWB1->isAncestorOf(focused()) || focused() == window.EmbeddedWB1, kTimeoutMs);
    QVERIFY(PressKey(QStringLiteral("ctrl+f")));
    QTRY_VERIFY_WITH_TIMEOUT(window.FindBarOpen(), kTimeoutMs);
    QCOMPARE(QApplication::focusWidget(), window.FindBar1->FindEdit);
    QCOMPARE(watcher.Count(), 0);
  }

  // A favourite made with the right button and a game played stay after a restart, with their
  // collection: its copy in another folder has them too, and another collection (another
  // catalogue title) with the same games has neither.
  void favouritesAndRecentsStayWithTheirCollection() {
    const std::vector<std::string> titles{"贪吃蛇", "打砖块", "2048"};
    auto folder = Folder(titles);
    const QString copy = folder->Dir() + QStringLiteral("copy/");
    const QString other = folder->Dir() + QStringLiteral("other/");
    for (const QString& place : {copy, other}) {
      QDir().mkpath(place);
      for (const char* file : {"data.xyx", "config.dat", "blk.bmp"}) {
        QVERIFY(QFile::copy(folder->Dir() + QLatin1String(file), place + QLatin1String(file)));
      }
    }
    {
      std::vector<gamebox::GameRecord> games;
      for (std::size_t i = 0; i < titles.size(); ++i) {
        games.push_back(gamebox_test::MakeGame(static_cast<int32_t>(i + 1), titles[i],
                                               QSize(130, 91),
                                               gamebox_test::GameColour(static_cast<int>(i + 1))));
      }
      QFile::remove(other + QStringLiteral("data.xyx"));
      gamebox_test::WriteCatalog((other + QStringLiteral("data.xyx")).toStdString(),
                                 {.titles = {"另一个游戏合集"}, .games = games});
    }
    MessageBoxWatcher watcher;
    {
      auto program = Start();
      QVERIFY(program != nullptr);
      TFrmMain& window = *program->get();
      const QImage plain =
          Screenshot(QRect(ItemCentre(window, 1) - QPoint(70, 60), QSize(140, 100)));
      QVERIFY(ClickAt(ItemCentre(window, 1), 3));
      QMenu* menu = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT(
          (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr, kTimeoutMs);
      QCOMPARE(Captions(menu), (QStringList{"开始游戏", "加入收藏", "清除存档", "按键设置…"}));
      QCOMPARE(Page(window), QStringLiteral("pic"));  // the right button launched nothing
      QTest::qWait(300);                              // the menu's paint
      Keep(Screenshot(QRect(menu->mapToGlobal(QPoint(0, 0)), menu->size())),
           QStringLiteral("game-menu"));
      QVERIFY(ClickAt(menu->mapToGlobal(menu->actionGeometry(menu->actions().at(1)).center())));
      QTRY_VERIFY_WITH_TIMEOUT(window.IsFavourite(1), kTimeoutMs);
      QTest::qWait(300);
      const QImage marked =
          Screenshot(QRect(ItemCentre(window, 1) - QPoint(70, 60), QSize(140, 100)));
      Keep(marked, QStringLiteral("favourite-mark"));
      QVERIFY(marked != plain);

      QVERIFY(ClickAt(ItemCentre(window, 2)));
      QVERIFY(Launched(window, QStringLiteral("2048")));
    }
    const auto lists_of = [&](const QString& collection) {
      gamebox::OverrideAppDir(collection);
      auto program = Start();
      QStringList lists;
      if (program != nullptr) {
        lists << Captions((*program)->nFavourites) << QStringLiteral("|")
              << Captions((*program)->nRecent);
      }
      return lists;
    };
    QCOMPARE(lists_of(folder->Dir()), (QStringList{"打砖块", "|", "2048"}));
    // A copy of the collection elsewhere is the same collection (its title and movies name it).
    QCOMPARE(lists_of(other), QStringList{"|"});
    QCOMPARE(lists_of(copy), (QStringList{"打砖块", "|", "2048"}));
    QCOMPARE(lists_of(folder->Dir()), (QStringList{"打砖块", "|", "2048"}));
    QCOMPARE(watcher.Count(), 0);
  }

  // Damaged lists: set aside, which a box says; the window looks as with no lists at all but for
  // the favourite's mark, and a launch works and writes a good list again.
  void damagedListsChangeNothingButTheMarks() {
    // Movies of their own, so that no list of the tests before belongs to this collection.
    std::vector<gamebox::GameRecord> games;
    for (const auto& [id, title] : {std::pair{101, "贪吃蛇"}, {102, "打砖块"}, {103, "2048"}}) {
      games.push_back(
          gamebox_test::MakeGame(id, title, QSize(130, 91), gamebox_test::GameColour(id)));
    }
    auto folder = gamebox_test::StartableFolder({.games = games});
    MessageBoxWatcher watcher;
    QImage fresh;
    QString favourites_file;
    QString recent_file;
    {
      auto program = Start();
      QVERIFY(program != nullptr);
      TFrmMain& window = *program->get();
      QTest::qWait(300);
      fresh = Screenshot(window);
      window.SetFavourite(0, true);
      window.PlayGame(window.Games().at(1).id);
      favourites_file = window.UserGameLists()->FavouritesFile();
      recent_file = window.UserGameLists()->RecentFile();
    }
    for (const QString& file : {favourites_file, recent_file}) {
      QFile damaged(file);
      QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
      damaged.write("{\"collection\": \"x\", \"games\": [\"贪吃");
    }
    auto program = Start();
    QVERIFY(program != nullptr);
    TFrmMain& window = *program->get();
    QVERIFY(watcher.WaitForCount(1));
    QTRY_VERIFY_WITH_TIMEOUT(
        watcher.AllText().contains(QStringLiteral("最近玩过的游戏的文件无法使用")), kTimeoutMs);
    QVERIFY2(watcher.AllText().contains(QStringLiteral("收藏的游戏的文件无法使用")),
             qPrintable(watcher.AllText()));
    const int told = watcher.Count();
    QTest::qWait(300);
    const QImage after = Screenshot(window);
    Keep(after, QStringLiteral("damaged-lists"));
    QCOMPARE(after, fresh);
    QVERIFY(!window.IsFavourite(0));
    QVERIFY(!window.nRecent->menuAction()->isEnabled());
    QVERIFY(ClickAt(ItemCentre(window, 2)));
    QVERIFY(Launched(window, QStringLiteral("2048")));
    QVERIFY(FileBytes(recent_file).contains("2048"));
    QCOMPARE(watcher.Count(), told);
  }

  // A game stored as " 贪吃蛇 " is listed as "贪吃蛇" and a click on it plays it.
  void storedTitleWithBlanksLaunchesFromAClick() {
    auto folder = Folder({"打砖块", " \t贪吃蛇 \r\n"});
    MessageBoxWatcher watcher;
    auto program = Start();
    QVERIFY(program != nullptr);
    TFrmMain& window = *program->get();
    QCOMPARE(gamebox_test::ListCaption(window, 1), QStringLiteral("贪吃蛇"));
    QVERIFY(ClickAt(ItemCentre(window, 1)));
    QVERIFY(Launched(window, QStringLiteral("贪吃蛇")));
    QCOMPARE(watcher.Count(), 0);
  }
};

QTEST_MAIN(FindGamesXvfbTest)
#include "find_games_xvfb_test.moc"
