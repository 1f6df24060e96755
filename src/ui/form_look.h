// What the program's forms share in how they look and where they open.
#pragma once

class QWidget;

namespace gamebox {

// The forms were laid out for 宋体 at 12 pixels; the window and its children take that font.
void SetFormFont(QWidget* window);
// Moves window, frame included, to the middle of the available area of its screen.
void CentreOnScreen(QWidget* window);

}  // namespace gamebox
