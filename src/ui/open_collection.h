// "打开游戏合集…": another collection plays in a fresh program, which starts the way every program
// starts; this one ends once the new one shows its main window. The new program tells it so
// through a local socket in this program's private temp folder, named in its environment.
#pragma once

#include <QString>

class QWidget;

namespace gamebox {

// Asks for a folder and opens it. A folder that is no collection is refused with the error
// notice naming what is wrong, and nothing else happens.
void ChooseAndOpenCollection(QWidget* parent);

// Opens folder, checked first as ChooseAndOpenCollection checks the one chosen.
void OpenCollectionFolder(const QString& folder);

// Starts a fresh program on folder (already checked) and closes the main window once its window
// shows. Throws std::runtime_error when the program cannot be started.
void OpenCollection(const QString& folder);

// In a program started by OpenCollection: tells the program that started it once the main
// window has shown. Does nothing in a program started otherwise.
void TellOpenerWhenShown();

}  // namespace gamebox
