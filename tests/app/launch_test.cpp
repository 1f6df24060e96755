// Launching a game, offscreen: the lookup by title, the side panel and status text, the movie
// file in the private temp folder (its name, its deletion, the names and links that must not be
// written through), the two recommendations, the list's selection, and the player window's modes
// as the main window and the player's menu switch them. Every catalogue is a real one, written by
// the project's writer; the player is the real one, on the build's player files.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "common/folders.h"
#include "common/program_info.h"
#include "data/unit_dm.h"
#include "flash_test_support.h"
#include "platform/shockwave_flash.h"
#include "program_test_support.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_main.h"

using gamebox::DM;
using gamebox::FrmPreviewFlash;
using gamebox::TFrmMain;
using gamebox::TShockwaveFlash;
using gamebox_test::EvaluateScript;
using gamebox_test::GameColour;
using gamebox_test::MakeGame;
using gamebox_test::MakeGames;
using gamebox_test::MessageBoxWatcher;
using gamebox_test::Near;
using gamebox_test::Page;
using gamebox_test::PlayerCount;
using gamebox_test::ProgramFolder;
using gamebox_test::StartedProgram;

namespace {

const QString kMoreGames = QStringLiteral("更多游戏请访问：") + gamebox::SiteUrl;

// A program folder of its own, with its own temp folder, for the given games.
std::unique_ptr<ProgramFolder> Folder(std::vector<gamebox::GameRecord> games) {
  return gamebox_test::StartableFolder({.games = std::move(games)},
                                       gamebox_test::TempFolder::kPrivate, Qt::white);
}

// Chooses the game menu's entry k, as the user does.
void ChooseFromMenu(const TFrmMain& window, int k) { window.GameMenuEntries().at(k)->trigger(); }

// Names of the files in folder.
QStringList Files(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                QDir::System);
}

// The plain files in folder: what a movie written in the wrong place would leave. Folders and
// hidden files are left out, since the web engine makes both in the system temp folder whenever
// it likes (its runtime folder, its shared memory).
QStringList OurFiles(const QString& folder) { return QDir(folder).entryList(QDir::Files); }

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Bytes(const jet::Bytes& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
}

// Counts the player window's showings: every launch shows it once.
class LaunchCounter : public QObject {
 public:
  LaunchCounter() { qApp->installEventFilter(this); }
  ~LaunchCounter() override { qApp->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched == FrmPreviewFlash) ++count;
    return false;
  }
};

// The recommendations' captions, first and second.
QStringList Recommended(const TFrmMain& window) {
  return {window.PnlImg1->text(), window.PnlImg2->text()};
}

// What a launch that did nothing leaves as it was.
struct Snapshot {
  QString memo, status, page, current, temp;
  explicit Snapshot(const TFrmMain& window)
      : memo(window.MemoText->toPlainText()),
        status(window.StatusPanel0->text()),
        page(Page(window)),
        current(window.FCurrentSwf),
        temp(window.FTempSwf) {}
  bool operator==(const Snapshot&) const = default;
};

}  // namespace

class LaunchTest : public gamebox_test::WebEngineTest {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(home_.isValid()); }
  void init() { gamebox_test::UseBuiltPlayer(); }

  void lookup_data();
  void lookup();
  void unlistedGameChangesNothing();
  void memoAndStatus_data();
  void memoAndStatus();
  void movieFileNaming_data();
  void movieFileNaming();
  void movieFileDeletedAtNextLaunchAndAtExit();
  void unsafeMovieNames_data();
  void unsafeMovieNames();
  void linkAtTheMovieIsNotFollowed_data();
  void linkAtTheMovieIsNotFollowed();
  void recommendationsLeaveOutTheSelectedGame();
  void recommendationsWithoutSelection();
  void recommendationsWithFewGames_data();
  void recommendationsWithFewGames();
  void recommendationClicks_data();
  void recommendationClicks();
  void listSelectionLaunches();
  void commandsBeforeAnyLaunchDoNothing();
  void fullScreenAndBack();
  void backToListFromFullScreen();
  void missingPlayerIsAClearErrorAndTheProgramGoesOn();
  void firstGameWhileThePlayerIsPrepared_data();
  void firstGameWhileThePlayerIsPrepared();
};

