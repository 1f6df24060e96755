// Collections in any folder, a temp folder of each program's own, and ending on a signal.
#include "common/collection.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <memory>

#include "common/instance_folder.h"
#include "platform/termination_signals.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

// A folder with the four files of a collection (contents do not matter to the checks).
fs::path MakeCollection(const fs::path& folder) {
  fs::create_directories(folder);
  for (const char* name : gamebox::kCollectionFiles) testing_support::WriteFile(folder / name, "x");
  return folder;
}

}  // namespace

class CollectionTest : public QObject {
  Q_OBJECT

 private slots:
  void AFolderOrItsCatalogueNamesTheCollection_data() {
    QTest::addColumn<QString>("argument");
    QTest::newRow("folder") << "游戏合集";
    QTest::newRow("folder with a slash") << "游戏合集/";
    QTest::newRow("its data.xyx") << "游戏合集/data.xyx";
  }
  void AFolderOrItsCatalogueNamesTheCollection() {
    QFETCH(QString, argument);
    testing_support::TempDir dir;
    const fs::path folder = MakeCollection(dir / "游戏合集");
    QCOMPARE(gamebox::ResolveCollection(Q(dir.path()) + "/" + argument), Q(folder) + "/");
    // Relative to the current folder, as a shell gives it.
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    const QString relative = gamebox::ResolveCollection(argument);
    fs::current_path(old);
    QCOMPARE(relative, Q(folder) + "/");
  }

