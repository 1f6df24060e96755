// The player's services: folders, config.dat, notices, shell, volume, the catalogue connection and
// statements, and the standard error box.
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <stdexcept>

#include "app_test_support.h"
#include "common/folders.h"
#include "common/program_info.h"
#include "common/settings.h"
#include "data/catalog.h"
#include "data/unit_dm.h"
#include "jet/error.h"
#include "platform/audio_volume.h"
#include "platform/error_box.h"
#include "platform/shell.h"

using gamebox_test::CatalogDescription;
using gamebox_test::MessageBoxWatcher;
using gamebox_test::ProgramFolder;

namespace {

// The one text every failed ConnectCatalog must show, whatever went wrong.
const QString kConnectError = QStringLiteral("数据库连接出错，请检查配置！");

// Converts UTF-8 text into to_code with a single iconv call. For example, "abc" is 3 UTF-8 bytes,
// so the buffer is 3*4+8 = 20; UTF-16LE writes 6 bytes, out_left ends at 14, and the result is cut
// to 6 bytes.
QByteArray Encode(const char* to_code, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  iconv_t cd = iconv_open(to_code, "UTF-8");
  // iconv_open signals an unknown encoding by returning (iconv_t)-1.
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no iconv converter");
  // Four output bytes per input byte covers every target used here, since none needs more than
  // four bytes for the characters a UTF-8 sequence of that length encodes.
  QByteArray out(utf8.size() * 4 + 8, '\0');
  char* in_ptr = const_cast<char*>(utf8.constData());
  size_t in_left = static_cast<size_t>(utf8.size());
  char* out_ptr = out.data();
  size_t out_left = static_cast<size_t>(out.size());
  const size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  // (size_t)-1 means a character could not be converted; throwing fails the row instead of writing
  // a partial file.
  if (rc == static_cast<size_t>(-1)) throw std::runtime_error("text not representable");
  // out_left counts the unused tail of the buffer, which is dropped here.
  out.resize(out.size() - static_cast<qsizetype>(out_left));
  return out;
}

// The data module for one test, registered as DM.
struct DataModule {
  // Any code that reaches the module through DM during a test uses this test's instance.
  DataModule() { gamebox::DM = &dm; }
  gamebox::TDM dm;
};

// Points TMPDIR at a private folder for one test.
class ScopedTmpDir {
 public:
  // Remembers whether TMPDIR was set at all, so the destructor can tell an unset variable from an
  // empty one.
  ScopedTmpDir() : old_(qgetenv("TMPDIR")), had_(qEnvironmentVariableIsSet("TMPDIR")) {
    // TMPDIR now points at a fresh folder, so GetTempDir builds its folders under it.
    qputenv("TMPDIR", QByteArray::fromStdString(dir_.path().string()));
  }
  // Restores the outer TMPDIR, or removes it when there was none, so later tests see the
  // environment as it was.
  ~ScopedTmpDir() {
    if (had_) {
      qputenv("TMPDIR", old_);
    } else {
      qunsetenv("TMPDIR");
    }
  }
  // The folder GetTempDir is expected to use for this user, for example <tmp>/gamebox-1000 for uid
  // 1000.
  std::filesystem::path Expected() const {
    return dir_.path() / ("gamebox-" + std::to_string(::getuid()));
  }

 private:
  testing_support::TempDir dir_;
  QByteArray old_;
  bool had_;
};

// The same kind of URL recorder as in the platform test; its slot is also found by the name
// "Open".
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;

 public slots:
  void Open(const QUrl& url) { urls.append(url); }
};

}  // namespace

class ShareTest : public QObject {
  Q_OBJECT