// --- Lookup ------------------------------------------------------------------------------------

void LaunchTest::lookup_data() {
  QTest::addColumn<QString>("title");
  QTest::addColumn<int>("entry");  // the game-menu entry chosen
  QTest::addColumn<QString>("memo");
  QTest::newRow("apostrophe") << "O'Brien 的游戏" << 0 << "第一个";
  QTest::newRow("doubled apostrophes") << "it''s" << 1 << "第二个";
  QTest::newRow("statement text in the title") << "x' or title <> 'x" << 2 << "第三个";
  // Two rows with one title: each entry launches its own row.
  QTest::newRow("duplicate title, first entry") << "同名" << 3 << "同名之一";
  QTest::newRow("duplicate title, second entry") << "同名" << 4 << "同名之二";
}

void LaunchTest::lookup() {
  QFETCH(QString, title);
  QFETCH(int, entry);
  QFETCH(QString, memo);
  std::vector<gamebox::GameRecord> games;
  const char* kTitles[] = {"O'Brien 的游戏", "it''s", "x' or title <> 'x", "同名", "同名"};
  const char* kMemos[] = {"第一个", "第二个", "第三个", "同名之一", "同名之二"};
  for (int i = 0; i < 5; ++i) {
    gamebox::GameRecord game = MakeGame(i + 1, kTitles[i], QSize(130, 91), GameColour(i + 1));
    game.memo = kMemos[i];
    games.push_back(game);
  }
  const auto folder = Folder(games);
  MessageBoxWatcher watcher;
  StartedProgram program;

  ChooseFromMenu(*program.operator->(), entry);
  QCOMPARE(program->MemoText->toPlainText(), memo + u'\n' + kMoreGames);
  QCOMPARE(program->StatusPanel0->text(), QStringLiteral("当前游戏：") + title);
  // The game is found by its id, a bound value; the query is closed after.
  QCOMPARE(QString::fromStdString(DM->ADOQuery1.sql()),
           QStringLiteral("select * from data where id = ?"));
  QVERIFY(!DM->ADOQuery1.active());
  QCOMPARE(FileBytes(program->FCurrentSwf), Bytes(*games[static_cast<std::size_t>(entry)].swf));
  QCOMPARE(watcher.Count(), 0);
}

void LaunchTest::unlistedGameChangesNothing() {
  const auto folder = Folder(MakeGames(3));
  MessageBoxWatcher watcher;
  StartedProgram program;
  // Before any launch, and with a game running.
  for (int round = 0; round < 2; ++round) {
    const Snapshot before(*program.operator->());
    const QStringList temp_files = Files(gamebox::GetTempDir());
    QVERIFY(!program->PlayGame(99));
    QVERIFY(Snapshot(*program.operator->()) == before);
    QCOMPARE(Files(gamebox::GetTempDir()), temp_files);
    QCOMPARE(FrmPreviewFlash != nullptr, round == 1);
    ChooseFromMenu(*program.operator->(), 0);
  }
  QCOMPARE(watcher.Count(), 0);
}

// --- Side panel --------------------------------------------------------------------------------

void LaunchTest::memoAndStatus_data() {
  QTest::addColumn<std::optional<std::string>>("memo");
  QTest::addColumn<QString>("title");  // as stored
  QTest::addColumn<QString>("shown_memo");
  QTest::addColumn<QString>("status");
  QTest::newRow("plain") << std::optional<std::string>("用方向键移动") << "跑酷"
                         << "用方向键移动"
                         << "当前游戏：跑酷";
  QTest::newRow("blanks and control characters trimmed")
      << std::optional<std::string>(" \t\r\n 空格包围 \x01\x1f ") << "跑酷"
      << "空格包围"
      << "当前游戏：跑酷";
  QTest::newRow("line breaks of every kind")
      << std::optional<std::string>("第一行\r\n第二行\n第三行\r第四行") << "跑酷"
      << "第一行\n第二行\n第三行\n第四行"
      << "当前游戏：跑酷";
  QTest::newRow("no instructions") << std::optional<std::string>() << "跑酷"
                                   << ""
                                   << "当前游戏：跑酷";
  // Shown as the text it is, not as markup.
  QTest::newRow("markup in the title") << std::optional<std::string>("说明") << "<b>粗</b>"
                                       << "说明"
                                       << "当前游戏：<b>粗</b>";
}

