#include "input/gamepad_reader.h"

#include <SDL.h>

#include <QLoggingCategory>
#include <QMetaObject>
#include <array>
#include <chrono>
#include <cstdlib>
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
  std::map<SDL_JoystickID, Pad> pads;
  const auto change = [this](Pad& pad, const char* control, bool down) {
    if (control == nullptr) return;
    const bool was = pad.held.count(control) > 0;
    if (was == down) return;
    if (down) {
      pad.held.insert(control);
    } else {
      pad.held.erase(control);
    }
    const QString name = QString::fromLatin1(control);
    QMetaObject::invokeMethod(
        this, [this, name, down] { emit ControlChanged(name, down); }, Qt::QueuedConnection);
  };
  // An axis: its negative and positive directions, each pressed past half way.
  const auto axis = [&change](Pad& pad, const char* negative, const char* positive, int value) {
    for (const auto& [control, part] : {std::pair{negative, -value}, std::pair{positive, value}}) {
      if (control == nullptr) continue;
      const bool held = pad.held.count(control) > 0;
      if (!held && part > kPressedPast) change(pad, control, true);
      if (held && part < kReleasedBelow) change(pad, control, false);
    }
  };
  const auto counted = [this, &pads] {
    pad_count_ = int(pads.size());
    const int count = int(pads.size());
    QMetaObject::invokeMethod(
        this, [this, count] { emit PadsChanged(count); }, Qt::QueuedConnection);
  };

  std::unique_lock lock(mutex_);
  while (!stop_) {
    lock.unlock();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      switch (event.type) {
        case SDL_JOYDEVICEADDED: {
          const int index = event.jdevice.which;
          Pad pad;
          if (SDL_IsGameController(index)) {
            pad.controller = SDL_GameControllerOpen(index);
            if (pad.controller != nullptr)
              pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
          } else {
            pad.joystick = SDL_JoystickOpen(index);
          }
          if (pad.joystick == nullptr) {
            qCDebug(lcPads, "a pad could not be opened: %s", SDL_GetError());
            if (pad.controller != nullptr) SDL_GameControllerClose(pad.controller);
            break;
          }
          pads[SDL_JoystickInstanceID(pad.joystick)] = pad;
          counted();
          break;
        }
        case SDL_JOYDEVICEREMOVED: {
          auto found = pads.find(event.jdevice.which);
          if (found == pads.end()) break;
          Pad& pad = found->second;
          // What it held is let go with it.
          for (const std::string& control : std::set<std::string>(pad.held)) {
            change(pad, control.c_str(), false);
          }
          if (pad.controller != nullptr) {
            SDL_GameControllerClose(pad.controller);
          } else {
            SDL_JoystickClose(pad.joystick);
          }
          pads.erase(found);
          counted();
          break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
          auto found = pads.find(event.cbutton.which);
          if (found == pads.end() || found->second.controller == nullptr) break;
          change(found->second, ButtonControl(event.cbutton.button),
                 event.type == SDL_CONTROLLERBUTTONDOWN);
          break;
        }
        case SDL_CONTROLLERAXISMOTION: {
          auto found = pads.find(event.caxis.which);
          if (found == pads.end() || found->second.controller == nullptr) break;
          Pad& pad = found->second;
          const int value = event.caxis.value;
          switch (event.caxis.axis) {
            case SDL_CONTROLLER_AXIS_LEFTX:
              axis(pad, "left-left", "left-right", value);
              break;
            case SDL_CONTROLLER_AXIS_LEFTY:
              axis(pad, "left-up", "left-down", value);
              break;
            case SDL_CONTROLLER_AXIS_RIGHTX:
              axis(pad, "right-left", "right-right", value);
              break;
            case SDL_CONTROLLER_AXIS_RIGHTY:
              axis(pad, "right-up", "right-down", value);
              break;
            case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
              axis(pad, nullptr, "left-trigger", value);
              break;
            case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
              axis(pad, nullptr, "right-trigger", value);
              break;
            default:
              break;
          }
          break;
        }
        // Plain joysticks; a game controller's own joystick events are told by its controller
        // events above.
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP: {
          auto found = pads.find(event.jbutton.which);
          if (found == pads.end() || found->second.controller != nullptr) break;
          change(found->second, JoystickButtonControl(event.jbutton.button),
                 event.type == SDL_JOYBUTTONDOWN);
          break;
        }
        case SDL_JOYHATMOTION: {
          auto found = pads.find(event.jhat.which);
          if (found == pads.end() || found->second.controller != nullptr || event.jhat.hat != 0) {
            break;
          }
          const int hat = event.jhat.value;
          change(found->second, "dpad-up", (hat & SDL_HAT_UP) != 0);
          change(found->second, "dpad-down", (hat & SDL_HAT_DOWN) != 0);
          change(found->second, "dpad-left", (hat & SDL_HAT_LEFT) != 0);
          change(found->second, "dpad-right", (hat & SDL_HAT_RIGHT) != 0);
          break;
        }
        case SDL_JOYAXISMOTION: {
          auto found = pads.find(event.jaxis.which);
          if (found == pads.end() || found->second.controller != nullptr) break;
          if (event.jaxis.axis == 0)
            axis(found->second, "left-left", "left-right", event.jaxis.value);
          if (event.jaxis.axis == 1) axis(found->second, "left-up", "left-down", event.jaxis.value);
          break;
        }
        default:
          break;
      }
    }
    lock.lock();
    // Read often only while a game listens and there is a pad to read.
    const bool listening = listening_;
    const auto pause =
        listening && !pads.empty() ? std::chrono::milliseconds(1) : std::chrono::milliseconds(100);
    wake_.wait_for(lock, pause, [&] { return stop_ || listening_ != listening; });
  }
  lock.unlock();
  for (auto& [id, pad] : pads) {
    if (pad.controller != nullptr) {
      SDL_GameControllerClose(pad.controller);
    } else {
      SDL_JoystickClose(pad.joystick);
    }
  }
  SDL_Quit();
}

}  // namespace gamebox
