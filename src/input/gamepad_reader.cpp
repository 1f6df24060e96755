#include "input/gamepad_reader.h"

#include <SDL.h>

#include <QLoggingCategory>
#include <QMetaObject>
#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

namespace gamebox {

namespace {

Q_LOGGING_CATEGORY(lcPads, "gamebox.pads", QtWarningMsg)

// A stick or trigger is pressed past this, and released again below the second (so that a
// stick held near the edge does not flutter).
constexpr int kPressedPast = 16384;
constexpr int kReleasedBelow = 12288;

// The controls a game controller's buttons are.
const char* ButtonControl(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return "south";
    case SDL_CONTROLLER_BUTTON_B:
      return "east";
    case SDL_CONTROLLER_BUTTON_X:
      return "west";
    case SDL_CONTROLLER_BUTTON_Y:
      return "north";
    case SDL_CONTROLLER_BUTTON_BACK:
      return "back";
    case SDL_CONTROLLER_BUTTON_START:
      return "start";
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return "left-stick";
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return "right-stick";
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return "left-shoulder";
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return "right-shoulder";
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return "dpad-up";
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return "dpad-down";
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return "dpad-left";
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return "dpad-right";
    default:
      return nullptr;
  }
}

// A plain joystick's first buttons, as most USB pads place them.
const char* JoystickButtonControl(int button) {
  static const std::array<const char*, 4> kButtons = {"south", "east", "west", "north"};
  return button >= 0 && button < int(kButtons.size()) ? kButtons[button] : nullptr;
}

// One pad: which of its controls are down.
struct Pad {
  SDL_GameController* controller = nullptr;  // a pad SDL knows
  SDL_Joystick* joystick = nullptr;          // any other
  std::set<std::string> held;
};

// The pads plugged in, each read as a game controller or as a plain joystick, and what each
// holds; every change of a control is told to changed.
class Pads {
 public:
  using Changed = std::function<void(const char* control, bool down)>;
  explicit Pads(Changed changed) : changed_(std::move(changed)) {}
  ~Pads() {
    for (auto& [id, pad] : pads_) Close(pad);
  }
  Pads(const Pads&) = delete;
  Pads& operator=(const Pads&) = delete;

  std::size_t Count() const { return pads_.size(); }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_JOYDEVICEADDED:
        Add(event.jdevice.which);
        break;
      case SDL_JOYDEVICEREMOVED:
        Remove(event.jdevice.which);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (Pad* pad = Find(event.cbutton.which, true)) {
          Change(*pad, ButtonControl(event.cbutton.button), event.type == SDL_CONTROLLERBUTTONDOWN);
        }
        break;
      case SDL_CONTROLLERAXISMOTION:
        if (Pad* pad = Find(event.caxis.which, true)) {
          static const std::map<int, std::pair<const char*, const char*>> kAxes = {
              {SDL_CONTROLLER_AXIS_LEFTX, {"left-left", "left-right"}},
              {SDL_CONTROLLER_AXIS_LEFTY, {"left-up", "left-down"}},
              {SDL_CONTROLLER_AXIS_RIGHTX, {"right-left", "right-right"}},
              {SDL_CONTROLLER_AXIS_RIGHTY, {"right-up", "right-down"}},
              {SDL_CONTROLLER_AXIS_TRIGGERLEFT, {nullptr, "left-trigger"}},
              {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, {nullptr, "right-trigger"}},
          };
          const auto axis = kAxes.find(event.caxis.axis);
          if (axis != kAxes.end()) {
            Axis(*pad, axis->second.first, axis->second.second, event.caxis.value);
          }
        }
        break;
      // Plain joysticks; a game controller's own joystick events are told by its controller
      // events above.
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP:
        if (Pad* pad = Find(event.jbutton.which, false)) {
          Change(*pad, JoystickButtonControl(event.jbutton.button),
                 event.type == SDL_JOYBUTTONDOWN);
        }
        break;
      case SDL_JOYHATMOTION:
        if (Pad* pad = Find(event.jhat.which, false); pad != nullptr && event.jhat.hat == 0) {
          const int hat = event.jhat.value;
          Change(*pad, "dpad-up", (hat & SDL_HAT_UP) != 0);
          Change(*pad, "dpad-down", (hat & SDL_HAT_DOWN) != 0);
          Change(*pad, "dpad-left", (hat & SDL_HAT_LEFT) != 0);
          Change(*pad, "dpad-right", (hat & SDL_HAT_RIGHT) != 0);
        }
        break;
      case SDL_JOYAXISMOTION:
        if (Pad* pad = Find(event.jaxis.which, false)) {
          if (event.jaxis.axis == 0) Axis(*pad, "left-left", "left-right", event.jaxis.value);
          if (event.jaxis.axis == 1) Axis(*pad, "left-up", "left-down", event.jaxis.value);
        }
        break;
      default:
        break;
    }
  }

 private:
  // The pad of that id when it is read as that kind; null otherwise.
  Pad* Find(SDL_JoystickID id, bool controller) {
    const auto found = pads_.find(id);
    if (found == pads_.end() || (found->second.controller != nullptr) != controller) {
      return nullptr;
    }
    return &found->second;
  }

  void Add(int index) {
    Pad pad;
    if (SDL_IsGameController(index)) {
      pad.controller = SDL_GameControllerOpen(index);
      if (pad.controller != nullptr) pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
    } else {
      pad.joystick = SDL_JoystickOpen(index);
    }
    if (pad.joystick == nullptr) {
      qCDebug(lcPads, "a pad could not be opened: %s", SDL_GetError());
      Close(pad);
      return;
    }
    pads_[SDL_JoystickInstanceID(pad.joystick)] = pad;
  }

  void Remove(SDL_JoystickID id) {
    const auto found = pads_.find(id);
    if (found == pads_.end()) return;
    // What it held is let go with it.
    for (const std::string& control : std::set<std::string>(found->second.held)) {
      Change(found->second, control.c_str(), false);
    }
    Close(found->second);
    pads_.erase(found);
  }

  static void Close(const Pad& pad) {
    if (pad.controller != nullptr) {
      SDL_GameControllerClose(pad.controller);
    } else if (pad.joystick != nullptr) {
      SDL_JoystickClose(pad.joystick);
    }
  }

  void Change(Pad& pad, const char* control, bool down) {
    if (control == nullptr || (pad.held.count(control) > 0) == down) return;
    if (down) {
      pad.held.insert(control);
    } else {
      pad.held.erase(control);
    }
    changed_(control, down);
  }

  // An axis: its negative and positive directions, each pressed past half way.
  void Axis(Pad& pad, const char* negative, const char* positive, int value) {
    for (const auto& [control, part] : {std::pair{negative, -value}, std::pair{positive, value}}) {
      if (control == nullptr) continue;
      const bool held = pad.held.count(control) > 0;
      if (!held && part > kPressedPast) Change(pad, control, true);
      if (held && part < kReleasedBelow) Change(pad, control, false);
    }
  }

  Changed changed_;
  std::map<SDL_JoystickID, Pad> pads_;
};

}  // namespace