void LaunchTest::memoAndStatus() {
  QFETCH(std::optional<std::string>, memo);
  QFETCH(QString, title);
  QFETCH(QString, shown_memo);
  QFETCH(QString, status);
  gamebox::GameRecord game = MakeGame(1, title.toStdString());
  game.memo = memo;
  const auto folder = Folder({game, MakeGame(2, "另一个")});
  MessageBoxWatcher watcher;
  StartedProgram program;
  QCOMPARE(program->StatusPanel0->text(), QStringLiteral("就绪"));
  QVERIFY(program->PlayGame(1));
  QCOMPARE(program->MemoText->toPlainText(), shown_memo + u'\n' + kMoreGames);
  QCOMPARE(program->StatusPanel0->text(), status);
  QCOMPARE(program->StatusPanel0->textFormat(), Qt::PlainText);
  QCOMPARE(Page(*program.operator->()), QStringLiteral("flash"));
  // A second launch replaces the memo, it does not add to it.
  QVERIFY(program->PlayGame(2));
  QCOMPARE(program->MemoText->toPlainText(), QStringLiteral("另一个 的玩法说明\n") + kMoreGames);
  QCOMPARE(watcher.Count(), 0);
}

// --- The movie file ----------------------------------------------------------------------------

void LaunchTest::movieFileNaming_data() {
  QTest::addColumn<QString>("swfname");
  QTest::addColumn<QString>("file");
  QTest::newRow("plain") << "game.swf"
                         << "game.swf";
  QTest::newRow("folder, backslash") << "folder\\name.swf"
                                     << "name.swf";
  QTest::newRow("folders, backslashes") << "d:\\games\\flash\\name.swf"
                                        << "name.swf";
  QTest::newRow("slash") << "a/b.swf"
                         << "b.swf";
  QTest::newRow("drive and colon") << "c:name.swf"
                                   << "name.swf";
  QTest::newRow("trimmed") << "  \tfolder\\spaced.swf \r\n"
                           << "spaced.swf";
  QTest::newRow("blanks inside kept") << "my game.swf"
                                      << "my game.swf";
  QTest::newRow("dots inside kept") << "..game..swf"
                                    << "..game..swf";
}

void LaunchTest::movieFileNaming() {
  QFETCH(QString, swfname);
  QFETCH(QString, file);
  gamebox::GameRecord game = MakeGame(1, "命名");
  game.swfname = swfname.toStdString();
  const auto folder = Folder({game});
  MessageBoxWatcher watcher;
  StartedProgram program;
  ChooseFromMenu(*program.operator->(), 0);
  const QString temp = gamebox::GetTempDir();
  QCOMPARE(program->FCurrentSwf, temp + file);
  QCOMPARE(program->FTempSwf, program->FCurrentSwf);
  QCOMPARE(FrmPreviewFlash->FSwfFile, program->FCurrentSwf);
  QCOMPARE(Files(temp), QStringList{file});
  QCOMPARE(FileBytes(temp + file), Bytes(*game.swf));
  // Only its user may read it.
  struct stat info {};
  QCOMPARE(::stat(QFile::encodeName(temp + file).constData(), &info), 0);
  QCOMPARE(info.st_mode & 07777, 0600u);
  QCOMPARE(watcher.Count(), 0);
}

void LaunchTest::movieFileDeletedAtNextLaunchAndAtExit() {
  const auto folder = Folder(MakeGames(3));
  MessageBoxWatcher watcher;
  StartedProgram program;
  const QString temp = gamebox::GetTempDir();
  ChooseFromMenu(*program.operator->(), 0);
  QCOMPARE(Files(temp), QStringList{QStringLiteral("game1.swf")});
  ChooseFromMenu(*program.operator->(), 1);
  QCOMPARE(Files(temp), QStringList{QStringLiteral("game2.swf")});
  // The same game again: its file is written anew.
  ChooseFromMenu(*program.operator->(), 1);
  QCOMPARE(Files(temp), QStringList{QStringLiteral("game2.swf")});
  program.Destroy();
  QCOMPARE(Files(temp), QStringList());
  QCOMPARE(watcher.Count(), 0);
}

