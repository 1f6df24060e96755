#include "ui/play_clock.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "userdata/play_statistics.h"

namespace gamebox {

PlayClock::PlayClock(std::function<bool()> shows, QObject* parent)
    : QObject(parent), shows_(std::move(shows)) {}

PlayClock::~PlayClock() = default;

void PlayClock::Watch(QWidget* widget) { widget->installEventFilter(this); }

void PlayClock::Start(const QString& game) {
  Finish();
  // A movie played from a file of its own is no game of the collection's: nothing to count.
  if (game.isEmpty()) return;
  game_ = game;
  unsaved_plays_ = 1;
  unsaved_ms_ = 0;
  started_ = QDateTime::currentDateTimeUtc();
  Update();
}

void PlayClock::Finish() {
  if (game_.isEmpty()) return;
  Stop();
  Write();
  game_.clear();
  unsaved_ms_ = 0;
}

void PlayClock::Update() {
  const bool shows = !game_.isEmpty() && shows_();
  if (shows == running_) return;
  if (shows) {
    running_ = true;
    since_.start();
    return;
  }
  // Off screen: what it played so far is kept now, in case the program never comes back.
  Stop();
  Write();
}

void PlayClock::Stop() {
  if (!running_) return;
  running_ = false;
  unsaved_ms_ += since_.elapsed();
}

void PlayClock::Write() {
  const qint64 seconds = unsaved_ms_ / 1000;
  if (statistics_ == nullptr || game_.isEmpty() || (unsaved_plays_ == 0 && seconds == 0)) return;
  // What falls short of a second stays for the next write of the same game. A write that fails
  // is the statistics' to keep and tell.
  statistics_->Add(game_, unsaved_plays_, seconds, unsaved_plays_ > 0 ? started_ : QDateTime());
  unsaved_plays_ = 0;
  unsaved_ms_ -= seconds * 1000;
  emit Added();
}

bool PlayClock::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
      // Looked at once the change is over: the tray marks the program hidden after its windows
      // have gone.
      if (!update_posted_) {
        update_posted_ = true;
        QTimer::singleShot(0, this, [this] {
          update_posted_ = false;
          Update();
        });
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace gamebox
