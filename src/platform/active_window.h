// Telling the application which window is active where the window system will not.
#pragma once

class QWidget;

namespace gamebox {

// Makes the window QApplication's active window at once, with no word from the window system.
// For the cases where that word never comes: the window that had the keyboard became a child of
// the one that still has the window system's focus (no activation follows), or a compositor that
// gives no window the keyboard (weston's headless backend has no seat). Anywhere else,
// QWidget::activateWindow asks the window system, as a program should.
void SetActiveWindow(QWidget* window);

}  // namespace gamebox