void LaunchTest::unsafeMovieNames_data() {
  QTest::addColumn<std::optional<std::string>>("swfname");
  QTest::newRow("empty") << std::optional<std::string>("");
  QTest::newRow("blanks only") << std::optional<std::string>("  ");
  QTest::newRow("folder only") << std::optional<std::string>("games\\");
  QTest::newRow("dot") << std::optional<std::string>(".");
  QTest::newRow("dot dot") << std::optional<std::string>("..");
  QTest::newRow("folder and dot dot") << std::optional<std::string>("sub\\..");
  QTest::newRow("slash dot dot") << std::optional<std::string>("a/..");
  QTest::newRow("colon dot dot") << std::optional<std::string>("c:..");
  QTest::newRow("no name at all") << std::optional<std::string>();
}

// The movie goes into the temp folder under a name of its own, or nowhere: the game is not
// launched, the game that runs stays as it is, and one error box names the game.
void LaunchTest::unsafeMovieNames() {
  QFETCH(std::optional<std::string>, swfname);
  gamebox::GameRecord bad = MakeGame(2, "坏名字的游戏");
  bad.swfname = swfname;
  const auto folder = Folder({MakeGame(1, "好游戏"), bad});
  const QString tmp = QString::fromStdString((folder->path() / "tmp").string());
  MessageBoxWatcher watcher;
  StartedProgram program;
  ChooseFromMenu(*program.operator->(), 0);
  const QString temp = gamebox::GetTempDir();
  const QStringList tmp_files = OurFiles(tmp);
  const QStringList program_files = OurFiles(folder->Dir());
  const Snapshot before(*program.operator->());
  QCOMPARE(watcher.Count(), 0);

  ChooseFromMenu(*program.operator->(), 1);
  QVERIFY(watcher.WaitForCount(1));
  QCOMPARE(watcher.Count(), 1);
  QVERIFY2(watcher.Boxes()[0].text.contains(QStringLiteral("\"坏名字的游戏\"")),
           qPrintable(watcher.Boxes()[0].text));
  QCOMPARE(watcher.Boxes()[0].icon, QMessageBox::Critical);
  QVERIFY(Snapshot(*program.operator->()) == before);
  QCOMPARE(Files(temp), QStringList{QStringLiteral("game1.swf")});
  QCOMPARE(OurFiles(tmp), tmp_files);
  QCOMPARE(OurFiles(folder->Dir()), program_files);
  QCOMPARE(FrmPreviewFlash->FFlash->Movie(), temp + QStringLiteral("game1.swf"));
}

void LaunchTest::linkAtTheMovieIsNotFollowed_data() {
  QTest::addColumn<bool>("target_exists");
  QTest::newRow("link to a file of the user") << true;
  QTest::newRow("link to nothing yet") << false;
}

// The temp folder is ours, but a link in it must still never carry the movie elsewhere: the link
// is replaced by the movie file.
void LaunchTest::linkAtTheMovieIsNotFollowed() {
  QFETCH(bool, target_exists);
  const gamebox::GameRecord game = MakeGame(1, "链接");
  const auto folder = Folder({game});
  const QString target = folder->Dir() + QStringLiteral("precious.txt");
  if (target_exists) folder->WriteFile("precious.txt", "keep me");
  MessageBoxWatcher watcher;
  StartedProgram program;
  const QString movie = gamebox::GetTempDir() + QStringLiteral("game1.swf");
  QVERIFY(QFile::link(target, movie));

  ChooseFromMenu(*program.operator->(), 0);
  QCOMPARE(program->FCurrentSwf, movie);
  QCOMPARE(QFileInfo::exists(target), target_exists);
  if (target_exists) QCOMPARE(FileBytes(target), QByteArray("keep me"));
  struct stat info {};
  QCOMPARE(::lstat(QFile::encodeName(movie).constData(), &info), 0);
  QVERIFY(S_ISREG(info.st_mode));
  QCOMPARE(FileBytes(movie), Bytes(*game.swf));
  QCOMPARE(watcher.Count(), 0);
}

// --- Recommendations ---------------------------------------------------------------------------

