// What the tests of the game player share: the web engine set up for a test, the player built for
// them, test movies, and scripts run on the player's page.
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include "platform/shockwave_flash.h"

class QWebEnginePage;

namespace gamebox_test {

// Points the player at the page and Ruffle that the build puts in its program folder (target
// player_assets), for tests that run outside that folder.
void UseBuiltPlayer();
// Points the player at a copy of the built one in folder whose page is written for Ruffle
// `version`, not for the one it ships; false when the copy could not be made.
bool UsePlayerPinnedTo(const QString& folder, const QString& version);

// The base of a test object whose tests run the web engine. The engine shares its GL contexts
// with the widgets, which must be said before the application exists (Qt Test's initMain hook);
// its data and cache, the games' saved data among them, stay in home_, a folder of the test's own,
// away from the user's.
class WebEngineTest : public QObject {
 public:
  static void initMain();

 protected:
  WebEngineTest();

  QTemporaryDir home_;  // check isValid() in initTestCase
};

// A control whose right-button hook records where it was pressed, and takes the press or leaves
// it to the game.
class RecordingFlash : public gamebox::TShockwaveFlash {
 public:
  bool take = true;
  QList<QPoint> presses;

 protected:
  bool RightButtonDown(const QPoint& global_pos) override;
};

// A movie made by tests/app/make_test_movie.py. Colours are "rrggbb".
struct TestMovie {
  QString background = QStringLiteral("0000ff");
  int frames = 1;
  QString square;      // a square of this colour moving one step a frame; empty: none
  double tone = 0;     // a looping tone of this frequency in Hz; 0: silent
  bool probe = false;  // answers a mouse press with kFirstAnswer, the key "a" with kSecondAnswer
  QString load;        // a file (relative to the movie) asked for on the first frame
  bool save = false;   // saves a game: kFirstAnswer on the first run, kSecondAnswer on later ones
  QStringList text_rows;  // one row of Chinese device text per font name, on a white stage
  QString link;           // opened in a new window when the stage is clicked
  QString link_at_start;  // opened on the first frame, with nobody clicking
  bool full_screen_button = false;  // a click on the stage asks for full screen
  bool input_field = false;  // a field to type into, its characters spelt by squares below it
};
// Where --text-rows puts its rows on the 550 x 400 stage: row i spans kTextTop + i * kTextRow
// pixels down for kTextRow pixels.
inline constexpr int kStageWidth = 550;
inline constexpr int kStageHeight = 400;
inline constexpr int kTextTop = 10;
inline constexpr int kTextRow = 38;
// The font names the device-text movies show, one row each (tests/CMakeLists.txt): every kind
// of name a game gives, then two installed faces as references for the kind each should take.
inline const QStringList kDeviceFontRows = QStringLiteral(GAMEBOX_DEVICE_FONT_ROWS).split(u'|');
// The AVM2 movie (Haxe) with the same rows as TestMovie{.text_rows = kDeviceFontRows}.
inline const QString kDeviceTextAvm2 = QStringLiteral(GAMEBOX_DEVICE_TEXT_AVM2);
// How much ink text row `row` holds, in a picture of the whole stage (any size).
double TextRowInk(const QImage& stage, int row);
inline const QColor kFirstAnswer(0xff, 0xff, 0x00);
inline const QColor kSecondAnswer(0xff, 0x00, 0xff);

// Writes movie to path; throws std::runtime_error when the script fails.
QString WriteTestMovie(const QString& path, const TestMovie& movie = {});

// The ways an SWF file may be stored: uncompressed (FWS), zlib (CWS), LZMA (ZWS).
enum class MoviePacking { kNone, kZlib, kLzma };
// Writes the movie at from (FWS or CWS) to `to`, stored the given way, and returns `to`; throws
// std::runtime_error when from cannot be read.
QString RepackMovie(const QString& from, const QString& to, MoviePacking packing);

// Runs script in the page and waits for its result; an invalid QVariant after timeout_ms.
QVariant EvaluateScript(QWebEnginePage* page, const QString& script, int timeout_ms = 10000);
// Runs script again and again until it gives true or timeout_ms passed.
bool WaitForScript(QWebEnginePage* page, const QString& script, int timeout_ms = 30000);

// Has the page record every mouse press and context-menu request that reaches it, before the
// movie sees them; false when the script did not run.
bool RecordPointerEvents(QWebEnginePage* page);
// What the page recorded since RecordPointerEvents, as a list of event types.
QVariant RecordedPointerEvents(QWebEnginePage* page);
// Whether Ruffle's own context menu is closed.
bool RuffleMenuHidden(QWebEnginePage* page);

// How many Ruffle players the page holds.
int PlayerCount(QWebEnginePage* page);
// The volume of the movie Ruffle runs; -1 without a movie.
double MovieVolume(QWebEnginePage* page);

// The colours the movie shows at points of its stage (of size stage), read back from Ruffle's
// canvas; empty while no movie is drawn.
QList<QColor> StagePixels(QWebEnginePage* page, const QList<QPointF>& points, const QSizeF& stage);
// The colour the movie shows at the middle of the stage, read back from Ruffle's canvas;
// invalid while no movie is drawn.
QColor StageColour(QWebEnginePage* page);
// Waits until the stage shows colour (each channel within a few steps); false after timeout_ms.
bool WaitForStageColour(QWebEnginePage* page, const QColor& colour, int timeout_ms = 10000);

// Sets the movie and waits until it shows its first frame; false after timeout_ms.
bool ShowMovie(gamebox::TShockwaveFlash& flash, const QString& path, int timeout_ms = 30000);

}  // namespace gamebox_test
