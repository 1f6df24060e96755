// The keys a game gets from a gamepad and from remapped keyboard keys. A pad's control presses
// the key its mapping names, for as long as it is held, repeating as a held key does; a
// keyboard key the mapping names gives the game that key instead. The keys go to the game's own
// widget inside this program and nowhere else, and only while the game is on screen and no input
// method composes text: whoever owns this says which widget that is (null while no game can take
// keys).
//
// Nothing stays pressed: a game that changes, a player that is hidden and a pad that is pulled
// out let go of every key held for the game.
#pragma once

#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "userdata/key_settings.h"

class QTimer;

namespace gamebox {

struct KeyInfo;

class GameKeys : public QObject {
  Q_OBJECT

 public:
  explicit GameKeys(std::function<QWidget*()> target, QObject* parent = nullptr);
  ~GameKeys() override;
  GameKeys(const GameKeys&) = delete;
  GameKeys& operator=(const GameKeys&) = delete;

  // The mapping of the game that starts now; lets go of what was held.
  void SetMapping(const KeyMapping& mapping);
  const KeyMapping& Mapping() const { return mapping_; }
  // A pad's control went down or up.
  void ControlChanged(const QString& control, bool down);
  // Lets go of every key held for the game.
  void ReleaseAll();
  // Whether the game holds key (a Qt key code) from here.
  bool Holds(int key) const { return held_.contains(key); }

  // A held key repeats after this, then at the desktop's repeat rate.
  static constexpr int kRepeatDelayMs = 500;

 protected:
  // The keyboard on the game's widget: remapped keys are swapped; a widget hidden lets go.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Held {
    int count = 0;  // controls and keys holding it
    QTimer* repeat = nullptr;
  };
  // Counts one more holder of key on target; true when that pressed it (it was not held, and is
  // still held once the press went out).
  bool Hold(const KeyInfo& key, QWidget* target);
  void Press(const KeyInfo& key);
  void Release(const KeyInfo& key);
  void Send(QEvent::Type type, const KeyInfo& key, bool autorepeat);
  // The game's widget when it may take keys now.
  QWidget* Target() const;

  std::function<QWidget*()> target_;
  QPointer<QWidget> sent_to_;  // where the held keys went
  KeyMapping mapping_;
  QHash<int, Held> held_;  // by Qt key code
  bool sending_ = false;
};

}  // namespace gamebox
