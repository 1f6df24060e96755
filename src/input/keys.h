// The keys a game can be given from a gamepad or a remapped key, by Qt's portable names ("Up",
// "Space", "W"), each with what the window system would say of it: the key code (evdev + 8, as
// X11 and Wayland's XKB give it) and the keysym. The web engine takes the game's `code` and `key`
// from those, as it does for a key the user types, so a made-up key is the real key to the game.
#pragma once

#include <QEvent>
#include <QString>
#include <Qt>
#include <memory>
#include <vector>

class QKeyEvent;

namespace gamebox {

struct KeyInfo {
  Qt::Key key;
  const char* name;    // Qt's portable name
  unsigned scan_code;  // XKB key code: evdev code + 8
  unsigned keysym;
  const char* label;  // as the settings dialog shows it
};

// Every key that may be given, in the order the settings dialog lists them.
const std::vector<KeyInfo>& GameKeyTable();
// The key of that name or Qt key code; null when it is none of the table's.
const KeyInfo* KeyNamed(const QString& name);
const KeyInfo* KeyOf(int qt_key);
// How the dialog names a key by name: its label, "（无）" for none, the name itself when unknown.
QString KeyLabel(const QString& name);

// A press or release of key, as the keyboard would send it to the game.
std::unique_ptr<QKeyEvent> MakeKeyEvent(QEvent::Type type, const KeyInfo& key, bool autorepeat);

}  // namespace gamebox
