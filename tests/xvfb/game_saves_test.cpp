// Games' saves on a real window system (run by run_with_window_manager.sh), with a movie that
// counts its starts in a shared object and shows the count (as text, and as its stage's colour,
// which the test reads): the count goes on with another temp folder, another program slot and
// the collection in another folder; another collection with a movie of the same name starts from
// nothing; saves the web engine kept before are carried over (written by a child process as the
// player before kept them); a backup restored in a fresh home goes on counting, a damaged one
// changes nothing; "清除存档" starts it afresh.
#include "userdata/game_saves.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtTest>
#include <memory>
#include <optional>

#include "app_test_support.h"
#include "common/collection.h"
#include "common/folders.h"
#include "common/instance_folder.h"
#include "flash_test_support.h"
#include "program_test_support.h"
#include "ui/preview_flash_unit.h"
#include "ui/saves_dialog.h"
#include "ui/unit_main.h"
#include "xvfb_test_support.h"

using gamebox::TFrmMain;
using gamebox_test::MessageBoxWatcher;
using gamebox_test::ProgramFolder;
using gamebox_test::StartedProgram;

namespace {

constexpr int kTimeoutMs = 30000;
const QString kTitle = QStringLiteral("计数游戏");
const QString kMovie = QStringLiteral("count.swf");

// A collection whose first game counts its starts; catalogue_title tells collections apart.
std::unique_ptr<ProgramFolder> Collection(const std::string& catalogue_title = "计数合集") {
  const std::string movie = testing_support::ReadFile(GAMEBOX_START_COUNT_AVM2);
  gamebox::GameRecord counting = gamebox_test::MakeGame(1, kTitle.toStdString());
  counting.swf = jet::Bytes(movie.begin(), movie.end());
  counting.swfname = "games\\" + kMovie.toStdString();
  return gamebox_test::StartableFolder(
      {.titles = {catalogue_title}, .games = {counting, gamebox_test::MakeGame(2, "别的游戏")}});
}

// The count the game shows: its stage is red 40 a start, green 0x80, blue 0x40.
int ShownCount(QWebEnginePage* page) {
  const QColor seen = gamebox_test::StageColour(page);
  if (!seen.isValid() || std::abs(seen.green() - 0x80) > 8 || std::abs(seen.blue() - 0x40) > 8) {
    return 0;
  }
  return (seen.red() + 20) / 40;
}

// Starts the program on the current folder, plays the counting game and returns the count it
// shows once the game's save is kept; 0 when it never showed one. Given chosen_before, that game
// is chosen first, right before the counting game.
int PlayOnce(std::optional<int64_t> chosen_before = std::nullopt) {
  StartedProgram program;
  TFrmMain& window = *program.get();
  if (!QTest::qWaitForWindowExposed(&window) || window.Saves() == nullptr) return 0;
  const QJsonObject before = window.Saves()->Entries(kMovie);
  if (chosen_before && !window.PlayGame(*chosen_before)) return 0;
  if (!window.PlayGame(1)) return 0;  // the counting game
  // A launch that waits for the saves carried over starts once they are in.
  int count = 0;
  const bool shown = QTest::qWaitFor(
      [&] {
        return gamebox::FrmPreviewFlash != nullptr &&
               (count = ShownCount(gamebox::FrmPreviewFlash->FFlash->Page())) != 0;
      },
      kTimeoutMs);
  if (!shown) return 0;
  // The program keeps the save the game made when it started.
  if (!QTest::qWaitFor([&] { return window.Saves()->Entries(kMovie) != before; }, kTimeoutMs)) {
    return -count;
  }
  return count;
}

// Runs action on the saves dialog once "存档管理…" has opened it, then closes it.
void WithSavesDialog(TFrmMain& window, const std::function<void(gamebox::SavesDialog&)>& action) {
  gamebox_test::OnNextModalDialog<gamebox::SavesDialog>(action);
  window.ManageSavesAction->trigger();
}

// The "清除存档" entry of a game's right-click menu; null when it has none.
QAction* ClearEntry(const QMenu& menu) {
  for (QAction* entry : menu.actions()) {
    if (entry->text() == QStringLiteral("清除存档")) return entry;
  }
  return nullptr;
}

void PointXdgDataHomeAt(const QString& folder) {
  QDir().mkpath(folder);
  qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
}

// The child process of saveKeptByTheWebEngineCarriesOver: writes one entry into the local
// storage of a local page in the web profile kept in storage, as the player's page did when the
// web engine kept the games' saves, and ends once the web engine has written it out.
int WriteWebStorage(const QString& storage, const QString& name, const QString& value) {
  auto* profile = new QWebEngineProfile(QStringLiteral("player"));  // freed with the process
  profile->setPersistentStoragePath(storage);
  QTemporaryDir pages;
  const QString page_file = pages.filePath(QStringLiteral("player.html"));
  QFile html(page_file);
  if (!html.open(QIODevice::WriteOnly)) return 1;
  html.write("<!DOCTYPE html><title>player</title>");
  html.close();
  QWebEnginePage page(profile);
  bool written = false;
  QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) {
    if (!ok) return;
    const QString entry =
        QString::fromUtf8(QJsonDocument(QJsonArray{name, value}).toJson(QJsonDocument::Compact));
    page.runJavaScript(QStringLiteral("(([name, value]) => { localStorage.setItem(name, value);"
                                      " return localStorage.getItem(name); })(%1)")
                           .arg(entry),
                       [&](const QVariant& read) { written = read.toString() == value; });
  });
  page.load(QUrl::fromLocalFile(page_file));
  if (!QTest::qWaitFor([&] { return written; }, kTimeoutMs)) return 2;
  // The web engine writes its local storage out a moment after the change.
  QTest::qWait(3000);
  return 0;
}

}  // namespace

