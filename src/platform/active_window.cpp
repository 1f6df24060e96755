#include "platform/active_window.h"

#include <QApplication>
#include <QtGlobal>

namespace gamebox {

void SetActiveWindow(QWidget* window) {
  // Qt 6.5 marked this deprecated in favour of QWidget::activateWindow, which only asks the window
  // system and so changes nothing in the cases above; Qt has no other way to say it (6.4 to 6.11).
  QT_WARNING_PUSH
  QT_WARNING_DISABLE_DEPRECATED
  QApplication::setActiveWindow(window);
  QT_WARNING_POP
}

}  // namespace gamebox
