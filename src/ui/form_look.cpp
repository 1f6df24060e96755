/*
 * Gives a window the forms' shared font and places it in the middle of its screen; each function
 * acts on the window it is given alone.
 */
#include "ui/form_look.h"

#include <QFont>
#include <QScreen>
#include <QWidget>

namespace gamebox {

void SetFormFont(QWidget* window) {
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(12);
  window->setFont(font);
}

void CentreOnScreen(QWidget* window) {
  const QScreen* screen = window->screen();
  // A window without a screen stays where it is.
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  const QSize size = window->frameGeometry().size();
  // With an available area at (0,0) of 1920×1040 and a frame of 800×600, the window moves to
  // (560,220).
  window->move(available.x() + (available.width() - size.width()) / 2,
               available.y() + (available.height() - size.height()) / 2);
}

}  // namespace gamebox
