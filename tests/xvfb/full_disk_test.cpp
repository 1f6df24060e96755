// A full disk on a real window system (run by run_with_window_manager.sh): the user's data,
// state and config folders on a small tmpfs of the test's own. With room, the user makes a
// favourite with the right button, plays the counting game (it saves its count) and backs the
// saves up; then the disk is filled and the user starts again, plays, makes another favourite,
// restores and backs up. Nothing written on the full disk damages anything: every file reads
// back byte for byte, the window tells the user in Chinese what was not kept, and with room
// again the earlier favourite and save are there. The pointer goes through the X server
// (xdotool); a screenshot of the notice is kept beside the test.
#include <sys/mount.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QtTest>
#include <memory>

#include "app_test_support.h"
#include "flash_test_support.h"
#include "program_test_support.h"
#include "ui/preview_flash_unit.h"
#include "ui/saves_dialog.h"
#include "ui/unit_main.h"
#include "userdata/game_saves.h"
#include "xvfb_test_support.h"

using gamebox::TFrmMain;
using gamebox_test::ClickAt;
using gamebox_test::MessageBoxWatcher;
using gamebox_test::Page;
using gamebox_test::ProgramFolder;
using gamebox_test::StartedProgram;

namespace {

constexpr int kTimeoutMs = 30000;
const QString kCatalogueTitle = QStringLiteral("计数合集");
const QString kMovie = QStringLiteral("count.swf");

// A collection whose first game counts its starts in a save; the second is any game.
std::unique_ptr<ProgramFolder> Collection() {
  const std::string movie = testing_support::ReadFile(GAMEBOX_START_COUNT_AVM2);
  gamebox::GameRecord counting = gamebox_test::MakeGame(1, "计数游戏");
  counting.swf = jet::Bytes(movie.begin(), movie.end());
  counting.swfname = "games\\" + kMovie.toStdString();
  return gamebox_test::StartableFolder(
      {.titles = {kCatalogueTitle.toStdString()},
       .games = {counting, gamebox_test::MakeGame(2, "别的游戏")}});
}

// The count the game shows: its stage is red 40 a start, green 0x80, blue 0x40; 0 for none.
int ShownCount() {
  if (gamebox::FrmPreviewFlash == nullptr) return 0;
  const QColor seen = gamebox_test::StageColour(gamebox::FrmPreviewFlash->FFlash->Page());
  if (!seen.isValid() || std::abs(seen.green() - 0x80) > 8 || std::abs(seen.blue() - 0x40) > 8) {
    return 0;
  }
  return (seen.red() + 20) / 40;
}

QPoint ItemCentre(const TFrmMain& window, int row) {
  return window.ListViewSkin->viewport()->mapToGlobal(gamebox_test::ListCell(window, row).center());
}

QPoint CentreOf(const QWidget* widget) { return gamebox_test::GlobalRect(widget).center(); }

// The program started and its window in front.
std::unique_ptr<StartedProgram> Start() {
  auto program = std::make_unique<StartedProgram>();
  TFrmMain& window = *program->get();
  if (!QTest::qWaitForWindowExposed(&window)) return nullptr;
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) return nullptr;
  return program;
}

// "加入收藏" from the game's right-button menu, as the user chooses it.
bool AddFavourite(const TFrmMain& window, int row) {
  if (!ClickAt(ItemCentre(window, row), 3)) return false;
  QMenu* menu = nullptr;
  if (!QTest::qWaitFor(
          [&] {
            return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr;
          },
          kTimeoutMs)) {
    return false;
  }
  for (QAction* entry : menu->actions()) {
    if (entry->text() == QStringLiteral("加入收藏")) {
      return ClickAt(menu->mapToGlobal(menu->actionGeometry(entry).center()));
    }
  }
  return false;
}

// Plays the counting game from the list with a click; the count it shows (0: none).
int Play(const TFrmMain& window) {
  if (!ClickAt(ItemCentre(window, 0))) return 0;
  int count = 0;
  (void)QTest::qWaitFor(
      [&] { return Page(window) == QStringLiteral("flash") && (count = ShownCount()) != 0; },
      kTimeoutMs);
  return count;
}

void WithSavesDialog(TFrmMain& window, const std::function<void(gamebox::SavesDialog&)>& action) {
  gamebox_test::OnNextModalDialog<gamebox::SavesDialog>(action);
  window.ManageSavesAction->trigger();
}

// Every file under folder with its bytes, but the disk's filler and the locks' files (which
// live only while a change is made).
QMap<QString, QByteArray> Files(const QString& folder) {
  QMap<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.endsWith(QLatin1String(".lock")) || path.endsWith(QLatin1String("/filler"))) continue;
    QFile file(path);
    files.insert(path.mid(folder.size()), file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
  }
  return files;
}

// The box telling what was not kept, once it shows.
QMessageBox* Notice() {
  QMessageBox* box = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
          if (window->objectName() == QStringLiteral("UserDataNotice") && window->isVisible()) {
            box = qobject_cast<QMessageBox*>(window);
          }
        }
        return box != nullptr;
      },
      kTimeoutMs);
  return box;
}

}  // namespace

class FullDiskTest : public gamebox_test::WebEngineTest {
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