void LaunchTest::recommendationsLeaveOutTheSelectedGame() {
  const auto folder = Folder(MakeGames(3));
  MessageBoxWatcher watcher;
  StartedProgram program;
  const QStringList titles{"游戏 01", "游戏 02", "游戏 03"};
  // Selected in the list, which launches it; the game menu then launches the others while it
  // stays selected.
  program->ListViewSkin->setCurrentRow(0);
  QCOMPARE(program->StatusPanel0->text(), QStringLiteral("当前游戏：游戏 01"));
  std::set<QStringList> seen;
  for (int launch = 0; launch < 60; ++launch) {
    ChooseFromMenu(*program.operator->(), 1 + launch % 2);
    const QStringList shown = Recommended(*program.operator->());
    QVERIFY2(shown == QStringList({titles[1], titles[2]}) ||
                 shown == QStringList({titles[2], titles[1]}),
             qPrintable(shown.join(u',')));
    seen.insert(shown);
    // Each picture is its game's thumbnail, stretched over the picture box.
    for (const auto& [picture, caption] :
         {std::pair{program->ImgRan1, program->PnlImg1}, {program->ImgRan2, program->PnlImg2}}) {
      const QImage shown_picture = picture->grab().toImage();
      QCOMPARE(picture->size(), QSize(145, 90));
      const int game = static_cast<int>(titles.indexOf(caption->text())) + 1;
      for (const QPoint at : {QPoint(3, 3), QPoint(72, 45), QPoint(141, 86)}) {
        QVERIFY2(Near(shown_picture.pixel(at), GameColour(game), 16),
                 qPrintable(QColor(shown_picture.pixel(at)).name()));
      }
    }
  }
  // Drawn at random: both orders come up.
  QCOMPARE(seen.size(), 2u);
  QCOMPARE(watcher.Count(), 0);
}

void LaunchTest::recommendationsWithoutSelection() {
  const auto folder = Folder(MakeGames(4));
  MessageBoxWatcher watcher;
  StartedProgram program;
  QVERIFY(!program->ListViewSkin->selectionModel()->hasSelection());
  std::set<QString> recommended;
  for (int launch = 0; launch < 80; ++launch) {
    ChooseFromMenu(*program.operator->(), launch % 4);
    const QStringList shown = Recommended(*program.operator->());
    QVERIFY(!shown[0].isEmpty() && !shown[1].isEmpty());
    QVERIFY2(shown[0] != shown[1], qPrintable(shown[0]));
    recommended.insert(shown.begin(), shown.end());
  }
  // Any game may come up, the launched one included, since none is selected.
  QCOMPARE(recommended.size(), 4u);
  QCOMPARE(watcher.Count(), 0);
}

void LaunchTest::recommendationsWithFewGames_data() {
  QTest::addColumn<int>("games");
  QTest::addColumn<int>("selected");  // -1: none
  QTest::addColumn<QStringList>("expected");
  // With too few games only what the rule allows is filled, first place first.
  QTest::newRow("two, none selected") << 2 << -1 << QStringList{"游戏 01", "游戏 02"};
  QTest::newRow("two, one selected") << 2 << 0 << QStringList{"游戏 02", ""};
  QTest::newRow("two, the other selected") << 2 << 1 << QStringList{"游戏 01", ""};
  QTest::newRow("one, none selected") << 1 << -1 << QStringList{"游戏 01", ""};
  QTest::newRow("one, selected") << 1 << 0 << QStringList{"", ""};
}

void LaunchTest::recommendationsWithFewGames() {
  QFETCH(int, games);
  QFETCH(int, selected);
  QFETCH(QStringList, expected);
  const auto folder = Folder(MakeGames(games));
  MessageBoxWatcher watcher;
  StartedProgram program;
  if (selected >= 0) program->ListViewSkin->setCurrentRow(selected);
  for (int launch = 0; launch < 10; ++launch) {
    // The launch completes: the page, the player and a closed query.
    ChooseFromMenu(*program.operator->(), launch % games);
    QCOMPARE(Page(*program.operator->()), QStringLiteral("flash"));
    QVERIFY(FrmPreviewFlash != nullptr && FrmPreviewFlash->isVisible());
    QVERIFY(!DM->ADOQuery1.active());
    QStringList shown = Recommended(*program.operator->());
    if (selected < 0 && games == 2) {
      shown.sort();
      QVERIFY(program->PnlImg1->text() != program->PnlImg2->text());
    }
    QCOMPARE(shown, expected);
    // An empty place shows no picture either.
    QCOMPARE(program->ImgRan1->pixmap().isNull(), expected[0].isEmpty());
    QCOMPARE(program->ImgRan2->pixmap().isNull(), expected[1].isEmpty());
  }
  QCOMPARE(watcher.Count(), 0);
}

