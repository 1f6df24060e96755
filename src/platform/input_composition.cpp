#include "platform/input_composition.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>

namespace gamebox {

namespace {

InputComposition* watcher = nullptr;

}  // namespace

void InputComposition::Watch() {
  QCoreApplication* app = QCoreApplication::instance();
  if (watcher != nullptr || app == nullptr) return;
  watcher = new InputComposition(app);
  app->installEventFilter(watcher);
  QObject::connect(watcher, &QObject::destroyed, [] { watcher = nullptr; });
}

bool InputComposition::Open() {
  return watcher != nullptr && watcher->composing_in_ != nullptr &&
         watcher->composing_in_ == QGuiApplication::focusObject();
}

bool InputComposition::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::InputMethod:
      // The input method tells the object that has the keyboard, which may hand the event on
      // (a web view to the item that draws the page): the first one counts.
      if (watched != QGuiApplication::focusObject()) break;
      // A pre-edit opens or goes on with a composition; none (a commit, a cancel) ends it.
      if (!static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty()) {
        composing_in_ = watched;
      } else if (watched == composing_in_) {
        composing_in_ = nullptr;
      }
      break;
    case QEvent::FocusOut:
      // Qt has the input method drop or commit what it composed there.
      if (watched == composing_in_) composing_in_ = nullptr;
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace gamebox