const std::vector<PadControl>& PadControls() {
  static const std::vector<PadControl> controls = {
      {"dpad-up", "方向键 上"},
      {"dpad-down", "方向键 下"},
      {"dpad-left", "方向键 左"},
      {"dpad-right", "方向键 右"},
      {"left-up", "左摇杆 上"},
      {"left-down", "左摇杆 下"},
      {"left-left", "左摇杆 左"},
      {"left-right", "左摇杆 右"},
      {"right-up", "右摇杆 上"},
      {"right-down", "右摇杆 下"},
      {"right-left", "右摇杆 左"},
      {"right-right", "右摇杆 右"},
      {"south", "下方按键（A / ×）"},
      {"east", "右方按键（B / ○）"},
      {"west", "左方按键（X / □）"},
      {"north", "上方按键（Y / △）"},
      {"left-shoulder", "左肩键（LB / L1）"},
      {"right-shoulder", "右肩键（RB / R1）"},
      {"left-trigger", "左扳机（LT / L2）"},
      {"right-trigger", "右扳机（RT / R2）"},
      {"left-stick", "左摇杆按下（L3）"},
      {"right-stick", "右摇杆按下（R3）"},
      {"back", "返回键（Back / Select）"},
      {"start", "开始键（Start）"},
  };
  return controls;
}

GamepadReader::GamepadReader(QObject* parent) : QObject(parent) {
  // SDL reads the environment on the reader's thread (its hints) for as long as it runs. The web
  // engine adds this variable when it starts, later: adding a variable moves the environment's
  // table, and a thread reading the old one crashes (seen under AddressSanitizer), while a value
  // replaced in place does no harm. So it is there before the thread, with the engine's value.
  if (!qEnvironmentVariableIsSet("force_s3tc_enable")) qputenv("force_s3tc_enable", "true");
  thread_ = std::thread([this] { Run(); });
}

GamepadReader::~GamepadReader() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void GamepadReader::SetListening(bool listening) {
  {
    std::lock_guard lock(mutex_);
    listening_ = listening;
  }
  wake_.notify_all();
}

void GamepadReader::Run() {
  // SDL is only asked for pads: it must leave the program's signals, and the buttons' places,
  // alone (a Switch pad's A is on the east, as Nintendo labels it; a game wants the place).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
    qCDebug(lcPads, "no gamepads: %s", SDL_GetError());
    return;
  }
  {
    Pads pads([this](const char* control, bool down) {
      const QString name = QString::fromLatin1(control);
      QMetaObject::invokeMethod(
          this, [this, name, down] { emit ControlChanged(name, down); }, Qt::QueuedConnection);
    });
    std::unique_lock lock(mutex_);
    while (!stop_) {
      lock.unlock();
      SDL_Event event;
      while (SDL_PollEvent(&event) != 0) pads.Handle(event);
      pad_count_ = int(pads.Count());
      lock.lock();
      // Read often only while a game listens and there is a pad to read.
      const bool listening = listening_;
      const auto pause = pads.Count() == 0 ? std::chrono::milliseconds(100)
                         : listening       ? std::chrono::milliseconds(1)
                                           : std::chrono::milliseconds(16);
      wake_.wait_for(lock, pause, [&] { return stop_ || listening_ != listening; });
    }
  }  // the pads closed before SDL ends
  SDL_Quit();
}

}  // namespace gamebox
