// Movies from files of their own: what names one, how its file is read and copied, what it is
// known by, and the files that are refused (at once, with a message, nothing left behind).
#include "common/loose_movie.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>
#include <filesystem>
#include <string>

#include "app_test_support.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Turns a filesystem path into a QString by reading its bytes as UTF-8. Every path handed to the
// gamebox calls passes through here, so names such as 小游戏.SWF and 别处 arrive intact.
QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Builds a small movie with MinimalSwf and returns its bytes as a string, so that WriteFile can
// store them. The first test hashes exactly these bytes to get the expected identity.
std::string MovieBytes() {
  const jet::Bytes swf = gamebox_test::MinimalSwf(QColor(255, 128, 0));
  return std::string(swf.begin(), swf.end());
}

// Lists every entry of the folder, hidden ones included but not . and .. itself. Any file left
// behind in the temp folder therefore makes a comparison with the expected list fail.
QStringList Entries(const fs::path& folder) {
  return QDir(Q(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

class LooseMovieTest : public QObject {
  Q_OBJECT

 private slots:
  // Known by its bytes: renamed and moved, the same movie; copied into the temp folder whole.
  void AMovieIsCopiedAndKnownByItsBytes() {
    testing_support::TempDir dir;
    fs::create_directories(dir / "temp");
    fs::create_directories(dir / "别处");
    const std::string bytes = MovieBytes();
    testing_support::WriteFile(dir / "小游戏.SWF", bytes);
    testing_support::WriteFile(dir / "别处" / "改了名字.swf", bytes);
    // The temp folder is passed with a trailing slash, because the expected copy path is built by
    // plain concatenation: temp + sha256 + ".swf".
    const QString temp = Q(dir / "temp") + "/";

    const gamebox::LooseMovie movie = gamebox::ReadLooseMovie(Q(dir / "小游戏.SWF"), temp);
    // The title is the file name without its extension, and the upper-case .SWF is stripped as
    // well.
    QCOMPARE(movie.title, QStringLiteral("小游戏"));
    // The expected identity is the lower-case hex SHA-256 of the whole file, since toHex writes
    // lower-case digits.
    const QString sha256 = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
            .toHex());
    QCOMPARE(movie.identity, sha256);
    QCOMPARE(movie.file, temp + sha256 + ".swf");
    QFile copy(movie.file);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray::fromStdString(bytes));
    // Exactly one entry in the temp folder: the copy is named by its identity and nothing else is
    // left there.
    QCOMPARE(Entries(dir / "temp"), QStringList{sha256 + ".swf"});

    // The same bytes under another name and in another folder give the same identity, while the
    // title follows the new file name.
    const gamebox::LooseMovie moved =
        gamebox::ReadLooseMovie(Q(dir / "别处" / "改了名字.swf"), temp);
    QCOMPARE(moved.identity, movie.identity);
    QCOMPARE(moved.title, QStringLiteral("改了名字"));
  }

  // A movie under any name is one; other files, and what could block, are none.
  void WhatNamesAMovie() {
    testing_support::TempDir dir;
    // The .bin name has no movie extension, so this file can only be named a movie by its content.
    testing_support::WriteFile(dir / "game.bin", MovieBytes());
    testing_support::WriteFile(dir / "说明.txt", "这不是动画\n");
    QVERIFY(::mkfifo((dir / "pipe").c_str(), 0600) == 0);
    fs::create_directories(dir / "folder");
    QVERIFY(gamebox::NamesLooseMovie(Q(dir / "game.bin")));
    // The file does not exist, so only its mixed-case .Swf extension can make it count as a movie.
    QVERIFY(gamebox::NamesLooseMovie(Q(dir / "not-there.Swf")));
    QVERIFY(!gamebox::NamesLooseMovie(Q(dir / "说明.txt")));
    // The pipe and the folder are refused even though a read would have to wait on the pipe.
    QVERIFY(!gamebox::NamesLooseMovie(Q(dir / "pipe")));
    QVERIFY(!gamebox::NamesLooseMovie(Q(dir / "folder")));
  }

  void AFileThatIsNoMovieIsRefused_data() {
    // Each row gives the situation to build and a fragment that the refusal message must contain.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text") << "text"
                          << "不是能播放的 Flash 动画";
    QTest::newRow("empty") << "empty"
                           << "不是能播放的 Flash 动画";
    QTest::newRow("missing") << "missing"
                             << "文件不存在";
    QTest::newRow("named pipe") << "fifo"
                                << "命名管道";
    QTest::newRow("link to a device") << "device"
                                      << "设备";
    QTest::newRow("folder") << "folder"
                            << "文件夹";
    QTest::newRow("larger than a catalogue holds") << "huge"
                                                   << "文件太大";
    // Known by its first bytes: the rest is neither read nor copied.
    QTest::newRow("large, no movie") << "large"
                                     << "不是能播放的 Flash 动画";
  }
  void AFileThatIsNoMovieIsRefused() {
    QFETCH(QString, situation);
    QFETCH(QString, expected);
    testing_support::TempDir dir;
    fs::create_directories(dir / "temp");
    // Every situation uses a .swf name, so the refusal must come from the file itself and never
    // from its name.
    const fs::path path = dir / "游戏.swf";
    if (situation == "text") testing_support::WriteFile(path, "这不是 Flash 动画。\n");
    if (situation == "empty") testing_support::WriteFile(path, "");
    if (situation == "fifo") QVERIFY(::mkfifo(path.c_str(), 0600) == 0);
    // The link points at /dev/zero, a device whose reads never reach an end.
    if (situation == "device") fs::create_symlink("/dev/zero", path);
    if (situation == "folder") fs::create_directories(path);
    if (situation == "huge" || situation == "large") {
      testing_support::WriteFile(path, situation == "huge" ? MovieBytes() : "PK\x03\x04");
      // "huge" starts with real movie bytes and is then extended to 2^31 + 1 = 2147483649 bytes,
      // one byte past 2 GiB. "large" is extended to 2^30 bytes (1 GiB), so its refusal has to come
      // from its first four bytes and never from its size.
      fs::resize_file(path, situation == "huge" ? (uint64_t{1} << 31) + 1 : uint64_t{1} << 30);
    }
    try {
      gamebox::ReadLooseMovie(Q(path), Q(dir / "temp") + "/");
      QFAIL("refused nothing");
    } catch (const gamebox::LooseMovieError& error) {
      const QString message = QString::fromUtf8(error.what());
      QVERIFY2(message.contains(expected), qPrintable(message));
      // The message must name the refused path in full, as well as the reason.
      QVERIFY2(message.contains(Q(path)), qPrintable(message));
    }
    // No situation leaves anything in the temp folder, not even a partial copy.
    QCOMPARE(Entries(dir / "temp"), QStringList());
  }
};

QTEST_GUILESS_MAIN(LooseMovieTest)
#include "loose_movie_test.moc"