class GameSavesXvfbTest : public gamebox_test::WebEngineTest {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    if (const QString missing = gamebox_test::MissingDisplay(); !missing.isEmpty()) {
      QSKIP(qPrintable(missing));
    }
    gamebox_test::UseBuiltPlayer();
  }

  void init() { PointXdgDataHomeAt(fresh_.filePath(QTest::currentTestFunction())); }

  void countGoesOnWhereverTheCollectionIs() {
    {
      auto collection = Collection();
      QCOMPARE(PlayOnce(), 1);
      QCOMPARE(PlayOnce(), 2);  // restarted
    }
    {
      // The same collection copied to another folder, with another temp folder, while another
      // program holds the first slot there: the movie's address is new in every way.
      auto copy = Collection();
      const QString base = QDir::tempPath() + QStringLiteral("/gamebox-%1/").arg(::getuid());
      QVERIFY(QDir().mkpath(base));
      QFile::setPermissions(
          base, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      gamebox::InstanceFolder other_program(base);
      QCOMPARE(PlayOnce(), 3);
      QVERIFY(gamebox::GetTempDir() != other_program.Path());
    }
    {
      // Another collection whose game's movie has the same name starts from nothing.
      auto another = Collection("另一个合集");
      QCOMPARE(PlayOnce(), 1);
    }
  }

  void saveKeptByTheWebEngineCarriesOver() {
    auto collection = Collection();
    // A save as Ruffle makes it, taken from a first run in a home of its own.
    PointXdgDataHomeAt(fresh_.filePath(QStringLiteral("first-run")));
    QCOMPARE(PlayOnce(), 1);
    const QString value = [] {
      StartedProgram program;
      return program->Saves()->Entries(kMovie).value(QStringLiteral("starts")).toString();
    }();
    QVERIFY(!value.isEmpty());

    // The user's home as the version before left it: the save in the web engine's storage for
    // this collection's folder, under the name Ruffle gave it there (the movie in the program's
    // temp folder, slot 1).
    PointXdgDataHomeAt(fresh_.filePath(QStringLiteral("updated")));
    const QString storage = gamebox::WebEngineSavesFolder(gamebox::GetAppDir()) + "/storage";
    const QString name = QStringLiteral("localhost") + QDir::tempPath() +
                         QStringLiteral("/gamebox-%1/run-1/%2/starts").arg(::getuid()).arg(kMovie);
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--write-web-storage"), storage, name, value});
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(writer.exitCode(), 0);

    // The other game is chosen while the saves are carried over, and the counting game right
    // after it: the launch waits for the saves, and only the game chosen last starts.
    QCOMPARE(PlayOnce(2), 2);
    QCOMPARE(PlayOnce(), 3);  // carried over once: a later start reads the program's own
    StartedProgram program;
    QStringList played;
    for (const QAction* entry : program->nRecent->actions()) played << entry->text();
    QCOMPARE(played, QStringList{kTitle});
  }

  void closingWhileAGamePlaysKeepsItsSavesThenEnds() {
    auto collection = Collection();
    {
      StartedProgram program;
      TFrmMain& window = *program.get();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      QVERIFY(gamebox_test::ClickGameInList(window, 0));  // the counting game
      QVERIFY(QTest::qWaitFor(
          [] { return ShownCount(gamebox::FrmPreviewFlash->FFlash->Page()) == 1; }, kTimeoutMs));
      // Closed by the user the moment the game shows its count, through the window manager: the
      // window goes at once, and the program ends of itself once the save is kept.
      window.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&window));
      QVERIFY(gamebox_test::PressKey(QStringLiteral("alt+F4")));
      QVERIFY(QTest::qWaitFor([&] { return !window.isVisible(); }, kTimeoutMs));
      QTimer never_ends;
      never_ends.setSingleShot(true);
      connect(&never_ends, &QTimer::timeout, [] { QCoreApplication::exit(1); });
      never_ends.start(kTimeoutMs);
      QCOMPARE(QApplication::exec(), 0);
      QVERIFY(window.Saves()->Entries(kMovie).contains(QStringLiteral("starts")));
    }
    QCOMPARE(PlayOnce(), 2);
  }

  void backupRestoredInAFreshHome() {
    auto collection = Collection();
    QCOMPARE(PlayOnce(), 1);
    QCOMPARE(PlayOnce(), 2);
    const QString backup = fresh_.filePath(QStringLiteral("存档备份.zip"));
    {
      MessageBoxWatcher watcher;
      StartedProgram program;
      QStringList listed;
      WithSavesDialog(*program.get(), [&](gamebox::SavesDialog& dialog) {
        for (int row = 0; row < dialog.GameList->topLevelItemCount(); ++row) {
          listed << dialog.GameList->topLevelItem(row)->text(0);
        }
        dialog.BackupTo(backup);
      });
      QCOMPARE(listed, QStringList{kTitle});
      QVERIFY(watcher.WaitForCount(1));
      QVERIFY2(watcher.Boxes().first().text.contains(QStringLiteral("存档已备份")),
               qPrintable(watcher.AllText()));
    }

    PointXdgDataHomeAt(fresh_.filePath(QStringLiteral("another-computer")));
    QCOMPARE(PlayOnce(), 1);
    {
      const QString damaged = fresh_.filePath(QStringLiteral("damaged.zip"));
      testing_support::WriteFile(damaged.toStdString(),
                                 testing_support::ReadFile(backup.toStdString()).substr(0, 200));
      MessageBoxWatcher watcher;
      StartedProgram program;
      WithSavesDialog(*program.get(), [&](gamebox::SavesDialog& dialog) {
        dialog.RestoreFrom(damaged);
        dialog.RestoreFrom(backup);
      });
      QVERIFY(watcher.WaitForCount(2));
      QVERIFY2(watcher.Boxes().at(0).text.contains(QStringLiteral("不是完好的存档备份")),
               qPrintable(watcher.AllText()));
      QVERIFY2(watcher.Boxes().at(1).text.contains(QStringLiteral("已恢复 1 个游戏的存档")),
               qPrintable(watcher.AllText()));
    }
    QCOMPARE(PlayOnce(), 3);
  }

  void clearingStartsTheGameAfresh() {
    auto collection = Collection();
    QCOMPARE(PlayOnce(), 1);
    QCOMPARE(PlayOnce(), 2);
    {
      MessageBoxWatcher watcher;
      watcher.Answer(QMessageBox::Yes);
      StartedProgram program;
      std::unique_ptr<QMenu> menu(program->MakeGameMenu(0));
      QAction* clear = ClearEntry(*menu);
      QVERIFY(clear != nullptr && clear->isEnabled());
      clear->trigger();
      QVERIFY(watcher.WaitForCount(1));
      QVERIFY(watcher.Boxes().first().text.contains(kTitle));
      QVERIFY(program->Saves()->Entries(kMovie).isEmpty());
      // The other game has nothing to clear.
      std::unique_ptr<QMenu> other(program->MakeGameMenu(1));
      QVERIFY(ClearEntry(*other) != nullptr && !ClearEntry(*other)->isEnabled());
    }
    QCOMPARE(PlayOnce(), 1);
  }

 private:
  QTemporaryDir fresh_;
};

int main(int argc, char** argv) {
  GameSavesXvfbTest::initMain();
  QApplication application(argc, argv);
  if (argc == 5 && QByteArray(argv[1]) == "--write-web-storage") {
    return WriteWebStorage(QString::fromLocal8Bit(argv[2]), QString::fromUtf8(argv[3]),
                           QString::fromUtf8(argv[4]));
  }
  GameSavesXvfbTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "game_saves_test.moc"
