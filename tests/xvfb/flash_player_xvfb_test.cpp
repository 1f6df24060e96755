// The Flash control on a real display (run by run_with_window_manager.sh): what the user sees on
// the screen, and the real mouse and keyboard of the X server (xdotool).
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app_test_support.h"
#include "flash_test_support.h"
#include "platform/shockwave_flash.h"
#include "xvfb_test_support.h"

using gamebox::TShockwaveFlash;
using gamebox_test::ClickAt;
using gamebox_test::Near;
using gamebox_test::PressKey;
using gamebox_test::RecordedPointerEvents;
using gamebox_test::RecordingFlash;
using gamebox_test::RecordPointerEvents;
using gamebox_test::RuffleMenuHidden;
using gamebox_test::Screenshot;
using gamebox_test::ShowMovie;
using gamebox_test::WriteTestMovie;

namespace {

// The share of the picture's pixels within a few steps of colour.
double Share(const QImage& image, const QColor& colour) {
  // Walks every pixel and lets Near decide how close counts, so the result is the fraction of the
  // picture near colour, from 0 to 1.
  qint64 matching = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (Near(image.pixelColor(x, y), colour)) ++matching;
    }
  }
  // For example, 220,000 matching pixels in an 800 x 400 shot give 220000 / 320000 = 0.6875.
  return static_cast<double>(matching) / (static_cast<double>(image.width()) * image.height());
}

// Takes fresh screenshots of the widget for up to 15 seconds until at least share of their pixels
// are near colour; false if that never happens.
bool WaitForScreen(const QWidget& widget, const QColor& colour, double share) {
  return QTest::qWaitFor([&] { return Share(Screenshot(widget), colour) >= share; }, 15000);
}

}  // namespace

