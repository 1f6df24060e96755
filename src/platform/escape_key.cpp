#include "platform/escape_key.h"

#include <QApplication>
#include <QKeyEvent>

#include "platform/error_box.h"

namespace gamebox {

EscapeKeyFilter::EscapeKeyFilter(std::function<void()> handler, QObject* parent, int key)
    : QObject(parent), handler_(std::move(handler)), key_(key) {
  QCoreApplication::instance()->installEventFilter(this);
}

EscapeKeyFilter::~EscapeKeyFilter() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool EscapeKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease) {
    return QObject::eventFilter(watched, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != key_ || key->modifiers() != Qt::NoModifier) {
    return QObject::eventFilter(watched, event);
  }
  // An open menu or a modal dialog keeps its own keys (Esc closing it); everywhere else the key
  // is ours.
  if (QApplication::activePopupWidget() != nullptr ||
      QApplication::activeModalWidget() != nullptr) {
    return QObject::eventFilter(watched, event);
  }
  switch (type) {
    case QEvent::ShortcutOverride:
      // Claimed, so that no shortcut bound to the key takes it (a menu entry shows it only): the
      // press then comes here.
      event->accept();
      return true;
    case QEvent::KeyPress:
      // A press reaches the window first and then its focus widget; the first one ends it, so
      // the handler runs once per press. Holding the key down does not repeat it.
      if (!key->isAutoRepeat() && handler_) RunHandler(handler_);
      return true;
    default:
      return true;
  }
}

}  // namespace gamebox