  // Each problem is named; none of them opens a file that could block.
  void ABadFolderIsRefusedNamingWhatIsWrong_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("missing") << "missing"
                             << "none" << QStringList{"文件夹不存在"};
    QTest::newRow("a file") << ""
                            << "c/config.dat" << QStringList{"这不是文件夹"};
    QTest::newRow("two files absent") << "rm data.xyx,rm blk.bmp"
                                      << "c" << QStringList{"缺少 data.xyx", "缺少 blk.bmp"};
    QTest::newRow("catalogue absent, named itself") << "rm data.xyx"
                                                    << "c/data.xyx" << QStringList{"缺少 data.xyx"};
    QTest::newRow("named pipe catalogue")
        << "fifo data.xyx"
        << "c" << QStringList{"data.xyx 不是普通文件，而是命名管道"};
    QTest::newRow("named pipe skin and tile")
        << "fifo skin.skn,fifo blk.bmp"
        << "c"
        << QStringList{"skin.skn 不是普通文件，而是命名管道", "blk.bmp 不是普通文件，而是命名管道"};
    QTest::newRow("folder in a file's place")
        << "dir config.dat"
        << "c" << QStringList{"config.dat 不是普通文件，而是文件夹"};
    QTest::newRow("device") << "dev skin.skn"
                            << "c" << QStringList{"skin.skn 不是普通文件，而是设备"};
  }
  void ABadFolderIsRefusedNamingWhatIsWrong() {
    QFETCH(QString, situation);
    QFETCH(QString, argument);
    QFETCH(QStringList, expected);
    testing_support::TempDir dir;
    const fs::path folder = MakeCollection(dir / "c");
    for (const QString& step : situation.split(',', Qt::SkipEmptyParts)) {
      const QString what = step.section(' ', 0, 0);
      const fs::path file = folder / step.section(' ', 1).toStdString();
      if (what == "missing") continue;
      fs::remove(file);
      if (what == "fifo") QCOMPARE(::mkfifo(file.c_str(), 0600), 0);
      if (what == "dir") fs::create_directory(file);
      if (what == "dev") fs::create_symlink("/dev/null", file);
    }
    try {
      gamebox::ResolveCollection(Q(dir.path()) + "/" + argument);
      QFAIL("a bad folder was accepted");
    } catch (const gamebox::CollectionError& error) {
      const QString message = QString::fromUtf8(error.what());
      QVERIFY2(message.startsWith("无法打开游戏合集“"), error.what());
      for (const QString& part : expected) QVERIFY2(message.contains(part), error.what());
    }
  }

  void AnUnreadableFileIsRefused() {
    if (::geteuid() == 0) QSKIP("root reads every file");
    testing_support::TempDir dir;
    const fs::path folder = MakeCollection(dir / "c");
    ::chmod((folder / "data.xyx").c_str(), 0);
    QVERIFY_THROWS_EXCEPTION(gamebox::CollectionError, gamebox::ResolveCollection(Q(folder)));
  }

  // Where the web engine kept saves before the program kept them, to be found for carrying them
  // over: a place per collection, the same for the same folder however it is named.
  void WebEngineKeptEachCollectionsSavesApart() {
    testing_support::TempDir dir;
    const QString one = gamebox::WebEngineSavesFolder(Q(MakeCollection(dir / "一")));
    const QString two = gamebox::WebEngineSavesFolder(Q(MakeCollection(dir / "二")));
    QVERIFY(one != two);
    QCOMPARE(gamebox::WebEngineSavesFolder(Q(dir / "一") + "/"), one);
    QVERIFY(one.endsWith("/player"));
    // The program's own folder keeps the place it always had.
    QCOMPARE(gamebox::WebEngineSavesFolder(gamebox::GetProgramDir()),
             QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/player");
  }

  // --- The program's own temp folder.

  void ProgramsRunningSideBySideGetFoldersOfTheirOwn() {
    testing_support::TempDir dir;
    const QString base = Q(dir.path()) + "/";
    auto first = std::make_unique<gamebox::InstanceFolder>(base);
    gamebox::InstanceFolder second(base);
    QCOMPARE(first->Path(), base + "run-1/");
    QCOMPARE(second.Path(), base + "run-2/");
    testing_support::WriteFile(first->Path().toStdString() + "game.swf", "movie");
    // A program's end removes its folder and frees its slot for the next one.
    first.reset();
    QVERIFY(!fs::exists(dir / "run-1"));
    gamebox::InstanceFolder third(base);
    QCOMPARE(third.Path(), base + "run-1/");
    QVERIFY(fs::is_empty(dir / "run-1"));
    QVERIFY(fs::exists(dir / "run-2"));
  }

  // A killed program leaves its folder and lock file; nobody holds the lock any more.
  void LeftoversOfKilledProgramsGoAndRunningOnesStay() {
    testing_support::TempDir dir;
    const QString base = Q(dir.path()) + "/";
    for (const char* slot : {"run-1", "run-3"}) {
      fs::create_directory(dir / slot);
      testing_support::WriteFile(dir / slot / "game.swf", "left behind");
      testing_support::WriteFile(dir / (std::string(slot) + ".lock"), "");
    }
    // A program still running holds slot 2: a lock of another open file, as another process has.
    fs::create_directory(dir / "run-2");
    testing_support::WriteFile(dir / "run-2" / "game.swf", "playing");
    const int held = ::open((dir / "run-2.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    {
      gamebox::InstanceFolder folder(base);
      QCOMPARE(folder.Path(), base + "run-1/");
      QVERIFY(fs::is_empty(dir / "run-1"));
      QVERIFY(!fs::exists(dir / "run-3"));
      QVERIFY(!fs::exists(dir / "run-3.lock"));
      QCOMPARE(testing_support::ReadFile(dir / "run-2" / "game.swf"), std::string("playing"));
    }
    ::close(held);
  }

  // --- Signals.

  void TerminationSignalsReachTheEventLoop_data() {
    QTest::addColumn<int>("signal_number");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
  }
  void TerminationSignalsReachTheEventLoop() {
    QFETCH(int, signal_number);
    gamebox::TerminationSignals signals_caught;
    QSignalSpy received(&signals_caught, &gamebox::TerminationSignals::Received);
    QCOMPARE(::raise(signal_number), 0);  // the process goes on: the handler only writes
    QVERIFY(received.wait(5000));
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.first().first().toInt(), signal_number);
  }
};

QTEST_MAIN(CollectionTest)
#include "collection_test.moc"
