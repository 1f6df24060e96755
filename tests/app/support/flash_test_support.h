// What the tests of the game player share: the player built for them, test movies, and scripts
// run on the player's page.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>

class QWebEnginePage;

namespace gamebox {
class TShockwaveFlash;
}

namespace gamebox_test {

// Points the player at the page and Ruffle that the build puts in its program folder (target
// player_assets), for tests that run outside that folder.
void UseBuiltPlayer();

// A movie made by tests/app/make_test_movie.py. Colours are "rrggbb".
struct TestMovie {
  QString background = QStringLiteral("0000ff");
  int frames = 1;
  QString square;      // a square of this colour moving one step a frame; empty: none
  double tone = 0;     // a looping tone of this frequency in Hz; 0: silent
  bool probe = false;  // answers a mouse press with kFirstAnswer, the key "a" with kSecondAnswer
  QString load;        // a file (relative to the movie) asked for on the first frame
  bool save = false;   // saves a game: kFirstAnswer on the first run, kSecondAnswer on later ones
};
inline const QColor kFirstAnswer(0xff, 0xff, 0x00);
inline const QColor kSecondAnswer(0xff, 0x00, 0xff);

// Writes movie to path; throws std::runtime_error when the script fails.
QString WriteTestMovie(const QString& path, const TestMovie& movie = {});

// Runs script in the page and waits for its result; an invalid QVariant after timeout_ms.
QVariant EvaluateScript(QWebEnginePage* page, const QString& script, int timeout_ms = 10000);
// Runs script again and again until it gives true or timeout_ms passed.
bool WaitForScript(QWebEnginePage* page, const QString& script, int timeout_ms = 30000);

// The colour the movie shows at the middle of the stage, read back from Ruffle's canvas;
// invalid while no movie is drawn.
QColor StageColour(QWebEnginePage* page);
// Waits until the stage shows colour (each channel within a few steps); false after timeout_ms.
bool WaitForStageColour(QWebEnginePage* page, const QColor& colour, int timeout_ms = 10000);

// Sets the movie and waits until it shows its first frame; false after timeout_ms.
bool ShowMovie(gamebox::TShockwaveFlash& flash, const QString& path, int timeout_ms = 30000);

}  // namespace gamebox_test
