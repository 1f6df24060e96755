// The Flash control on Ruffle, offscreen: movies loaded, replaced and unloaded (with their sound),
// the program's volume, the right button, keys and clicks, what the page may read, saved games,
// and a clear error when the player cannot start.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "flash_test_support.h"
#include "platform/active_window.h"
#include "platform/audio_volume.h"
#include "platform/shockwave_flash.h"
#include "userdata/game_saves.h"

using gamebox::AudioVolume;
using gamebox::TShockwaveFlash;
using gamebox_test::EvaluateScript;
using gamebox_test::MovieVolume;
using gamebox_test::PlayerCount;
using gamebox_test::RecordedPointerEvents;
using gamebox_test::RecordingFlash;
using gamebox_test::RecordPointerEvents;
using gamebox_test::RuffleMenuHidden;
using gamebox_test::ShowMovie;
using gamebox_test::StagePixels;
using gamebox_test::TestMovie;
using gamebox_test::WaitForScript;
using gamebox_test::WaitForStageColour;
using gamebox_test::WriteTestMovie;

namespace {

constexpr int kSoundTimeoutMs = 15000;

QString FileUrl(const QString& path) {
  return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// The address the control hands the page its movie at.
QString MovieUrl(const TShockwaveFlash& flash) {
  return flash.MovieUrl().toString(QUrl::FullyEncoded);
}

// Where the movie Ruffle runs came from, or "" when no player is on the page.
QString LoadedUrl(QWebEnginePage* page) {
  return EvaluateScript(page, QStringLiteral("gamebox.player ? gamebox.source : ''")).toString();
}

// Where the page's request for url ends (XMLHttpRequest, as the page asks for its movie): "read",
// "status N" or "failed".
QString Fetch(QWebEnginePage* page, const QString& url) {
  const QString script =
      QStringLiteral(
          "window.gamebox_test_fetch = 'pending';"
          "{ const request = new XMLHttpRequest(); request.open('GET', %1);"
          "request.onload = () => window.gamebox_test_fetch = request.status === 200 || "
          "request.status === 0 ? 'read' : 'status ' + request.status;"
          "request.onerror = () => window.gamebox_test_fetch = 'failed'; request.send(); } true")
          .arg(QStringLiteral("'") + url + QStringLiteral("'"));
  EvaluateScript(page, script);
  QString result;
  static_cast<void>(QTest::qWaitFor(
      [&] {
        result = EvaluateScript(page, QStringLiteral("window.gamebox_test_fetch")).toString();
        return result != QLatin1String("pending");
      },
      10000));
  return result;
}

}  // namespace

class FlashPlayerTest : public gamebox_test::WebEngineTest {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid() && movies_.isValid());
    gamebox_test::UseBuiltPlayer();
    green_ = Movie(QStringLiteral("green.swf"), {.background = QStringLiteral("00ff00")});
    red_ = Movie(QStringLiteral("red.swf"), {.background = QStringLiteral("ff0000")});
    tone_ = Movie(QStringLiteral("tone.swf"),
                  {.frames = 24, .square = QStringLiteral("ffffff"), .tone = 440});
    probe_ = Movie(QStringLiteral("probe.swf"), {.probe = true});
  }

  void cleanup() {
    AudioVolume::Instance().SetValue(0xFFFFFFFF);
    gamebox_test::UseBuiltPlayer();
    qunsetenv("QTWEBENGINEPROCESS_PATH");
  }

  // --- Movies

  void LoadsAndReplacesMovies() {
    TShockwaveFlash flash;
    flash.resize(550, 400);
    flash.show();
    QVERIFY2(flash.Page() == nullptr, "the engine starts with the first movie, not before");

    const QList<std::pair<QString, QColor>> movies{
        {green_, Qt::green}, {red_, Qt::red}, {green_, Qt::green}};
    for (const auto& [path, colour] : movies) {
      QVERIFY2(ShowMovie(flash, path), qPrintable(path));
      QVERIFY(WaitForStageColour(flash.Page(), colour));
      QCOMPARE(flash.Movie(), path);
      QCOMPARE(LoadedUrl(flash.Page()), MovieUrl(flash));
      QVERIFY(EvaluateScript(flash.Page(), QStringLiteral("gamebox.player.ruffle().isPlaying"))
                  .toBool());
      // One page, one player: a new movie replaces the old one in place.
      QCOMPARE(PlayerCount(flash.Page()), 1);
    }
    // Another game under the same file name: the new file plays, not a kept copy of the old.
    const QString same = movies_.filePath(QStringLiteral("same.swf"));
    QVERIFY(ShowMovie(flash, WriteTestMovie(same, {.background = "00ff00"})));
    QVERIFY(WaitForStageColour(flash.Page(), Qt::green));
    QVERIFY(ShowMovie(flash, WriteTestMovie(same, {.background = "ff0000"})));
    QVERIFY(WaitForStageColour(flash.Page(), Qt::red));

    // The start sequence of the player window on a running movie changes nothing.
    flash.Play();
    flash.Zoom(100);
    flash.SetLoop(true);
    QVERIFY(
        EvaluateScript(flash.Page(), QStringLiteral("gamebox.player.ruffle().isPlaying")).toBool());
  }

  void PlaceholderStopsTheMovieAndItsSound_data() {
    QTest::addColumn<QString>("placeholder");
    QTest::newRow("the placeholder movie") << QStringLiteral("c:\\zqz.swf");
    QTest::newRow("no path") << QString();
    QTest::newRow("a missing file") << movies_.filePath(QStringLiteral("none.swf"));
    QTest::newRow("a folder") << movies_.path();
  }
  void PlaceholderStopsTheMovieAndItsSound() {
    QFETCH(QString, placeholder);
    TShockwaveFlash flash;
    flash.resize(550, 400);
    flash.show();
    QVERIFY(ShowMovie(flash, tone_));
    QTRY_VERIFY_WITH_TIMEOUT(flash.Page()->recentlyAudible(), kSoundTimeoutMs);

    flash.SetMovie(placeholder);  // reports nothing
    QCOMPARE(flash.Movie(), placeholder);
    QVERIFY(WaitForScript(flash.Page(), QStringLiteral("gamebox.player === null")));
    QCOMPARE(PlayerCount(flash.Page()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!flash.Page()->recentlyAudible(), kSoundTimeoutMs);
    // With no game the sound output rests; the next game wakes it and is heard.
    QVERIFY(
        WaitForScript(flash.Page(), QStringLiteral("sharedAudio.context.state === 'suspended'")));
    QVERIFY(ShowMovie(flash, tone_));
    QTRY_VERIFY_WITH_TIMEOUT(flash.Page()->recentlyAudible(), kSoundTimeoutMs);
    QCOMPARE(EvaluateScript(flash.Page(), QStringLiteral("sharedAudio.context.state")),
             QVariant(QStringLiteral("running")));

    // The same control plays the next game.
    QVERIFY(ShowMovie(flash, green_));
    QCOMPARE(PlayerCount(flash.Page()), 1);
  }

  void PreparedPagePlaysTheFirstMovie_data() {
    QTest::addColumn<QString>("movie_comes");
    QTest::newRow("before the page is ready") << QStringLiteral("at once");
    QTest::newRow("as the page is ready") << QStringLiteral("on load");
    QTest::newRow("while Ruffle warms up") << QStringLiteral("warming");
    QTest::newRow("once Ruffle is warm") << QStringLiteral("warm");
  }
  void PreparedPagePlaysTheFirstMovie() {
    // The program prepares the player while the user looks at the list; a click may come at any
    // moment of that, and the game it asks for plays.
    QFETCH(QString, movie_comes);
    AudioVolume::Instance().SetValue(0);
    TShockwaveFlash flash;
    flash.resize(550, 400);
    flash.show();
    QVERIFY(flash.Prepare());
    QVERIFY(flash.Page() != nullptr);
    if (movie_comes != QLatin1String("at once")) {
      QSignalSpy page_loaded(flash.Page(), &QWebEnginePage::loadFinished);
      QVERIFY(page_loaded.wait(30000));
    }
    if (movie_comes == QLatin1String("warming")) {
      QVERIFY(WaitForScript(flash.Page(), QStringLiteral("gamebox.warming !== null")));
    }
    if (movie_comes == QLatin1String("warm")) {
      QVERIFY(WaitForScript(flash.Page(),
                            QStringLiteral("gamebox.warmed && gamebox.warming === null")));
      // The empty movie that warmed Ruffle up is gone, and with it its player.
      QCOMPARE(PlayerCount(flash.Page()), 0);
    }
    QVERIFY(ShowMovie(flash, tone_));
    // The warm-up's stand-in for animation frames is gone: the game runs on the page's own.
    const QString native_frames =
        QStringLiteral("String(window.requestAnimationFrame).includes('[native code]')");
    QVERIFY(EvaluateScript(flash.Page(), native_frames).toBool());
    QCOMPARE(LoadedUrl(flash.Page()), MovieUrl(flash));
    QCOMPARE(PlayerCount(flash.Page()), 1);
    QCOMPARE(MovieVolume(flash.Page()), 0.0);
    QVERIFY(ShowMovie(flash, green_));
    QVERIFY(WaitForStageColour(flash.Page(), Qt::green));
  }

  void PlaceholderFirstNeedsNoPlayer() {
    // Going back to the list before any game ran must not start (or miss) the web engine.
    QTemporaryDir empty;
    TShockwaveFlash::OverridePlayerDir(empty.path());
    TShockwaveFlash flash;
    flash.SetMovie(QStringLiteral("c:\\zqz.swf"));
    QVERIFY(flash.Page() == nullptr);
    QVERIFY(flash.View() == nullptr);
  }

  void GameLeftAtOnceLeavesNothingPlaying() {
    // A game launched and left before Ruffle is even ready (its first start on a page takes a
    // second): the unload must not overtake the load under way and leave a detached movie
    // playing on where nothing can stop it.
    TShockwaveFlash flash;
    flash.resize(550, 400);
    flash.show();
    flash.SetMovie(tone_);  // starts the engine; the page loads
    flash.SetMovie(QStringLiteral("c:\\zqz.swf"));
    QSignalSpy page_loaded(flash.Page(), &QWebEnginePage::loadFinished);
    QVERIFY(page_loaded.wait(30000));
    QVERIFY(EvaluateScript(flash.Page(), QStringLiteral("gamebox.player === null")).toBool());

    flash.SetMovie(tone_);
    flash.SetMovie(QStringLiteral("c:\\zqz.swf"));
    QVERIFY(WaitForScript(flash.Page(), QStringLiteral("gamebox.player === null")));
    QTest::qWait(4000);  // time for a stray instance to come up and start its sound
    QVERIFY(!flash.Page()->recentlyAudible());
    QCOMPARE(PlayerCount(flash.Page()), 0);
  }

  // --- Volume

  void ProgramVolumeReachesEveryMovie() {
    AudioVolume& volume = AudioVolume::Instance();
    volume.SetValue(0x40004000);  // set before the engine runs
    TShockwaveFlash flash;
    flash.resize(550, 400);
    flash.show();
    QVERIFY(ShowMovie(flash, tone_));
    QVERIFY(WaitForScript(flash.Page(), QStringLiteral("gamebox.volumeOfMovie() !== 1")));
    QVERIFY(qAbs(MovieVolume(flash.Page()) - volume.Level()) < 1e-6);

    // Changed while the movie runs; the louder channel counts.
    volume.SetValue(0x0000FFFF);
    QVERIFY(WaitForScript(flash.Page(), QStringLiteral("gamebox.volumeOfMovie() === 1")));
    QTRY_VERIFY_WITH_TIMEOUT(flash.Page()->recentlyAudible(), kSoundTimeoutMs);

    // Muted: the game really goes silent, and so does the next one.
    volume.SetValue(0);
    QVERIFY(WaitForScript(flash.Page(), QStringLiteral("gamebox.volumeOfMovie() === 0")));
    QTRY_VERIFY_WITH_TIMEOUT(!flash.Page()->recentlyAudible(), kSoundTimeoutMs);
    QVERIFY(ShowMovie(flash, red_));
    QVERIFY(ShowMovie(flash, tone_));
    QCOMPARE(MovieVolume(flash.Page()), 0.0);
    QTest::qWait(2000);
    QVERIFY(!flash.Page()->recentlyAudible());

    volume.SetValue(0xFFFFFFFF);
    QTRY_VERIFY_WITH_TIMEOUT(flash.Page()->recentlyAudible(), kSoundTimeoutMs);
    QCOMPARE(MovieVolume(flash.Page()), 1.0);
  }

  void LongRunsKeepPlayingOnAFreshPage() {
    // Ruffle's memory only grows, so the control starts its page afresh after a number of
    // movies, while the user is back on the list, never in the middle of a game. Games must go
    // on across that as before: each one shows, silent when the program is muted, on the
    // program's background.
    AudioVolume::Instance().SetValue(0);
    TShockwaveFlash flash;
    flash.resize(550, 400);
    flash.show();
    flash.SetBackgroundColor(0x0000FF);
    const QString on_first_page = QStringLiteral("window.gamebox_test_first_page === true");
    const auto check_playing = [&](const QString& movie, const QColor& colour) {
      QVERIFY2(ShowMovie(flash, movie), qPrintable(movie));
      QVERIFY(WaitForStageColour(flash.Page(), colour));
      QCOMPARE(PlayerCount(flash.Page()), 1);
      QCOMPARE(MovieVolume(flash.Page()), 0.0);
      QCOMPARE(EvaluateScript(flash.Page(),
                              QStringLiteral("getComputedStyle(document.body).backgroundColor"))
                   .toString(),
               QStringLiteral("rgb(0, 0, 255)"));
    };
    check_playing(green_, Qt::green);
    if (QTest::currentTestFailed()) return;
    EvaluateScript(flash.Page(), QStringLiteral("window.gamebox_test_first_page = true"));

    // From game to game (a recommendation, the next game from the menu): the page stays.
    for (int n = 0; n < 14; ++n) {
      check_playing(n % 2 == 0 ? red_ : green_, n % 2 == 0 ? QColor(Qt::red) : QColor(Qt::green));
      if (QTest::currentTestFailed()) return;
      QVERIFY2(EvaluateScript(flash.Page(), on_first_page).toBool(),
               qPrintable(QString::number(n)));
    }
    // The placeholder and at once a movie, as the player's full screen does: the game goes on
    // on the same page.
    flash.SetMovie(QStringLiteral("c:\\zqz.swf"));
    check_playing(red_, Qt::red);
    if (QTest::currentTestFailed()) return;
    QTest::qWait(500);
    QVERIFY(EvaluateScript(flash.Page(), on_first_page).toBool());

    // Back on the list: a fresh page comes, warmed up, and plays the next game.
    flash.SetMovie(QStringLiteral("c:\\zqz.swf"));
    QTest::qWait(100);  // the old page goes once the unload is over; asked for afresh each time
    QTRY_VERIFY_WITH_TIMEOUT(
        EvaluateScript(flash.Page(), QStringLiteral("gamebox.warmed === true")).toBool(), 30000);
    QVERIFY(!EvaluateScript(flash.Page(), on_first_page).toBool());
    check_playing(green_, Qt::green);
    if (QTest::currentTestFailed()) return;
    EvaluateScript(flash.Page(), QStringLiteral("window.gamebox_test_first_page = true"));

    // A user who never goes back still gets a fresh page now and then, between two games.
    bool renewed = false;
    for (int n = 0; n < 31 && !renewed; ++n) {
      check_playing(n % 2 == 0 ? red_ : green_, n % 2 == 0 ? QColor(Qt::red) : QColor(Qt::green));
      if (QTest::currentTestFailed()) return;
      renewed = !EvaluateScript(flash.Page(), on_first_page).toBool();
    }
    QVERIFY2(renewed, "31 movies from game to game on one page");
  }

  void MovieThePlayerCannotReadSpoilsNothing() {
    // Ruffle answers a movie it cannot read with its error screen, and the player that shows it
    // stays on it whatever it gets next. The control reports the failure in the log, and the next
    // game plays.
    QByteArray damaged("ZWS\x0d\xc8\0\0\0\x3c\0\0\0", 12);
    for (int i = 0; i < 65; ++i) damaged.append(static_cast<char>(i * 37));
    const QString path = movies_.filePath(QStringLiteral("damaged.swf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(damaged) == damaged.size());
    file.close();

    TShockwaveFlash flash;
    flash.resize(550, 400);
    flash.show();
    QVERIFY(ShowMovie(flash, green_));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("the player cannot play.*damaged")));
    QSignalSpy failed(&flash, &TShockwaveFlash::MovieFailed);
    flash.SetMovie(path);
    QVERIFY(failed.wait(30000));
    QCOMPARE(failed.takeFirst().at(0).toString(), path);
    QVERIFY(ShowMovie(flash, red_));
    QVERIFY(WaitForStageColour(flash.Page(), Qt::red));
    QCOMPARE(PlayerCount(flash.Page()), 1);
    // What the user sees: the game, not the error screen over it.
    QTRY_COMPARE_WITH_TIMEOUT(
        flash.View()->grab().toImage().pixelColor(flash.View()->rect().center()), QColor(Qt::red),
        10000);
  }

  // The page is written for the Ruffle the program ships: under another it plays nothing, and the
  // program hears why.
  void RefusesAnotherRuffle() {
    QTemporaryDir player;
    QVERIFY(gamebox_test::UsePlayerPinnedTo(player.path(), QStringLiteral("0.5.0")));

    TShockwaveFlash flash;
    flash.resize(550, 400);
    flash.show();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Ruffle is not the one")));
    QSignalSpy failed(&flash, &TShockwaveFlash::MovieFailed);
    flash.SetMovie(green_);
    QVERIFY(failed.wait(30000));
    const QList<QVariant> report = failed.takeFirst();
    QCOMPARE(report.at(0).toString(), green_);
    QCOMPARE(report.at(1).value<gamebox::PlayerBridge::Failure>(),
             gamebox::PlayerBridge::Failure::kPlayerVersion);
    QCOMPARE(PlayerCount(flash.Page()), 0);
  }

  // The page reports through the program's bridge object, which lives in a script world of its
  // own: the page's world (Ruffle's and its games') has no way to it, and the title is only a
  // title.
  void BridgeIsOutOfThePagesReach() {
    TShockwaveFlash flash;
    flash.resize(550, 400);
    flash.show();
    QSignalSpy warm(&flash, &TShockwaveFlash::WarmedUp);
    QVERIFY(flash.Prepare());
    QVERIFY(warm.wait(60000));
    QVERIFY(ShowMovie(flash, green_));
    QCOMPARE(EvaluateScript(flash.Page(),
                            QStringLiteral("[typeof qt, typeof QWebChannel, typeof bridgeWorld, "
                                           "document.title].join()")),
             QVariant(QStringLiteral("undefined,undefined,undefined,")));
  }

  // --- Mouse and keyboard

  void RightButtonGoesToTheHook_data() {
    QTest::addColumn<bool>("take");
    QTest::newRow("taken by the program") << true;
    QTest::newRow("left to the game") << false;
  }
  void RightButtonGoesToTheHook() {
    QFETCH(bool, take);
    RecordingFlash flash;
    flash.take = take;
    flash.resize(550, 400);
    flash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&flash));
    QVERIFY(ShowMovie(flash, probe_));
    QVERIFY(RecordPointerEvents(flash.Page()));
    QWidget* target = flash.View()->focusProxy();
    QVERIFY(target != nullptr);

    const QPoint at(120, 90);
    QTest::mousePress(target, Qt::RightButton, {}, at);
    QTest::mouseRelease(target, Qt::RightButton, {}, at);
    QCOMPARE(flash.presses, QList<QPoint>{target->mapToGlobal(at)});

    // The page sees the press only when the program leaves it; Ruffle's menu never opens.
    if (take) {
      QTest::qWait(1000);
      QCOMPARE(RecordedPointerEvents(flash.Page()), QVariant(QVariantList()));
    } else {
      QVERIFY(QTest::qWaitFor(
          [&] { return !RecordedPointerEvents(flash.Page()).toList().isEmpty(); }, 10000));
    }
    QVERIFY(RuffleMenuHidden(flash.Page()));
  }

  void KeysAndClicksReachTheGame() {
    TShockwaveFlash flash;
    flash.resize(550, 400);
    flash.show();
    gamebox::SetActiveWindow(&flash);
    QVERIFY(QTest::qWaitForWindowActive(&flash));
    QVERIFY(ShowMovie(flash, probe_));
    QVERIFY(WaitForStageColour(flash.Page(), Qt::blue));

    // The game has the keyboard without being clicked first.
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus != nullptr && flash.isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_A);
    QVERIFY(WaitForStageColour(flash.Page(), gamebox_test::kSecondAnswer));

    QWidget* target = flash.View()->focusProxy();
    QTest::mouseMove(target, QPoint(200, 150));
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(200, 150));
    QVERIFY(WaitForStageColour(flash.Page(), gamebox_test::kFirstAnswer));

    // And keeps it for the next game.
    QVERIFY(ShowMovie(flash, green_));
    QVERIFY(ShowMovie(flash, probe_));
    QVERIFY(WaitForStageColour(flash.Page(), Qt::blue));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
    QVERIFY(WaitForStageColour(flash.Page(), gamebox_test::kSecondAnswer));
  }

  // --- What the page may read

  void PageReadsOnlyItsOwnFilesAndTheMovie_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    const QString player = TShockwaveFlash::PlayerDir();
    // MOVIE/ stands for the folder of the movie's address, TOKEN for its token.
    QTest::newRow("the movie") << QStringLiteral("MOVIE/green.swf") << true;
    QTest::newRow("the page's script") << FileUrl(player + "player.js") << true;
    QTest::newRow("Ruffle") << FileUrl(player + "ruffle/ruffle.js") << true;
    QTest::newRow("the movie's file") << FileUrl(green_) << false;
    QTest::newRow("another movie beside it") << FileUrl(red_) << false;
    QTest::newRow("another name at the movie's address")
        << QStringLiteral("MOVIE/red.swf") << false;
    QTest::newRow("a path at the movie's address")
        << QStringLiteral("MOVIE/..%2F..%2F..%2Fetc%2Fhostname") << false;
    QTest::newRow("another token")
        << QStringLiteral("gamebox-movie://localhost/00000000000000000000000000000000/green.swf")
        << false;
    QTest::newRow("the token elsewhere")
        << QStringLiteral("gamebox-movie://elsewhere/TOKEN/green.swf") << false;
    QTest::newRow("a system file") << QStringLiteral("file:///etc/hostname") << false;
    QTest::newRow("a link beside the movie") << FileUrl(movies_.filePath("link.swf")) << false;
    QTest::newRow("the web") << QStringLiteral("http://127.0.0.1:%1/") << false;
  }
  void PageReadsOnlyItsOwnFilesAndTheMovie() {
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QFile::remove(movies_.filePath("link.swf"));
    QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), movies_.filePath("link.swf")));
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    if (url.contains(QLatin1String("%1"))) url = url.arg(server.serverPort());

    TShockwaveFlash flash;
    flash.resize(550, 400);
    flash.show();
    QVERIFY(ShowMovie(flash, green_));
    const QString movie = MovieUrl(flash);
    url.replace(QLatin1String("MOVIE/"), movie.left(movie.lastIndexOf(u'/') + 1));
    url.replace(QLatin1String("TOKEN"), movie.section(u'/', 3, 3));
    QSignalSpy blocked(&flash, &TShockwaveFlash::RequestBlocked);
    QCOMPARE(Fetch(flash.Page(), url), allowed ? QStringLiteral("read") : QStringLiteral("failed"));
    // Files and movies are the filter's to refuse; the engine already keeps a local page off the
    // network.
    if (!allowed && !url.startsWith(QLatin1String("http:"))) {
      QTRY_VERIFY(!blocked.isEmpty());
      QCOMPARE(blocked.first().first().toUrl(), QUrl(url));
    }
    QVERIFY2(!server.hasPendingConnections(), "the player reached the network");
  }

  void MovieAskingForAnotherFileGetsNothing() {
    // secret.swf lies beside the game, as any file of the user might: the game may not have it.
    const QString secret = Movie(QStringLiteral("secret.swf"), {.background = "ff00ff"});
    const QString greedy = Movie(QStringLiteral("greedy.swf"), {.load = "secret.swf"});
    TShockwaveFlash flash;
    flash.resize(550, 400);
    flash.show();
    QSignalSpy blocked(&flash, &TShockwaveFlash::RequestBlocked);
    QVERIFY(ShowMovie(flash, greedy));
    QTRY_VERIFY_WITH_TIMEOUT(blocked.contains(QVariantList{QUrl::fromLocalFile(secret)}), 10000);
    QCOMPARE(LoadedUrl(flash.Page()), MovieUrl(flash));
  }

  // --- The movie as stored

  // A game reads its own size as Flash Player gave it for the stored file (a preloader's bar, a
  // game's check that it is whole), not its size unpacked, whatever way the file is packed; this
  // one names "_sans" (every Haxe movie does), so the player hands it over respelled. Packed
  // again, it may come out a few bytes longer than stored (never shorter: zeros fill it up).
  void GameReadsTheSizeOfItsStoredFile_data() {
    QTest::addColumn<QString>("movie");
    using gamebox_test::MoviePacking;
    const QString compiled = QStringLiteral(GAMEBOX_LOADED_BYTES_AVM2);
    const QString stem = movies_.filePath(QStringLiteral("loaded-bytes"));
    QTest::newRow("zlib, as compiled") << compiled;
    QTest::newRow("uncompressed") << gamebox_test::RepackMovie(compiled, stem + "-none.swf",
                                                               MoviePacking::kNone);
    QTest::newRow("LZMA") << gamebox_test::RepackMovie(compiled, stem + "-lzma.swf",
                                                       MoviePacking::kLzma);
  }
  void GameReadsTheSizeOfItsStoredFile() {
    QFETCH(QString, movie);
    const qint64 stored = QFileInfo(movie).size();
    TShockwaveFlash flash;
    flash.resize(550, 400);
    flash.show();
    QVERIFY(ShowMovie(flash, movie));

    // Four squares on the stage: bytesLoaded and bytesTotal, 18 bits a square (see LoadedBytes).
    QList<QPointF> squares;
    for (int k = 0; k < 4; ++k) squares << QPointF(40 + k * 60, 220);
    QList<qint64> read;
    const bool drawn = QTest::qWaitFor(
        [&] {
          const QList<QColor> colours = StagePixels(flash.Page(), squares, QSizeF(550, 400));
          if (colours.size() != 4) return false;
          read.clear();
          for (int k = 0; k < 4; k += 2) {
            qint64 value = 0;
            for (const QColor& colour : {colours[k], colours[k + 1]}) {
              for (const int channel : {colour.red(), colour.green(), colour.blue()}) {
                value = value * 64 + std::lround((channel - 2) / 4.0);
              }
            }
            read << value;
          }
          return read[1] > 0;
        },
        10000);
    QVERIFY(drawn);
    QCOMPARE(read[0], read[1]);
    if (QTest::currentDataTag() == QLatin1String("uncompressed")) {
      QCOMPARE(read[1], stored);  // respelled where it lies
    } else {
      QVERIFY2(read[1] >= stored && read[1] <= stored + 8,
               qPrintable(QStringLiteral("%1 of %2").arg(read[1]).arg(stored)));
    }
  }

  // A movie that needs no respelling reaches the page as its file holds it, in every packing,
  // with its type and its length declared before it comes.
  void PageGetsTheStoredFile_data() {
    QTest::addColumn<QString>("movie");
    using gamebox_test::MoviePacking;
    QTest::newRow("uncompressed") << green_;
    QTest::newRow("zlib") << gamebox_test::RepackMovie(green_, movies_.filePath("green-zlib.swf"),
                                                       MoviePacking::kZlib);
    QTest::newRow("LZMA") << gamebox_test::RepackMovie(green_, movies_.filePath("green-lzma.swf"),
                                                       MoviePacking::kLzma);
    // As a respelled zlib movie that packed shorter than it was stored comes: Ruffle plays it.
    const QString padded = gamebox_test::RepackMovie(
        green_, movies_.filePath("green-zlib-zeros.swf"), MoviePacking::kZlib);
    QFile file(padded);
    if (file.open(QIODevice::Append)) file.write(QByteArray(40, '\0'));
    QTest::newRow("zlib, zeros after") << padded;
  }
  void PageGetsTheStoredFile() {
    QFETCH(QString, movie);
    QFile file(movie);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    TShockwaveFlash flash;
    flash.resize(550, 400);
    flash.show();
    QVERIFY(ShowMovie(flash, movie));
    QVERIFY(WaitForStageColour(flash.Page(), Qt::green));
    EvaluateScript(
        flash.Page(),
        QStringLiteral(
            "window.gamebox_test_served = null; { const request = new XMLHttpRequest();"
            "request.open('GET', %1); request.responseType = 'arraybuffer';"
            "request.onload = (event) => window.gamebox_test_served = ["
            "request.getResponseHeader('content-type'),"
            "event.lengthComputable ? String(event.total) : '',"
            "Array.from(new Uint8Array(request.response), (b) => b.toString(16).padStart(2, '0'))"
            ".join('')];"
            "request.onerror = () => window.gamebox_test_served = []; request.send(); } true")
            .arg(QStringLiteral("'") + MovieUrl(flash) + QStringLiteral("'")));
    QVERIFY(WaitForScript(flash.Page(), QStringLiteral("window.gamebox_test_served !== null")));
    const QStringList parts =
        EvaluateScript(flash.Page(), QStringLiteral("window.gamebox_test_served")).toStringList();
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts[0], QStringLiteral("application/x-shockwave-flash"));
    QCOMPARE(parts[1], QString::number(stored.size()));
    QVERIFY(QByteArray::fromHex(parts[2].toLatin1()) == stored);
  }

  // --- Saved games

  // A game's saves reach the control's keeper by the movie's file name, under the save's own
  // name, and come back from it: the same movie in another folder (another temp folder, another
  // program slot) finds them, in a player made afresh.
  void SavedGamesOutliveThePlayer() {
    QTemporaryDir kept;
    QTemporaryDir elsewhere;
    gamebox::GameSaves saves(kept.filePath(QStringLiteral("saves")));
    const gamebox::MovieSaves keeper{
        [&](const QString& movie) { return saves.Entries(movie); },
        [&](const QString& movie, const QJsonObject& changes) { saves.Apply(movie, changes); }};
    const QString save = Movie(QStringLiteral("save.swf"), {.save = true});
    const QString moved = elsewhere.filePath(QStringLiteral("save.swf"));
    QVERIFY(QFile::copy(save, moved));
    for (const auto& [path, answer] : {std::pair{save, gamebox_test::kFirstAnswer},
                                       std::pair{moved, gamebox_test::kSecondAnswer}}) {
      auto flash = std::make_unique<TShockwaveFlash>();
      flash->SetMovieSaves(keeper);
      flash->resize(550, 400);
      flash->show();
      QVERIFY(ShowMovie(*flash, path));
      QVERIFY(WaitForStageColour(flash->Page(), answer));
      QTRY_COMPARE_WITH_TIMEOUT(saves.Entries(QStringLiteral("save.swf")).keys(),
                                QStringList{QStringLiteral("save")}, 10000);
      flash.reset();
    }
  }

  // A save too large for the program fails alone and the game learns it from flush(); the small
  // save made in the same frame is kept. The stage: green when the small one was flushed, blue
  // when the large one was refused; red (0x400000) alone would mean the other way round.
  void SaveTooLargeFailsAloneAndTheGameKnows() {
    QTemporaryDir kept;
    gamebox::GameSaves saves(kept.filePath(QStringLiteral("saves")));
    TShockwaveFlash flash;
    flash.SetMovieSaves(
        {[&](const QString& movie) { return saves.Entries(movie); },
         [&](const QString& movie, const QJsonObject& changes) { saves.Apply(movie, changes); }});
    flash.resize(550, 400);
    flash.show();
    const QString movie = movies_.filePath(QStringLiteral("big_save.swf"));
    QVERIFY(QFile::copy(QStringLiteral(GAMEBOX_BIG_SAVE_AVM2), movie));
    QVERIFY(ShowMovie(flash, movie));
    QVERIFY(WaitForStageColour(flash.Page(), QColor(0x40, 0x80, 0x80), 30000));
    QTRY_COMPARE_WITH_TIMEOUT(saves.Entries(QStringLiteral("big_save.swf")).keys(),
                              QStringList{QStringLiteral("small")}, 10000);
  }

  // --- Zoom, quality, background

  void ZoomQualityAndBackgroundReachRuffle() {
    TShockwaveFlash flash;
    flash.resize(550, 400);
    flash.show();
    QCOMPARE(flash.Quality(), TShockwaveFlash::kQualityHigh);
    flash.SetQuality(TShockwaveFlash::kQualityLow);
    flash.SetQuality(7);  // not a quality: ignored
    QCOMPARE(flash.Quality(), TShockwaveFlash::kQualityLow);
    flash.SetBackgroundColor(0x336699);
    QVERIFY(ShowMovie(flash, green_));
    const auto transform = [&] {
      return EvaluateScript(flash.Page(), QStringLiteral("gamebox.player.style.transform"))
          .toString();
    };
    QCOMPARE(EvaluateScript(flash.Page(),
                            QStringLiteral("gamebox.player.ruffle().loadedConfig.quality")),
             QVariant(QStringLiteral("low")));
    QCOMPARE(EvaluateScript(flash.Page(),
                            QStringLiteral("getComputedStyle(document.body).backgroundColor")),
             QVariant(QStringLiteral("rgb(51, 102, 153)")));
    QCOMPARE(flash.Page()->backgroundColor(), QColor(0x33, 0x66, 0x99));

    QCOMPARE(transform(), QString());
    flash.Zoom(50);  // twice the size
    QVERIFY(WaitForScript(flash.Page(),
                          QStringLiteral("gamebox.player.style.transform === 'scale(2)'")));
    flash.Zoom(100);
    QTest::qWait(200);
    QCOMPARE(transform(), QStringLiteral("scale(2)"));
    flash.Zoom(0);  // back to the whole movie
    QVERIFY(WaitForScript(flash.Page(), QStringLiteral("gamebox.player.style.transform === ''")));
    // A new movie starts whole.
    flash.Zoom(50);
    QVERIFY(ShowMovie(flash, red_));
    QCOMPARE(transform(), QString());
  }

  // --- A player that cannot start

  void MissingPlayerIsAClearError_data() {
    QTest::addColumn<QStringList>("files");       // player files present in a fresh folder
    QTest::addColumn<QString>("missing");         // what the message must name
    QTest::addColumn<QByteArray>("engine_path");  // QTWEBENGINEPROCESS_PATH, when set
    const QStringList page{"player.html", "player.js"};
    QTest::newRow("no page") << QStringList() << "player.html" << QByteArray();
    QTest::newRow("no Ruffle") << page << "ruffle.js" << QByteArray();
    QTest::newRow("no Ruffle engine")
        << page + QStringList{"ruffle/ruffle.js"} << "*.wasm" << QByteArray();
    QTest::newRow("no web engine") << QStringList{"*"} << "/nonexistent/QtWebEngineProcess"
                                   << QByteArray("/nonexistent/QtWebEngineProcess");
  }
  void MissingPlayerIsAClearError() {
    QFETCH(QStringList, files);
    QFETCH(QString, missing);
    QFETCH(QByteArray, engine_path);
    QTemporaryDir player;
    if (files != QStringList{"*"}) {
      QVERIFY(QDir(player.path()).mkdir(QStringLiteral("ruffle")));
      for (const QString& name : files) {
        QVERIFY(QFile::copy(TShockwaveFlash::PlayerDir() + name, player.filePath(name)));
      }
      TShockwaveFlash::OverridePlayerDir(player.path());
    }
    if (!engine_path.isEmpty()) qputenv("QTWEBENGINEPROCESS_PATH", engine_path);

    TShockwaveFlash flash;
    flash.resize(550, 400);
    flash.show();
    // Preparing says no and leaves the control as it was.
    QVERIFY(!flash.Prepare());
    QVERIFY(flash.Page() == nullptr);
    QString message;
    try {
      flash.SetMovie(green_);
    } catch (const std::runtime_error& error) {
      message = QString::fromUtf8(error.what());
    }
    QVERIFY2(message.startsWith(QStringLiteral("The game player is missing: ")),
             qPrintable(message));
    QVERIFY2(message.contains(missing), qPrintable(message));
    QVERIFY(flash.Page() == nullptr);

    // Once the player is back, the same control plays.
    cleanup();
    QVERIFY(ShowMovie(flash, green_));
  }

 private:
  QString Movie(const QString& name, const TestMovie& movie) {
    return WriteTestMovie(movies_.filePath(name), movie);
  }

  QTemporaryDir movies_;
  QString green_, red_, tone_, probe_;
};

QTEST_MAIN(FlashPlayerTest)
#include "flash_player_test.moc"