void LaunchTest::recommendationClicks_data() {
  QTest::addColumn<QString>("clicked");
  QTest::addColumn<QString>("caption");
  QTest::newRow("first picture") << "ImgRan1"
                                 << "PnlImg1";
  QTest::newRow("first caption") << "PnlImg1"
                                 << "PnlImg1";
  QTest::newRow("second picture") << "ImgRan2"
                                  << "PnlImg2";
  QTest::newRow("second caption") << "PnlImg2"
                                  << "PnlImg2";
}

void LaunchTest::recommendationClicks() {
  QFETCH(QString, clicked);
  QFETCH(QString, caption);
  const auto folder = Folder(MakeGames(5));
  MessageBoxWatcher watcher;
  StartedProgram program;
  ChooseFromMenu(*program.operator->(), 0);
  const QString game = program->findChild<QLabel*>(caption)->text();
  QVERIFY(!game.isEmpty());
  QTest::mouseClick(program->findChild<QWidget*>(clicked), Qt::LeftButton);
  QCOMPARE(program->StatusPanel0->text(), QStringLiteral("当前游戏：") + game);
  QCOMPARE(watcher.Count(), 0);
}

// --- The list's selection ----------------------------------------------------------------------

void LaunchTest::listSelectionLaunches() {
  const auto folder = Folder(MakeGames(4));
  MessageBoxWatcher watcher;
  StartedProgram program;
  gamebox::SkinListView* list = program->ListViewSkin;
  LaunchCounter launches;
  const auto centre = [&program](int row) {
    return gamebox_test::ListCell(*program.operator->(), row).center();
  };

  // A click selects the item and launches it once.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(1));
  QCOMPARE(launches.count, 1);
  QCOMPARE(program->StatusPanel0->text(), QStringLiteral("当前游戏：游戏 02"));
  QCOMPARE(Page(*program.operator->()), QStringLiteral("flash"));

  // Back at the list, the item that is still selected launches nothing when clicked again...
  program->BBtnListClick();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(1));
  QCOMPARE(launches.count, 1);
  QCOMPARE(Page(*program.operator->()), QStringLiteral("pic"));
  // ...but the game menu launches it.
  ChooseFromMenu(*program.operator->(), 1);
  QCOMPARE(launches.count, 2);

  // Another item: only the new one starts, once.
  program->BBtnListClick();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(3));
  QCOMPARE(launches.count, 3);
  QCOMPARE(program->StatusPanel0->text(), QStringLiteral("当前游戏：游戏 04"));

  // The arrow keys move the selection, which launches the newly selected game.
  program->BBtnListClick();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Left);
  QCOMPARE(launches.count, 4);
  QCOMPARE(program->StatusPanel0->text(), QStringLiteral("当前游戏：游戏 03"));

  // A selection moved in one step (the list reports the old item after the new one is selected)
  // still starts only the new game.
  program->BBtnListClick();
  list->setCurrentRow(0);
  QCOMPARE(launches.count, 5);
  QCOMPARE(program->StatusPanel0->text(), QStringLiteral("当前游戏：游戏 01"));

  // A click beside the items only takes the selection away.
  program->BBtnListClick();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    QPoint(list->viewport()->width() - 5, list->viewport()->height() - 5));
  QVERIFY(!list->selectionModel()->hasSelection());
  QCOMPARE(launches.count, 5);
  QCOMPARE(Page(*program.operator->()), QStringLiteral("pic"));
  QCOMPARE(watcher.Count(), 0);
}

// --- Player window -----------------------------------------------------------------------------

