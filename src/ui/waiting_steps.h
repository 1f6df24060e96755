// Waiting without a loop of its own. The windows never spin a nested event loop to wait for
// something (the saves carried over, the page's hand-over of a game's saves, the splash on
// screen): a handler that waits there can be run again from inside its own wait, by the user's
// next click or by a timer. What comes after a wait is a step of its own, run when what it waits
// for reports, and the handler returns at once.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

namespace gamebox {

// One step waiting for something that reports once, at most for a while. Asked again while it
// waits, the newer step takes the older one's place (the user chose again): only the last runs,
// once, when Ready() is called or the time is up. After that nothing waits any more.
class WaitingStep : public QObject {
 public:
  WaitingStep(int timeout_ms, QObject* parent);

  // Whether a step asked for now would wait: neither reported nor timed out.
  bool Waits() const { return !over_; }
  // Runs step once the wait is over; at once when it is over already.
  void Then(std::function<void()> step);
  // What it waits for has reported (also when it failed): the waiting step runs now.
  void Ready();

 private:
  void Finish();

  QTimer timeout_;
  std::function<void()> step_;
  bool over_ = false;
};

// While it lives, the user's input (keys, the mouse, the wheel, touch) reaches no widget of the
// program: for the moment between a decision that stands (the program ends) and its end.
class UserInputHold : public QObject {
 public:
  explicit UserInputHold(QObject* parent);
  ~UserInputHold() override;
  UserInputHold(const UserInputHold&) = delete;
  UserInputHold& operator=(const UserInputHold&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Shows splash, then runs next once the window system has put it on screen and it has been
// painted (or after a second, should the window system never say so).
void ShowThenRun(QWidget* splash, std::function<void()> next);

}  // namespace gamebox
