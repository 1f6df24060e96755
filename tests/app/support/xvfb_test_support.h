// What the tests on a real display share: the pointer and keys driven through the X server
// (xdotool) as a user drives them, and what the screen shows. Under a Wayland compositor, where
// no client may drive the pointer or read the screen, the same calls go through Qt's window-system
// input queue (QTest) and read what the windows drew.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace gamebox {
class TFrmMain;
}

namespace gamebox_test {

// Whether the program runs as a Wayland client.
bool OnWayland();
// Why a test of the real display cannot run here (no X display, no xdotool); empty when it can.
QString MissingDisplay();

// Runs xdotool with arguments against the X server; false when it failed (always on Wayland).
bool Xdotool(const QStringList& arguments);
// Moves the pointer to global, lets it settle there, and clicks button (1 left, 3 right) repeat
// times.
bool ClickAt(QPoint global, int button = 1, int repeat = 1);
// Presses and releases key ("a", "Escape").
bool PressKey(const QString& key);
// Clicks game k in the main window's list, as the user does; true once the player window shows.
bool ClickGameInList(const gamebox::TFrmMain& window, int k, int timeout_ms = 30000);

// Where widget is on the screen.
QRect GlobalRect(const QWidget* widget);
// What the screen shows in rect (global coordinates), as the X server has it.
QImage Screenshot(const QRect& rect);
// What the screen shows where widget is.
QImage Screenshot(const QWidget& widget);

}  // namespace gamebox_test