void LaunchTest::commandsBeforeAnyLaunchDoNothing() {
  const auto folder = Folder(MakeGames(3));
  MessageBoxWatcher watcher;
  StartedProgram program;
  const Snapshot before(*program.operator->());
  program->BBtnList->click();
  program->BBtnFull->click();
  program->N8->trigger();
  program->N20->trigger();
  QTest::keyClick(program.operator->(), Qt::Key_Escape);
  QVERIFY(FrmPreviewFlash == nullptr);
  QVERIFY(Snapshot(*program.operator->()) == before);
  QCOMPARE(Page(*program.operator->()), QStringLiteral("pic"));
  QCOMPARE(Files(gamebox::GetTempDir()), QStringList());
  QCOMPARE(watcher.Count(), 0);
}

// Each switch unloads the movie and starts it again from its file; the menu offers the other mode.
void LaunchTest::fullScreenAndBack() {
  const auto folder = Folder(MakeGames(3));
  MessageBoxWatcher watcher;
  StartedProgram program;
  ChooseFromMenu(*program.operator->(), 0);
  gamebox::TFrmPreviewFlash* player = FrmPreviewFlash;
  TShockwaveFlash* flash = player->FFlash;
  const QString movie = program->FCurrentSwf;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QSignalSpy shown(flash, &TShockwaveFlash::MovieShown);
  QVERIFY(shown.wait(30000));

  const auto windowed = [&] {
    QCOMPARE(player->DockedInto(), program->PnlFlash);
    QCOMPARE(player->geometry(), program->PnlFlash->contentsRect());
    QCOMPARE(flash->geometry(), QRect(QPoint(0, 0), player->PnlFlash->size()));
    QVERIFY(player->nFull->isVisible() && !player->nExitFull->isVisible());
    QVERIFY(player->isVisible());
  };
  const auto full_screen = [&] {
    QVERIFY(player->isWindow());
    QVERIFY(player->windowFlags() & Qt::FramelessWindowHint);
    QTRY_COMPARE(player->geometry(), screen);
    QTRY_COMPARE(flash->size(), screen.size());
    QVERIFY(!player->nFull->isVisible() && player->nExitFull->isVisible());
    QVERIFY(player->isVisible());
  };
  // The movie was unloaded and loaded again: it shows its first frame anew.
  const auto restarted = [&] {
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 30000);
    QCOMPARE(shown.last().first().toString(), movie);
    QCOMPARE(flash->Movie(), movie);
  };
  windowed();

  // Esc in windowed mode does nothing.
  QTest::keyClick(flash, Qt::Key_Escape);
  windowed();

  // The player's menu, then Esc.
  shown.clear();
  player->nFull->trigger();
  full_screen();
  restarted();
  shown.clear();
  QTest::keyClick(player, Qt::Key_Escape);
  windowed();
  restarted();

  // The main window's command, then the player's menu.
  shown.clear();
  program->BBtnFull->click();
  full_screen();
  restarted();
  shown.clear();
  player->nExitFull->trigger();
  windowed();
  restarted();

  // One window and one control throughout.
  QCOMPARE(FrmPreviewFlash, player);
  QCOMPARE(player->FFlash, flash);
  QCOMPARE(watcher.Count(), 0);
}

// Going back to the list from full screen stops the game; the commands that would start it
// unseen do nothing; the next launch shows it windowed, with the menu offering full screen.
void LaunchTest::backToListFromFullScreen() {
  const auto folder = Folder(MakeGames(3));
  MessageBoxWatcher watcher;
  StartedProgram program;
  ChooseFromMenu(*program.operator->(), 0);
  gamebox::TFrmPreviewFlash* player = FrmPreviewFlash;
  player->nFull->trigger();
  QVERIFY(player->isWindow());

  player->nBack->trigger();
  QCOMPARE(player->FFlash->Movie(), gamebox::PlaceholderMovie);
  QCOMPARE(Page(*program.operator->()), QStringLiteral("pic"));
  QVERIFY(player->isHidden());

  program->BBtnFull->click();
  QTest::keyClick(program.operator->(), Qt::Key_Escape);
  QVERIFY(player->isHidden());
  QCOMPARE(player->FFlash->Movie(), gamebox::PlaceholderMovie);
  QCOMPARE(Page(*program.operator->()), QStringLiteral("pic"));

  ChooseFromMenu(*program.operator->(), 1);
  QCOMPARE(player->DockedInto(), program->PnlFlash);
  QVERIFY(player->isVisible());
  QVERIFY(player->nFull->isVisible() && !player->nExitFull->isVisible());
  QCOMPARE(player->FFlash->Movie(), program->FCurrentSwf);

  // The main window's back-to-list command, windowed.
  program->BBtnList->click();
  QCOMPARE(player->FFlash->Movie(), gamebox::PlaceholderMovie);
  QCOMPARE(Page(*program.operator->()), QStringLiteral("pic"));
  QVERIFY(player->isHidden());
  QCOMPARE(watcher.Count(), 0);
}

