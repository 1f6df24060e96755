// What the benchmarks that run the real main window share: a home of their own for the web
// engine and the extracted movies, and the main window started on a program folder as the
// program's entry starts it (without its event loop), and closed again.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace gamebox {
class TFrmMain;
}

namespace gamebox_bench {

// Points the temp folder and the web engine's data (the games' saved data among them) into
// scratch, so that a first launch is a first one indeed and the user's own data is left alone.
// Before the application object; false when scratch is not usable.
bool UseScratchHome(const QTemporaryDir& scratch);

// The main window and the data module on the program folder dir (its data.xyx, its player),
// shown; null, with the reason on stderr, where dir has no catalogue. After the application.
gamebox::TFrmMain* StartMainWindow(const QString& dir);

// Closes what StartMainWindow started, and the player window if a game made one.
void CloseMainWindow(gamebox::TFrmMain* window);

// Runs the event loop for ms milliseconds, as the program does while the user looks.
void Wait(int ms);

}  // namespace gamebox_bench
