#include "platform/link_label.h"

#include <QCursor>
#include <QMouseEvent>
#include <QStyle>

#include "platform/error_box.h"
#include "platform/shell.h"

namespace gamebox {

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) { setCursor(Qt::PointingHandCursor); }

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A click is a press and a release over the label; dragging off it cancels.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  // Without an address of its own the label opens what it shows.
  const QString target = url_.isEmpty() ? text() : url_;
  if (target.isEmpty()) return;
  bool opened = false;
  RunHandler([&] { opened = ShellOpen(target); });
  // A link the desktop could not open keeps its colour.
  if (opened && !visited_) {
    visited_ = true;
    // Style sheets read the property when the label is polished.
    style()->unpolish(this);
    style()->polish(this);
    update();
  }
}

}  // namespace gamebox
