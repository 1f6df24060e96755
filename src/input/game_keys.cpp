#include "input/game_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <QTimer>

#include "input/keys.h"
#include "platform/input_composition.h"

namespace gamebox {

namespace {

// A repeat may end from inside its own tick.
void StopRepeat(QTimer* repeat) {
  if (repeat == nullptr) return;
  repeat->stop();
  repeat->deleteLater();
}

}  // namespace

GameKeys::GameKeys(std::function<QWidget*()> target, QObject* parent)
    : QObject(parent), target_(std::move(target)), mapping_(KeyMapping::BuiltIn()) {
  QCoreApplication::instance()->installEventFilter(this);
  InputComposition::Watch();
}

GameKeys::~GameKeys() {
  ReleaseAll();
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void GameKeys::SetMapping(const KeyMapping& mapping) {
  ReleaseAll();
  mapping_ = mapping;
}

QWidget* GameKeys::Target() const {
  QWidget* target = target_ ? target_() : nullptr;
  if (target == nullptr || !target->isVisible() || target->window()->isMinimized()) return nullptr;
  // A dialog over the program has the keyboard, or the user composes text with an input method:
  // the game waits.
  if (QApplication::activeModalWidget() != nullptr || InputComposition::Open()) return nullptr;
  return target;
}

void GameKeys::ControlChanged(const QString& control, bool down) {
  const KeyInfo* key = KeyNamed(mapping_.pad.value(control));
  if (key == nullptr) return;
  if (down) {
    Press(*key);
  } else {
    Release(*key);
  }
}

bool GameKeys::Hold(const KeyInfo& key, QWidget* target) {
  if (target != sent_to_) {
    ReleaseAll();
    sent_to_ = target;
  }
  if (held_[key.key].count++ > 0) return false;
  Send(QEvent::KeyPress, key, false);
  // The key may have been let go meanwhile (Esc leaving full screen hides the game).
  return held_.contains(key.key);
}

void GameKeys::Press(const KeyInfo& key) {
  QWidget* target = Target();
  if (target == nullptr) {
    ReleaseAll();
    return;
  }
  if (!Hold(key, target)) return;
  // Held, it repeats as the keyboard's keys do.
  auto* repeat = new QTimer(this);
  held_[key.key].repeat = repeat;
  repeat->setTimerType(Qt::PreciseTimer);
  const KeyInfo* info = &key;
  connect(repeat, &QTimer::timeout, this, [this, info, repeat] {
    if (Target() != sent_to_) {
      ReleaseAll();
      return;
    }
    // Repeats a second; Qt 6.5 made it a fraction (the int getter is deprecated since).
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const qreal rate = QGuiApplication::styleHints()->keyboardAutoRepeatRateF();
#else
    const qreal rate = QGuiApplication::styleHints()->keyboardAutoRepeatRate();
#endif
    repeat->setInterval(static_cast<int>(1000 / (rate > 0 ? rate : 30)));
    Send(QEvent::KeyPress, *info, true);
  });
  repeat->start(kRepeatDelayMs);
}

void GameKeys::Release(const KeyInfo& key) {
  auto found = held_.find(key.key);
  if (found == held_.end()) return;  // let go of already
  if (--found->count > 0) return;
  StopRepeat(found->repeat);
  held_.erase(found);
  Send(QEvent::KeyRelease, key, false);
}

void GameKeys::ReleaseAll() {
  const QList<int> keys = held_.keys();
  for (int code : keys) {
    StopRepeat(held_[code].repeat);
    held_.remove(code);
    if (const KeyInfo* key = KeyOf(code)) Send(QEvent::KeyRelease, *key, false);
  }
}

void GameKeys::Send(QEvent::Type type, const KeyInfo& key, bool autorepeat) {
  if (sent_to_ == nullptr) return;
  const std::unique_ptr<QKeyEvent> event = MakeKeyEvent(type, key, autorepeat);
  sending_ = true;
  QCoreApplication::sendEvent(sent_to_, event.get());
  sending_ = false;
}

bool GameKeys::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Hide && watched == sent_to_ && !held_.isEmpty()) {
    ReleaseAll();
    return QObject::eventFilter(watched, event);
  }
  if (sending_ || (type != QEvent::KeyPress && type != QEvent::KeyRelease) ||
      mapping_.keyboard.isEmpty()) {
    return QObject::eventFilter(watched, event);
  }
  QWidget* target = Target();
  if (target == nullptr || watched != target) return QObject::eventFilter(watched, event);
  auto* typed = static_cast<QKeyEvent*>(event);
  const KeyInfo* from = KeyOf(typed->key());
  if (from == nullptr || !mapping_.keyboard.contains(QString::fromLatin1(from->name))) {
    return QObject::eventFilter(watched, event);
  }
  // A remapped key: the game gets the key it stands for, and never the key itself.
  const KeyInfo* to = KeyNamed(mapping_.keyboard.value(QString::fromLatin1(from->name)));
  if (to == nullptr) return true;
  if (typed->isAutoRepeat()) {
    if (type == QEvent::KeyPress && held_.contains(to->key)) Send(QEvent::KeyPress, *to, true);
    return true;
  }
  if (type == QEvent::KeyPress) {
    Hold(*to, target);  // the keyboard repeats the key itself: no timer of ours
  } else {
    Release(*to);
  }
  return true;
}

}  // namespace gamebox