void LaunchTest::missingPlayerIsAClearErrorAndTheProgramGoesOn() {
  const auto folder = Folder(MakeGames(3));
  QTemporaryDir empty;
  TShockwaveFlash::OverridePlayerDir(empty.path());
  MessageBoxWatcher watcher;
  StartedProgram program;
  ChooseFromMenu(*program.operator->(), 0);
  QVERIFY(watcher.WaitForCount(1));
  QVERIFY2(watcher.Boxes()[0].text.startsWith(QStringLiteral("The game player is missing: ")),
           qPrintable(watcher.Boxes()[0].text));
  // The rest of the launch is done, and the program goes on.
  QCOMPARE(Page(*program.operator->()), QStringLiteral("flash"));
  QVERIFY(!program->PnlImg1->text().isEmpty());
  QVERIFY(!DM->ADOQuery1.active());

  // With the player back, the next launch plays.
  gamebox_test::UseBuiltPlayer();
  ChooseFromMenu(*program.operator->(), 1);
  QSignalSpy shown(FrmPreviewFlash->FFlash, &TShockwaveFlash::MovieShown);
  QVERIFY(shown.wait(30000));
  QCOMPARE(watcher.Count(), 1);
}

// The program readies its player while the user looks at the list; the first game, clicked at
// any moment of that, plays in the player it prepared.
void LaunchTest::firstGameWhileThePlayerIsPrepared_data() {
  QTest::addColumn<QString>("click");
  QTest::newRow("as the list shows") << QStringLiteral("at once");
  QTest::newRow("while the page loads") << QStringLiteral("page");
  QTest::newRow("once the player is ready") << QStringLiteral("ready");
}
void LaunchTest::firstGameWhileThePlayerIsPrepared() {
  QFETCH(QString, click);
  const auto folder = Folder(MakeGames(3));
  MessageBoxWatcher watcher;
  StartedProgram program;
  gamebox::TFrmPreviewFlash* prepared = nullptr;
  if (click != QLatin1String("at once")) {
    QTRY_VERIFY_WITH_TIMEOUT(FrmPreviewFlash != nullptr && FrmPreviewFlash->FFlash->Page(), 30000);
    prepared = FrmPreviewFlash;
    // Prepared out of sight: the list stays what the user sees.
    QVERIFY(prepared->isHidden());
    QCOMPARE(Page(*program.operator->()), QStringLiteral("pic"));
  }
  if (click == QLatin1String("ready")) {
    QTRY_VERIFY_WITH_TIMEOUT(
        EvaluateScript(FrmPreviewFlash->FFlash->Page(), QStringLiteral("gamebox.warmed")).toBool(),
        30000);
  }
  const gamebox::SkinListView* list = program->ListViewSkin;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    gamebox_test::ListCell(*program.operator->(), 1).center());
  QVERIFY(FrmPreviewFlash != nullptr);
  if (prepared != nullptr) QCOMPARE(FrmPreviewFlash, prepared);
  QSignalSpy shown(FrmPreviewFlash->FFlash, &TShockwaveFlash::MovieShown);
  QVERIFY(shown.wait(30000));
  QCOMPARE(shown.takeFirst().at(0).toString(), program->FCurrentSwf);
  QCOMPARE(PlayerCount(FrmPreviewFlash->FFlash->Page()), 1);
  QCOMPARE(watcher.Count(), 0);
}

QTEST_MAIN(LaunchTest)
#include "launch_test.moc"