  void fullDiskLosesNothing() {
    const QString disk = home_.filePath(QStringLiteral("disk"));
    QDir().mkpath(disk);
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                "mode=0700,size=2m") != 0) {
      QSKIP("cannot mount a small tmpfs here (not root, and no user namespace)");
    }
    const auto unmount =
        qScopeGuard([&] { ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });
    // After the program folder, which points the state and config folders into its own.
    auto collection = Collection();
    for (const char* variable : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
      const QString folder = disk + QLatin1Char('/') + QString::fromLatin1(variable).toLower();
      QDir().mkpath(folder);
      qputenv(variable, QFile::encodeName(folder));
    }
    const QString backup = disk + QStringLiteral("/存档备份.zip");

    // With room.
    {
      auto program = Start();
      QVERIFY(program != nullptr);
      TFrmMain& window = *program->get();
      QVERIFY(AddFavourite(window, 1));
      QTRY_VERIFY_WITH_TIMEOUT(window.IsFavourite(1), kTimeoutMs);
      QCOMPARE(Play(window), 1);
      QTRY_VERIFY_WITH_TIMEOUT(!window.Saves()->Entries(kMovie).isEmpty(), kTimeoutMs);
      MessageBoxWatcher watcher;
      WithSavesDialog(window, [&](gamebox::SavesDialog& dialog) { dialog.BackupTo(backup); });
      QVERIFY(watcher.WaitForCount(1));
      QVERIFY2(watcher.Boxes().first().text.contains(QStringLiteral("存档已备份")),
               qPrintable(watcher.AllText()));
    }
    const QMap<QString, QByteArray> kept = Files(disk);
    QVERIFY(kept.contains(QStringLiteral("/存档备份.zip")));

    // Filled to the last byte.
    {
      QFile filler(disk + QStringLiteral("/filler"));
      QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
      const QByteArray chunk(4096, 'f');
      while (filler.write(chunk) == chunk.size()) {
      }
      while (filler.write("f", 1) == 1) {
      }
    }
    {
      auto program = Start();
      QVERIFY(program != nullptr);
      TFrmMain& window = *program->get();
      QVERIFY(window.IsFavourite(1));
      // The game goes on from its save; what it saves now is not kept, and the window says so.
      QCOMPARE(Play(window), 2);
      QMessageBox* notice = Notice();
      QVERIFY(notice != nullptr);
      QTRY_VERIFY_WITH_TIMEOUT(notice->text().contains(QStringLiteral("磁盘已满，存档没有保存。")),
                               kTimeoutMs);
      QVERIFY2(notice->text().contains(QStringLiteral("磁盘已满，最近玩过的游戏没有保存。")),
               qPrintable(notice->text()));
      // Back to the list; a favourite made there is not kept either.
      QVERIFY(ClickAt(CentreOf(window.BBtnList)));
      QTRY_COMPARE_WITH_TIMEOUT(Page(window), QStringLiteral("pic"), kTimeoutMs);
      QVERIFY(AddFavourite(window, 0));
      QTRY_VERIFY_WITH_TIMEOUT(
          notice->text().contains(QStringLiteral("磁盘已满，收藏的游戏没有保存。")), kTimeoutMs);
      // On the screen, over the window, under the collection's title.
      QProcess search;
      search.start(
          QStringLiteral("xdotool"),
          {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
           QLatin1Char('^') + kCatalogueTitle + QLatin1Char('$')});
      QVERIFY(search.waitForFinished(kTimeoutMs));
      QVERIFY2(search.readAllStandardOutput().trimmed().toULongLong() == notice->winId(),
               "the notice is not on the screen");
      QTest::qWait(300);  // its paint
      gamebox_test::Screenshot(*notice).save(QDir(QStringLiteral(GAMEBOX_XVFB_OUTPUT_DIR))
                                                 .filePath(QStringLiteral("full-disk-notice.png")));

      // A restore and a backup on the full disk say why they did nothing.
      MessageBoxWatcher watcher;
      WithSavesDialog(window, [&](gamebox::SavesDialog& dialog) {
        dialog.RestoreFrom(backup);
        dialog.BackupTo(backup);
      });
      QVERIFY(watcher.WaitForCount(3));  // the notice, then the two
      QStringList said;
      for (const auto& box : watcher.Boxes()) said << box.text;
      QVERIFY2(said.filter(QStringLiteral("磁盘已满，恢复的存档没有保存。")).size() == 1,
               qPrintable(said.join('\n')));
      QVERIFY2(said.filter(QStringLiteral("磁盘已满，备份没有保存。")).size() == 1,
               qPrintable(said.join('\n')));
      QVERIFY2(said.filter(QStringLiteral("已恢复")).isEmpty(), qPrintable(said.join('\n')));
    }
    QVERIFY(QFile::remove(disk + QStringLiteral("/filler")));
    const QMap<QString, QByteArray> after = Files(disk);
    QCOMPARE(after.keys(), kept.keys());
    for (auto file = kept.constBegin(); file != kept.constEnd(); ++file) {
      QVERIFY2(after.value(file.key()) == file.value(), qPrintable(file.key()));
    }

    // With room again, everything the user had is there.
    {
      auto program = Start();
      QVERIFY(program != nullptr);
      TFrmMain& window = *program->get();
      QVERIFY(window.IsFavourite(1) && !window.IsFavourite(0));
      QCOMPARE(Play(window), 2);
    }
  }

 private:
};

int main(int argc, char** argv) {
  // The full disk is a tmpfs of the test's own: mounted as root, or as the root of a user
  // namespace of its own for anyone else.
  if (::geteuid() != 0 && qEnvironmentVariableIsEmpty("GAMEBOX_TEST_NAMESPACE")) {
    qputenv("GAMEBOX_TEST_NAMESPACE", "1");
    std::vector<char*> arguments{const_cast<char*>("unshare"), const_cast<char*>("-rm"),
                                 const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i) arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    ::execvp("unshare", arguments.data());
  }
  FullDiskTest::initMain();
  QApplication application(argc, argv);
  FullDiskTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "full_disk_test.moc"