class FlashPlayerXvfbTest : public gamebox_test::WebEngineTest {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Every movie is written into movies_, so both temporary folders must exist before any case
    // runs; without a display the whole test is skipped.
    QVERIFY(home_.isValid() && movies_.isValid());
    if (const QString missing = gamebox_test::MissingDisplay(); !missing.isEmpty()) {
      QSKIP(qPrintable(missing));
    }
    gamebox_test::UseBuiltPlayer();
  }

  void MovieShowsItsColours() {
    const QString green = Movie("green.swf", {.background = "00ff00"});
    const QString red = Movie("red.swf", {.background = "ff0000"});
    TShockwaveFlash flash;
    // Blue is the control's own colour, so a screen that is almost all blue means no movie is
    // drawn.
    flash.SetBackgroundColor(0x0000ff);
    // Wider than the movie (550 x 400): the whole movie shows at the control's height, with bars
    // beside it.
    flash.resize(800, 400);
    flash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&flash));
    QVERIFY(WaitForScreen(flash, Qt::blue, 0.99));  // no movie yet: the control's colour

    QVERIFY(ShowMovie(flash, green));
    // Waits for a rough 0.6 of green first, then checks the exact layout on a single screenshot.
    QVERIFY(WaitForScreen(flash, Qt::green, 0.6));
    const QImage shot = Screenshot(flash);
    // Scaled to the control's height of 400, the movie stays 550 wide, so green covers 550 / 800 =
    // 0.6875 of the control, within 0.02.
    QVERIFY2(qAbs(Share(shot, Qt::green) - 550.0 / 800) < 0.02,
             qPrintable(QString::number(Share(shot, Qt::green))));
    // Each bar is (800 - 550) / 2 = 125 pixels wide, together 0.3125 of the control, hence the
    // 0.28 bound; x = 10 lies in the left bar and x = 400 in the movie.
    QVERIFY(Share(shot, Qt::black) > 0.28);  // the letterbox bars
    QVERIFY(Near(shot.pixelColor(10, 200), Qt::black));
    QVERIFY(Near(shot.pixelColor(400, 200), Qt::green));

    QVERIFY(ShowMovie(flash, red));
    QVERIFY(WaitForScreen(flash, Qt::red, 0.6));
    // After this path is set, the control must return to its own blue.
    flash.SetMovie(QStringLiteral("c:\\zqz.swf"));
    QVERIFY(WaitForScreen(flash, Qt::blue, 0.99));
  }

  void MovieMoves() {
    // A white square on black over 48 frames, so any movement changes the screenshot.
    const QString moving =
        Movie("moving.swf", {.background = "000000", .frames = 48, .square = "ffffff"});
    TShockwaveFlash flash;
    flash.resize(550, 400);
    flash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&flash));
    QVERIFY(ShowMovie(flash, moving));
    // 1% white only proves a frame is drawn before the reference shot is taken.
    QVERIFY(WaitForScreen(flash, Qt::white, 0.01));
    const QImage first = Screenshot(flash);
    QTest::qWait(300);
    QVERIFY(Screenshot(flash) != first);
  }

  void RightClickOpensOnlyTheProgramsMenu() {
    const QString probe = Movie("probe.swf", {.probe = true});
    RecordingFlash flash;
    flash.resize(550, 400);
    flash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&flash));
    QVERIFY(ShowMovie(flash, probe));
    QVERIFY(WaitForScreen(flash, Qt::blue, 0.6));
    // Recording starts only once the probe shows its blue.
    QVERIFY(RecordPointerEvents(flash.Page()));

    const QPoint at = flash.mapToGlobal(QPoint(300, 170));
    // The press must reach the control's own handler exactly once, at the clicked global point.
    QVERIFY(ClickAt(at, 3));
    QTRY_COMPARE(flash.presses, QList<QPoint>{at});
    // A second gives any stray page event or menu time to appear before the checks that none did.
    QTest::qWait(1000);
    QCOMPARE(RecordedPointerEvents(flash.Page()), QVariant(QVariantList()));
    QVERIFY(RuffleMenuHidden(flash.Page()));
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    // Nothing happened in the game either.
    QVERIFY(WaitForScreen(flash, Qt::blue, 0.6));
  }

  void GameKeepsTheKeyboardWhenMovedToAnotherWindow() {
    // The player window moves the control between the main window and a full-screen window of
    // its own; the page stays alive and the game keeps the keyboard in either.
    const QString probe = Movie("probe.swf", {.probe = true});
    QWidget docked;
    docked.resize(600, 450);
    QWidget full;
    full.resize(700, 500);
    // The control starts as a child of docked; the loop moves it to full, docked, full, hiding the
    // window it leaves before reparenting.
    auto* flash = new TShockwaveFlash(&docked);
    flash->resize(550, 400);
    docked.show();
    QVERIFY(QTest::qWaitForWindowActive(&docked));
    QVERIFY(ShowMovie(*flash, probe));
    QWebEnginePage* page = flash->Page();

    QWidget* previous = &docked;
    for (QWidget* window : {&full, &docked, &full}) {
      previous->hide();
      flash->setParent(window);
      flash->show();
      window->show();
      window->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(window));
      // The same page object after each move shows the move kept the page rather than making a new
      // one.
      QCOMPARE(flash->Page(), page);
      QVERIFY(ShowMovie(*flash, probe));  // the player reloads the game at each switch
      QVERIFY(WaitForScreen(*flash, Qt::blue, 0.6));
      // Focus must be inside the control before the key is typed, or the key would not reach the
      // game.
      QTRY_VERIFY(QApplication::focusWidget() != nullptr &&
                  flash->isAncestorOf(QApplication::focusWidget()));
      QVERIFY(PressKey(QStringLiteral("a")));
      QVERIFY(WaitForScreen(*flash, gamebox_test::kSecondAnswer, 0.6));
      previous = window;
    }
    // After the loop the control's parent is full; it is deleted here, before either window goes
    // out of scope.
    delete flash;
  }

  void KeyboardAndMouseReachTheGame() {
    const QString probe = Movie("probe.swf", {.probe = true});
    TShockwaveFlash flash;
    flash.resize(550, 400);
    flash.show();
    QVERIFY(QTest::qWaitForWindowActive(&flash));
    QVERIFY(ShowMovie(flash, probe));
    QVERIFY(WaitForScreen(flash, Qt::blue, 0.6));
    // The key turns the probe's stage to the second answer's colour and the click at the centre of
    // the 550 x 400 control to the first; each is waited for at 60% coverage.
    QVERIFY(PressKey(QStringLiteral("a")));
    QVERIFY(WaitForScreen(flash, gamebox_test::kSecondAnswer, 0.6));
    QVERIFY(ClickAt(flash.mapToGlobal(QPoint(275, 200))));
    QVERIFY(WaitForScreen(flash, gamebox_test::kFirstAnswer, 0.6));
  }

 private:
  QString Movie(const QString& name, const gamebox_test::TestMovie& movie) {
    // Writes the movie into the test's temporary folder and returns the path WriteTestMovie gives
    // back.
    return WriteTestMovie(movies_.filePath(name), movie);
  }

  // Lives as long as the test object, so the movies of every case share one folder for the run.
  QTemporaryDir movies_;
};

QTEST_MAIN(FlashPlayerXvfbTest)
#include "flash_player_xvfb_test.moc"
