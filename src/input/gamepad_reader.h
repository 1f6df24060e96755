// Gamepads, read through SDL2: Xbox-, PlayStation- and Switch-style pads by SDL's controller
// database (buttons by their place on the pad: south, east, west, north), other USB pads as plain
// joysticks (their first hat and two axes as the d-pad and the left stick, their first four
// buttons as south, east, west, north). Pads may come and go at any time.
//
// Each control is named as the key settings name it (PadControls()); a stick direction or a
// trigger counts as pressed past half way. Every press is followed by its release, at the latest
// when the pad goes. SDL runs on a thread of the reader's own; the changes arrive on the thread
// the reader lives in. Where SDL finds no devices (no pads, no /dev/input, a sandbox) nothing
// arrives and nothing is said.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace gamebox {

struct PadControl {
  const char* name;   // "dpad-up", "left-up", "south", ...
  const char* label;  // as the settings dialog shows it
};
// Every control a pad may have, in the order the settings dialog lists them.
const std::vector<PadControl>& PadControls();

class GamepadReader : public QObject {
  Q_OBJECT

 public:
  explicit GamepadReader(QObject* parent = nullptr);
  ~GamepadReader() override;
  GamepadReader(const GamepadReader&) = delete;
  GamepadReader& operator=(const GamepadReader&) = delete;

  // While something listens closely (a game plays), the pads are read every millisecond; else,
  // with a pad plugged in, once a screen frame (the list follows the pad without a lag one
  // sees), and without one a few times a second, which keeps track of pads coming and going.
  void SetListening(bool listening);
  // How many pads are plugged in.
  int PadCount() const { return pad_count_.load(); }

 signals:
  // control went down or up.
  void ControlChanged(const QString& control, bool down);

 private:
  void Run();

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool listening_ = false;
  std::atomic<int> pad_count_{0};
};

}  // namespace gamebox