 private slots:
  // A trailing slash is added once and never doubled; the root stays "/", and empty input stays
  // empty.
  void IncludeBackslash_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("without separator") << "/opt/gamebox"
                                       << "/opt/gamebox/";
    QTest::newRow("with separator") << "/opt/gamebox/"
                                    << "/opt/gamebox/";
    QTest::newRow("root") << "/"
                          << "/";
    // Not the root folder: a missing folder must not turn into "/".
    QTest::newRow("empty") << ""
                           << "";
  }
  void IncludeBackslash() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(gamebox::IncludeBackslash(input), expected);
  }

  void GetAppDirFollowsTheOverride() {
    const QString own = gamebox::GetAppDir();
    QCOMPARE(own, QCoreApplication::applicationDirPath() + "/");
    // The override gets the trailing slash as well; an empty override brings back the program's
    // own folder.
    gamebox::OverrideAppDir(QStringLiteral("/srv/games"));
    QCOMPARE(gamebox::GetAppDir(), QStringLiteral("/srv/games/"));
    gamebox::OverrideAppDir(QString());
    QCOMPARE(gamebox::GetAppDir(), own);
  }

  void ReadIniString_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // Section and key names match regardless of letter case, blanks and tabs around names and
    // values are cut, and one pair of matching quotes is then taken off.
    QTest::newRow("plain") << QByteArray("[App]\nTitle=Hello\n") << "App"
                           << "Title"
                           << "Hello";
    QTest::newRow("names in other letter case") << QByteArray("[app]\nimgwidth=130\n") << "APP"
                                                << "ImgWidth"
                                                << "130";
    QTest::newRow("blanks and tabs around")
        << QByteArray("  [App]\n \tTitle \t=  \t spaced  value \t \n") << "App"
        << "Title"
        << "spaced  value";
    QTest::newRow("double quotes removed")
        << QByteArray("[App]\nTitle= \"  kept blanks  \" \n") << "App"
        << "Title"
        << "  kept blanks  ";
    QTest::newRow("single quotes removed") << QByteArray("[App]\nTitle='q'\n") << "App"
                                           << "Title"
                                           << "q";
    QTest::newRow("only one pair removed") << QByteArray("[App]\nTitle=\"\"x\"\"\n") << "App"
                                           << "Title"
                                           << "\"x\"";
    QTest::newRow("unmatched quotes kept") << QByteArray("[App]\nTitle=\"half'\n") << "App"
                                           << "Title"
                                           << "\"half'";
    QTest::newRow("a lone quote kept") << QByteArray("[App]\nTitle=\"\n") << "App"
                                       << "Title"
                                       << "\"";
    QTest::newRow("inner quotes kept") << QByteArray("[App]\nTitle=a \"b\" c\n") << "App"
                                       << "Title"
                                       << "a \"b\" c";
    QTest::newRow("value after the first equals") << QByteArray("[App]\nUrl=a=b=c\n") << "App"
                                                  << "Url"
                                                  << "a=b=c";
    QTest::newRow("CRLF lines") << QByteArray("[App]\r\nTitle=crlf\r\nImgWidth=130\r\n") << "App"
                                << "ImgWidth"
                                << "130";
    QTest::newRow("first occurrence wins")
        << QByteArray("[App]\nTitle=first\nTITLE=second\n") << "App"
        << "Title"
        << "first";
    QTest::newRow("key of another section")
        << QByteArray("[Other]\nTitle=no\n[App]\nX=1\n") << "App"
        << "Title"
        << "";
    QTest::newRow("section name must match whole") << QByteArray("[AppX]\nTitle=no\n") << "App"
                                                   << "Title"
                                                   << "";
    QTest::newRow("missing section") << QByteArray("[Other]\nTitle=x\n") << "App"
                                     << "Title"
                                     << "";
    QTest::newRow("missing key") << QByteArray("[App]\nImgWidth=130\n") << "App"
                                 << "Title"
                                 << "";
    // A key line without '=' counts as the first occurrence and gives empty text; the later
    // Title=later is not used.
    QTest::newRow("key without value") << QByteArray("[App]\nTitle\nTitle=later\n") << "App"
                                       << "Title"
                                       << "";
    QTest::newRow("empty value") << QByteArray("[App]\nTitle=\n") << "App"
                                 << "Title"
                                 << "";
    QTest::newRow("before any section") << QByteArray("Title=x\n[App]\n") << "App"
                                        << "Title"
                                        << "";
    QTest::newRow("UTF-8") << QString("[App]\nTitle=中文 标题\n").toUtf8() << "App"
                           << "Title"
                           << "中文 标题";
    // A UTF-8 byte-order mark before the first section must not stop that section from being
    // found.
    QTest::newRow("UTF-8 with byte-order mark")
        << QByteArray("\xEF\xBB\xBF[App]\nTitle=x\n") << "App"
        << "Title"
        << "x";
    // Files in GB2312 with CRLF lines, and quotes with blanks outside them, must still decode and
    // trim correctly.
    QTest::newRow("GB2312 as the collections ship it")
        << Encode("GB2312", "[App]\r\nTitle=  \"小游戏合集\"  \r\nImgWidth=130\r\n") << "App"
        << "Title"
        << "小游戏合集";
    QTest::newRow("GB2312 key after Chinese text")
        << Encode("GB2312", "[App]\r\nTitle=游戏盒\r\nImgHeight=91\r\n") << "app"
        << "imgheight"
        << "91";
    // These characters are not in GB2312, so the reader must decode the file as GB18030.
    QTest::newRow("GB18030 beyond GB2312") << Encode("GB18030", "[App]\nTitle=𠀀㐀€\n") << "App"
                                           << "Title"
                                           << "𠀀㐀€";
    // The byte-order mark is added by hand because iconv's UTF-16LE writes none.
    QTest::newRow("UTF-16 with byte-order mark")
        << QByteArray("\xFF\xFE") + Encode("UTF-16LE", "[App]\r\nTitle=宽字符\r\n") << "App"
        << "Title"
        << "宽字符";
    // 3000 characters are cut to 2047.
    QTest::newRow("2047 characters at most") << "[App]\nTitle=" + QByteArray(3000, 'x') + "\n"
                                             << "App"
                                             << "Title" << QString(2047, 'x');
    // The quotes are taken off before the limit is counted, so all 2047 characters inside them are
    // kept.
    QTest::newRow("limit counted after the quotes")
        << "[App]\nTitle=\"" + QByteArray(2047, 'y') + "\"\n"
        << "App"
        << "Title" << QString(2047, 'y');
    // 2046 'a's plus the two UTF-16 units of the emoji would reach 2048, one past the limit, so
    // the whole emoji is dropped, along with the 'b' after it.
    QTest::newRow("limit never halves a character")
        << "[App]\nTitle=" + QByteArray(2046, 'a') + QString("😀b").toUtf8() + "\n"
        << "App"
        << "Title" << QString(2046, 'a');
  }
  void ReadIniString() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // Each row writes its own file into a fresh folder.
    testing_support::TempDir dir;
    const auto path = dir / "settings.ini";
    testing_support::WriteFile(path, file.toStdString());
    QCOMPARE(gamebox::ReadIniString(section, key, QString::fromStdString(path.string())), expected);
  }

  // A missing file, a folder, and a file of more than 5 MiB all give empty text instead of an
  // error.
  void FilesThatAreNoSettingsGiveEmptyText() {
    testing_support::TempDir dir;
    std::filesystem::create_directory(dir / "folder.ini");
    // Larger than any settings file: not read at all.
    testing_support::WriteFile(dir / "huge.ini",
                               "[App]\nTitle=x\n" + std::string(5 * 1024 * 1024, ' '));
    for (const char* name : {"missing.ini", "folder.ini", "huge.ini"}) {
      QCOMPARE(
          gamebox::ReadIniString("App", "Title", QString::fromStdString((dir / name).string())),
          QString());
    }
  }

  // ReadConfig reads config.dat in the program folder again on each call, so rewriting or removing
  // the file changes the next result.
  void ReadConfigReadsTheProgramFolderAnew() {
    ProgramFolder folder;
    MessageBoxWatcher watcher;
    folder.WriteConfig(
        Encode("GB2312", "[App]\r\nTitle=游戏盒\r\nimgwidth = 130 \r\n").toStdString());
    QCOMPARE(gamebox::ReadConfig("APP", "ImgWidth"), QStringLiteral("130"));
    QCOMPARE(gamebox::ReadIniString("App", "Title", folder.Dir() + "config.dat"),
             QStringLiteral("游戏盒"));
    folder.WriteConfig("[App]\nImgWidth=64\n");
    QCOMPARE(gamebox::ReadConfig("App", "ImgWidth"), QStringLiteral("64"));
    folder.Remove("config.dat");
    QCOMPARE(gamebox::ReadConfig("App", "ImgWidth"), QString());
    // Lets any queued message box appear before the count, so a notice for the missing file would
    // be caught.
    QCoreApplication::processEvents();
    QCOMPARE(watcher.Count(), 0);  // a missing file is no notice
  }

  void GetTempDirIsPrivate() {
    ScopedTmpDir tmp;
    // A mask of 0377 takes away even the owner's bits, so the 0700 checked below must be set
    // explicitly by GetTempDir.
    const mode_t old_mask = ::umask(0377);  // would leave a new folder unreadable to its owner
    QString first;
    try {
      first = gamebox::GetTempDir();
    } catch (...) {
      ::umask(old_mask);
      throw;
    }
    ::umask(old_mask);
    // The program's own folder inside the user's private one.
    QCOMPARE(first, QString::fromStdString((tmp.Expected() / "run-1").string()) + "/");
    // lstat does not follow links, so each folder must be a real directory with mode 0700, owned
    // by this user.
    for (const auto& folder : {tmp.Expected(), tmp.Expected() / "run-1"}) {
      struct stat info {};
      QCOMPARE(::lstat(folder.c_str(), &info), 0);
      QVERIFY(S_ISDIR(info.st_mode));
      QCOMPARE(info.st_mode & 07777, 0700U);
      QCOMPARE(info.st_uid, ::getuid());
    }
    // A second call returns the same run folder, not a new one.
    QCOMPARE(gamebox::GetTempDir(), first);
  }

  void GetTempDirRefusesWhatIsNotOurs_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("reason");
    QTest::newRow("link to a folder") << "link"
                                      << "is a link";
    QTest::newRow("dangling link") << "dangling"
                                   << "is a link";
    QTest::newRow("folder readable by others") << "mode"
                                               << "has mode 0755";
    QTest::newRow("a file") << "file"
                            << "is not a folder";
    QTest::newRow("another user's folder") << "owner"
                                           << "belongs to another user";
  }
  // Plants something at the expected folder's path before GetTempDir runs; it must refuse with an
  // error that names the path and the reason.
  void GetTempDirRefusesWhatIsNotOurs() {
    QFETCH(QString, situation);
    QFETCH(QString, reason);
    ScopedTmpDir tmp;
    testing_support::TempDir elsewhere;
    const auto planted = tmp.Expected();
    const auto target = elsewhere / "target";
    std::filesystem::create_directory(target);
    ::chmod(target.c_str(), 0700);
    if (situation == "link") {
      std::filesystem::create_directory_symlink(target, planted);
    } else if (situation == "dangling") {
      std::filesystem::create_directory_symlink(elsewhere / "nothing", planted);
    } else if (situation == "mode") {
      std::filesystem::create_directory(planted);
      ::chmod(planted.c_str(), 0755);
    } else if (situation == "file") {
      testing_support::WriteFile(planted, "x");
    } else if (situation == "owner") {
      std::filesystem::create_directory(planted);
      ::chmod(planted.c_str(), 0700);
      // When the owner cannot be changed, the row is skipped instead of failing.
      if (::chown(planted.c_str(), 65534, 65534) != 0)
        QSKIP("changing a folder's owner needs root");
    }
    try {
      gamebox::GetTempDir();
      QFAIL("GetTempDir accepted a folder that is not the program's own");
    } catch (const std::runtime_error& error) {
      const QString message = QString::fromUtf8(error.what());
      QVERIFY2(message.contains(QString::fromStdString(planted.string())), error.what());
      QVERIFY2(message.contains(reason), error.what());
    }
    // The link target stays empty and the dangling link's target is never created, so nothing was
    // made through a link.
    QVERIFY(std::filesystem::is_empty(target));  // nothing was made through the link
    QVERIFY(!std::filesystem::exists(elsewhere / "nothing"));
  }

  void ShowNotice_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    // Only kinds 1 to 3 show a box, each with its own caption and icon; every other value shows
    // nothing.
    QTest::newRow("0 shows nothing") << 0 << "" << 0;
    QTest::newRow("1 warning") << 1 << "提示" << int(QMessageBox::Warning);
    QTest::newRow("2 information") << 2 << "友好提示" << int(QMessageBox::Information);
    QTest::newRow("3 error") << 3 << "错误" << int(QMessageBox::Critical);
    QTest::newRow("4 shows nothing") << 4 << "" << 0;
    QTest::newRow("-1 shows nothing") << -1 << "" << 0;
  }
  void ShowNotice() {
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    QMainWindow main_window;
    main_window.show();
    // Makes the main window active, so the box is expected to take it as its owner.
    QApplication::setActiveWindow(&main_window);
    MessageBoxWatcher watcher;
    gamebox::ShowNotice(kind, QStringLiteral("通知的内容"));
    if (caption.isEmpty()) {
      QTest::qWait(100);  // time for a box to appear, had one been shown
      QCOMPARE(watcher.Count(), 0);
      return;
    }
    // ShowNotice returns only once the box is closed: it was shown modally.
    QCOMPARE(watcher.Count(), 1);
    const auto& box = watcher.Boxes().front();
    QCOMPARE(box.caption, caption);
    QCOMPARE(box.text, QStringLiteral("通知的内容"));
    QCOMPARE(int(box.icon), icon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.modality, Qt::ApplicationModal);
    QCOMPARE(box.owner.data(), &main_window);
  }

  // RunHandler catches the exception, shows its message under the application title, and lets
  // later handlers run.
  void ErrorBoxShowsTheMessageUnderTheApplicationTitle() {
    gamebox::SetApplicationTitle(QStringLiteral("测试游戏盒"));
    MessageBoxWatcher watcher;
    bool after = false;
    gamebox::RunHandler([] { throw std::runtime_error("cannot read blk.bmp"); });
    gamebox::RunHandler([&] { after = true; });
    QVERIFY(after);
    QCOMPARE(watcher.Count(), 1);
    const auto& box = watcher.Boxes().front();
    QCOMPARE(box.caption, QStringLiteral("测试游戏盒"));
    QCOMPARE(box.text, QStringLiteral("cannot read blk.bmp"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // Clears the title so later tests do not see it.
    gamebox::SetApplicationTitle(QString());
  }

  // The watcher the other tests rely on: boxes shown inside another dialog's loop, one shown as
  // another closes, and one opened without a loop of its own are all found.
  void WatcherFindsBoxesInNestedLoops() {
    MessageBoxWatcher watcher;
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] {
      gamebox::ShowNotice(1, QStringLiteral("inside a dialog"));
      QMessageBox outer(QMessageBox::Information, "outer", "outer box", QMessageBox::Ok);
      // A notice shown from inside the finished handler, while the outer box is closing.
      connect(&outer, &QMessageBox::finished,
              [] { gamebox::ShowNotice(3, QStringLiteral("as the outer box closes")); });
      outer.exec();
      dialog.accept();
    });
    // The dialog's own loop runs the timer, so all three boxes appear inside nested event loops.
    dialog.exec();
    QCOMPARE(watcher.Count(), 3);
    QCOMPARE(watcher.Boxes().at(0).text, QStringLiteral("inside a dialog"));
    QCOMPARE(watcher.Boxes().at(1).text, QStringLiteral("outer box"));
    QCOMPARE(watcher.Boxes().at(2).text, QStringLiteral("as the outer box closes"));

    QMessageBox opened(QMessageBox::Warning, "opened", "opened box",
                       QMessageBox::Yes | QMessageBox::No);
    opened.setDefaultButton(QMessageBox::No);
    // open() returns at once; the watcher must still find and close this box, which then returns
    // its default button, No.
    opened.open();
    QVERIFY(watcher.WaitForCount(4));
    QTRY_VERIFY(!opened.isVisible());
    QCOMPARE(opened.result(), int(QMessageBox::No));  // no OK: its default button
  }

  void WaveVolumeRoundTrip() {
    // Overwritten by GetWaveVolume, which must report the same value as AudioVolume.
    uint32_t saved = 0x0BADF00D;
    gamebox::GetWaveVolume(saved);
    QCOMPARE(saved, gamebox::AudioVolume::Instance().Value());
    QSignalSpy changed(&gamebox::AudioVolume::Instance(), &gamebox::AudioVolume::Changed);

    // If the saved value was already 0, this sends no Changed signal, which is why the counts
    // below depend on saved being 0.
    gamebox::SetWaveVolume(0);
    uint32_t now = 1;
    gamebox::GetWaveVolume(now);
    QCOMPARE(now, 0U);
    QCOMPARE(gamebox::AudioVolume::Instance().Level(), 0.0);

    gamebox::SetWaveVolume(0x80001000);  // right louder than left: the louder one counts
    gamebox::GetWaveVolume(now);
    QCOMPARE(now, 0x80001000U);
    // The louder channel, 0x8000, sets the level: 0x8000 / 0xFFFF.
    QCOMPARE(gamebox::AudioVolume::Instance().Level(), double(0x8000) / 0xFFFF);

    gamebox::SetWaveVolume(saved);
    gamebox::GetWaveVolume(now);
    QCOMPARE(now, saved);
    // For example, with saved = 0x10001000: 0, then 0x80001000, then saved gives 3 signals; with
    // saved = 0, the first set is not a change, so there are 2.
    QCOMPARE(changed.count(), saved == 0 ? 2 : 3);
    QCOMPARE(changed.last().at(0).value<uint32_t>(), saved);
    gamebox::SetWaveVolume(saved);  // no change, no signal
    QCOMPARE(changed.count(), saved == 0 ? 2 : 3);
  }

  void ShellOpenHandsTheAddressToTheDesktop() {
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("http", &recorder, "Open");
    QDesktopServices::setUrlHandler("mailto", &recorder, "Open");
    gamebox::ShellOpen(gamebox::SiteUrl + "/ask/");
    gamebox::ShellOpen("mailto:" + gamebox::ContactMail);
    gamebox::ShellOpen(QString());  // nothing to open: nothing happens
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("mailto");
    // Only the two non-empty addresses reached the desktop.
    QCOMPARE(recorder.urls.size(), 2);
    QCOMPARE(recorder.urls.at(0), QUrl("http://www.gamebox.example/ask/"));
    QCOMPARE(recorder.urls.at(1), QUrl("mailto:service@gamebox.example"));
  }

  void ConnectCatalogOpensAGoodCatalogue() {
    ProgramFolder folder;
    MessageBoxWatcher watcher;
    {
      DataModule module;
      QVERIFY(gamebox::ConnectCatalog(folder.CatalogPath(), gamebox::CatalogPassword()));
      QVERIFY(gamebox::DM->ADOConnection1.connected());
      QVERIFY(gamebox::ConnectionText.contains("Data Source=" + folder.CatalogPath() + ";"));
      QVERIFY(gamebox::RunSql(gamebox::DM->ADOQuery1, "select * from config", "Open"));
      QCOMPARE(gamebox::DM->ADOQuery1.FieldAsText("gametitle"),
               std::string(gamebox_test::kCatalogTitle));
      // The check before another program opens it: on a connection of its own.
      QCOMPARE(gamebox::CatalogProblem(folder.CatalogPath(), gamebox::CatalogPassword()),
               QString());
      QVERIFY(gamebox::DM->ADOConnection1.connected());
      QCOMPARE(gamebox::DM->ADOQuery1.FieldAsText("gametitle"),
               std::string(gamebox_test::kCatalogTitle));
    }
    // Once the module is out of scope, DM must be null again.
    QCOMPARE(gamebox::DM, nullptr);  // the module is gone: nothing may use it
    QCOMPARE(watcher.Count(), 0);
  }

  void ConnectCatalogFailsWithOneNotice_data() {
    QTest::addColumn<QString>("damage");
    // What the check before opening another collection says of it.
    QTest::addColumn<QString>("problem");
    QTest::newRow("missing file") << "missing"
                                  << "data.xyx 无法读取";
    QTest::newRow("wrong password") << "password"
                                    << "data.xyx 的密码与本程序设置的游戏库密码不符";
    QTest::newRow("not a database") << "garbage"
                                    << "data.xyx 不是游戏库文件";
    QTest::newRow("empty file") << "empty"
                                << "data.xyx 不是游戏库文件";
    QTest::newRow("a folder") << "folder"
                              << "data.xyx 无法读取";
    QTest::newRow("cut short") << "truncated"
                               << "data.xyx 不是游戏库文件";
    QTest::newRow("cut after its first pages") << "pages"
                                               << "data.xyx 已损坏";
  }
  void ConnectCatalogFailsWithOneNotice() {
    QFETCH(QString, damage);
    QFETCH(QString, problem);
    // A password that must show up nowhere; the catalogue itself has the default one.
    const QString secret = QStringLiteral("Zq9;s'ecr\"et");
    CatalogDescription catalog;
    catalog.games = gamebox_test::MakeGames(2);
    ProgramFolder folder(catalog);
    if (damage == "missing") {
      folder.Remove("data.xyx");
    } else if (damage == "garbage") {
      folder.WriteFile("data.xyx", std::string(8192, 'x'));
    } else if (damage == "empty") {
      folder.WriteFile("data.xyx", "");
    } else if (damage == "folder") {
      folder.Remove("data.xyx");
      std::filesystem::create_directory(folder / "data.xyx");
    } else if (damage == "truncated") {
      const std::string bytes = testing_support::ReadFile(folder / "data.xyx");
      // 3000 bytes is less than one 4096-byte page; 3 * 4096 keeps the first three whole pages.
      folder.WriteFile("data.xyx", bytes.substr(0, 3000));
    } else if (damage == "pages") {
      const std::string bytes = testing_support::ReadFile(folder / "data.xyx");
      folder.WriteFile("data.xyx", bytes.substr(0, 3 * 4096));
    }
    const QString password = damage == "password" ? secret : gamebox::CatalogPassword();
    DataModule module;
    MessageBoxWatcher watcher;
    QVERIFY(!gamebox::ConnectCatalog(folder.CatalogPath(), password));
    QVERIFY(!gamebox::DM->ADOConnection1.connected());
    QCOMPARE(watcher.Count(), 1);
    const auto& box = watcher.Boxes().front();
    QCOMPARE(box.caption, QStringLiteral("错误"));
    QCOMPARE(box.text, kConnectError);
    QCOMPARE(box.icon, QMessageBox::Critical);
    // Neither the wrong password nor the right one may appear in any box.
    QVERIFY(!watcher.AllText().contains(secret));
    QVERIFY(!watcher.AllText().contains(gamebox::CatalogPassword()));

    const QString said = gamebox::CatalogProblem(folder.CatalogPath(), password);
    QVERIFY2(said.startsWith(problem), qPrintable(said));
    QVERIFY(!said.contains(secret) && !said.contains(gamebox::CatalogPassword()));
    // CatalogProblem only returns its text; the count stays at the single connect error.
    QCOMPARE(watcher.Count(), 1);  // told by whoever asked, not here
  }

  void ConnectCatalogQuotesPathAndPassword() {
    testing_support::TempDir dir;
    // A folder name that mixes separators, quotes and a fake key; the path and the password must
    // be quoted so none of it is read as part of the connection string.
    const auto folder = dir / "a;b 'c' \"d\"=e;Data Source=x";
    std::filesystem::create_directory(folder);
    CatalogDescription catalog;
    catalog.password = "p;w'd\"=;Provider=x";
    gamebox_test::WriteCatalog(folder / "data.xyx", catalog);
    const QString path = QString::fromStdString((folder / "data.xyx").string());
    DataModule module;
    MessageBoxWatcher watcher;
    QVERIFY(gamebox::ConnectCatalog(path, QString::fromStdString(catalog.password)));
    QVERIFY(gamebox::RunSql(gamebox::DM->ADOQuery1, "select * from config", "Open"));
    QCOMPARE(gamebox::DM->ADOQuery1.FieldAsText("gametitle"),
             std::string(gamebox_test::kCatalogTitle));
    QCOMPARE(watcher.Count(), 0);

    // The next connect closes the open one first, also when it then fails.
    QVERIFY(!gamebox::ConnectCatalog(path + ".missing", QString::fromStdString(catalog.password)));
    QVERIFY(!gamebox::DM->ADOConnection1.connected());
    QCOMPARE(watcher.Count(), 1);
    QVERIFY(!watcher.AllText().contains(QString::fromStdString(catalog.password)));
  }

  void RunSqlModes_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("open_after");
    QTest::addColumn<QString>("first_title");
    // Only the exact modes "Open" and "Exec" run anything; RunSql returns true only when Open
    // finds rows.
    QTest::newRow("Open with rows, in id order") << "select * from data order by id"
                                                 << "Open" << true << true << "一号";
    QTest::newRow("Open on an empty table stays open") << "select * from config"
                                                       << "Open" << false << true << "";
    // Statements that would fail had they run: these modes run nothing.
    QTest::newRow("open in lower case") << "select * from nosuch"
                                        << "open" << false << false << "";
    QTest::newRow("OPEN in upper case") << "select * from nosuch"
                                        << "OPEN" << false << false << "";
    QTest::newRow("Exec with a blank") << "select * from nosuch"
                                       << "Exec " << false << false << "";
    QTest::newRow("no mode") << "select * from nosuch"
                             << "" << false << false << "";
    // The catalogue is read only: every statement fails to execute, quietly.
    QTest::newRow("Exec of a select") << "select * from data"
                                      << "Exec" << false << false << "";
    QTest::newRow("Exec of a change") << "delete from data"
                                      << "Exec" << false << false << "";
  }
  void RunSqlModes() {
    QFETCH(QString, sql);
    QFETCH(QString, mode);
    QFETCH(bool, result);
    QFETCH(bool, open_after);
    QFETCH(QString, first_title);
    CatalogDescription catalog;
    // With no titles, the config table has no row, so Open on it finds nothing but stays open.
    catalog.titles.clear();  // table config without a row
    catalog.games = {gamebox_test::MakeGame(3, "三号"), gamebox_test::MakeGame(1, "一号"),
                     gamebox_test::MakeGame(2, "二号")};
    ProgramFolder folder(catalog);
    DataModule module;
    MessageBoxWatcher watcher;
    QVERIFY(gamebox::ConnectCatalog(folder.CatalogPath(), gamebox::CatalogPassword()));
    jet::Query& query = gamebox::DM->ADOQuery1;
    // A result left open by an earlier reader, positioned past its first row.
    QVERIFY(gamebox::RunSql(query, "select * from data order by id desc", "Open"));
    query.Next();

    // In every row the query takes the new statement text, and for unknown modes the query ends up
    // closed.
    QCOMPARE(gamebox::RunSql(query, sql, mode), result);
    QCOMPARE(query.active(), open_after);
    QCOMPARE(QString::fromStdString(query.sql()), sql);
    if (!first_title.isEmpty()) {
      QCOMPARE(QString::fromStdString(query.FieldAsText("title")), first_title);
      QCOMPARE(query.RecordCount(), std::size_t{3});
    } else if (open_after) {
      QCOMPARE(query.RecordCount(), std::size_t{0});
      QVERIFY(query.Eof());
    }
    QCoreApplication::processEvents();
    QCOMPARE(watcher.Count(), 0);  // RunSql never shows anything
  }

  // Failures while opening are thrown as jet::Error with code kSql, unlike Exec, which returns
  // false quietly.
  void RunSqlOpenErrorsReachTheCaller() {
    ProgramFolder folder;
    DataModule module;
    QVERIFY(gamebox::ConnectCatalog(folder.CatalogPath(), gamebox::CatalogPassword()));
    try {
      gamebox::RunSql(gamebox::DM->ADOQuery1, "select * from nosuch", "Open");
      QFAIL("an unknown table was not reported");
    } catch (const jet::Error& error) {
      QCOMPARE(error.code(), jet::ErrorCode::kSql);
      QVERIFY2(QString::fromUtf8(error.what()).contains("nosuch"), error.what());
    }
  }

  void RunSqlBindsParameters() {
    CatalogDescription catalog;
    catalog.games = {gamebox_test::MakeGame(1, "Tom's 游戏"), gamebox_test::MakeGame(2, "其他")};
    ProgramFolder folder(catalog);
    DataModule module;
    QVERIFY(gamebox::ConnectCatalog(folder.CatalogPath(), gamebox::CatalogPassword()));
    jet::Query& query = gamebox::DM->ADOQuery1;
    const QString lookup = QStringLiteral("select * from data where title = ?");
    // The value is bound as a parameter, so the apostrophe in the title needs no escaping.
    QVERIFY(gamebox::RunSql(query, lookup, "Open", {std::string("Tom's 游戏")}));
    QCOMPARE(query.FieldAsText("title"), std::string("Tom's 游戏"));
    QCOMPARE(query.FieldAsText("swfname"), std::string("game1.swf"));
    // No row matches, so the result is false, but the query stays open.
    QVERIFY(!gamebox::RunSql(query, lookup, "Open", {std::string("Tom")}));
    QVERIFY(query.active());
  }

  // Characters up to code 32 are cut from both ends; U+3000 and U+00A0 are above it and are kept.
  void TrimCatalogText_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blanks") << "  游戏 名  "
                            << "游戏 名";
    QTest::newRow("control characters")
        << QString("\t\r\n") + QChar(0) + QChar(1) + "x" + QChar(31) + " "
        << "x";
    QTest::newRow("not beyond 32")
        << QString(QChar(0x3000)) + "x" + QChar(0xA0) << QString(QChar(0x3000)) + "x" + QChar(0xA0);
    QTest::newRow("only blanks") << " \t "
                                 << "";
  }
  void TrimCatalogText() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(gamebox::TrimCatalogText(input), expected);
  }
};

QTEST_MAIN(ShareTest)
#include "share_test.moc"
