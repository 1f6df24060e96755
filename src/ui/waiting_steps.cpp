/*
 * Implements the header's waits without nested event loops. WaitingStep keeps one pending step and
 * a single-shot timer; Then starts the clock, and whichever of Ready or the timeout comes first
 * runs the step and ends the wait for good. UserInputHold swallows input events across the
 * application while it lives. ShowThenRun shows the splash and gives the next step to an
 * ExposureWatch, which runs it on a zero timer after the first exposure, or after a second, and
 * then deletes itself.
 */
#include "ui/waiting_steps.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <utility>

namespace gamebox {

WaitingStep::WaitingStep(int timeout_ms, QObject* parent) : QObject(parent) {
  timeout_.setSingleShot(true);
  timeout_.setInterval(timeout_ms);
  connect(&timeout_, &QTimer::timeout, this, [this] { Finish(); });
}

void WaitingStep::Then(std::function<void()> step) {
  if (over_) {
    if (step) step();
    return;
  }
  step_ = std::move(step);
  // The clock runs from the first step asked for: choosing again does not wait longer.
  if (!timeout_.isActive()) timeout_.start();
}

void WaitingStep::Ready() { Finish(); }

void WaitingStep::Finish() {
  if (over_) return;
  // over_ is set before the step runs, so a step that calls Then again runs its own step at once
  // instead of waiting.
  over_ = true;
  timeout_.stop();
  if (std::function<void()> step = std::exchange(step_, {})) step();
}

UserInputHold::UserInputHold(QObject* parent) : QObject(parent) {
  QCoreApplication::instance()->installEventFilter(this);
}

UserInputHold::~UserInputHold() {
  // The application object may already be gone when this is destroyed.
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool UserInputHold::eventFilter(QObject* /*watched*/, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
      return true;
    default:
      return false;
  }
}

namespace {

// Waits for the splash's window to be exposed; the step runs after the exposure has been
// handled, that is once the splash is painted.
class ExposureWatch : public QObject {
 public:
  ExposureWatch(QWidget* splash, std::function<void()> next)
      : QObject(splash), splash_(splash), next_(std::move(next)) {
    // This is the fallback for a window system that never reports exposure; using this as the
    // context drops the timer once the watch is deleted.
    QTimer::singleShot(1000, this, [this] { Run(); });
  }

  void Watch() {
    QWindow* window = splash_->windowHandle();
    if (window == nullptr || window->isExposed()) {
      Posted();
      return;
    }
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      watched->removeEventFilter(this);
      Posted();
    }
    // Returning false lets the window still handle its exposure.
    return false;
  }

 private:
  void Posted() {
    QTimer::singleShot(0, this, [this] { Run(); });
  }
  void Run() {
    // next_ is emptied as it runs, so whichever of the exposure and the fallback comes later finds
    // nothing to run.
    if (std::function<void()> next = std::exchange(next_, {})) next();
    deleteLater();
  }

  QPointer<QWidget> splash_;
  std::function<void()> next_;
};

}  // namespace

void ShowThenRun(QWidget* splash, std::function<void()> next) {
  splash->show();
  (new ExposureWatch(splash, std::move(next)))->Watch();
}

}  // namespace gamebox
