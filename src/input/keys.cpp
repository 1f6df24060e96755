/*
 * Holds the fixed table of keys a game may be given, finds entries in it by portable name or by Qt
 * key code, and turns an entry into a QKeyEvent for a press or a release. The table is built once,
 * on the first call, and KeyNamed and KeyOf return pointers into it that stay valid until the
 * program exits. MakeKeyEvent puts the entry's scan_code and keysym in the event's native scan
 * code and native virtual key, and derives the event's text and modifiers from the entry.
 */
#include "input/keys.h"

#include <linux/input-event-codes.h>

#include <QKeyEvent>

namespace gamebox {

// Lookups scan this table from the top and stop at the first match, so a lookup costs at most one
// pass over its few dozen entries.
const std::vector<KeyInfo>& GameKeyTable() {
  // A function-local static: built on the first call, with that first initialisation safe even
  // when it races between threads, and kept until the program exits.
  static const std::vector<KeyInfo> table = {
      {Qt::Key_Up, "Up", KEY_UP + 8, 0xff52, "上"},
      {Qt::Key_Down, "Down", KEY_DOWN + 8, 0xff54, "下"},
      {Qt::Key_Left, "Left", KEY_LEFT + 8, 0xff51, "左"},
      {Qt::Key_Right, "Right", KEY_RIGHT + 8, 0xff53, "右"},
      {Qt::Key_Space, "Space", KEY_SPACE + 8, 0x20, "空格"},
      {Qt::Key_Return, "Return", KEY_ENTER + 8, 0xff0d, "回车"},
      {Qt::Key_Escape, "Esc", KEY_ESC + 8, 0xff1b, "Esc"},
      {Qt::Key_Tab, "Tab", KEY_TAB + 8, 0xff09, "Tab"},
      {Qt::Key_Backspace, "Backspace", KEY_BACKSPACE + 8, 0xff08, "退格"},
      {Qt::Key_Shift, "Shift", KEY_LEFTSHIFT + 8, 0xffe1, "Shift"},
      {Qt::Key_Control, "Ctrl", KEY_LEFTCTRL + 8, 0xffe3, "Ctrl"},
      {Qt::Key_Alt, "Alt", KEY_LEFTALT + 8, 0xffe9, "Alt"},
      {Qt::Key_A, "A", KEY_A + 8, 0x61, "A"},
      {Qt::Key_B, "B", KEY_B + 8, 0x62, "B"},
      {Qt::Key_C, "C", KEY_C + 8, 0x63, "C"},
      {Qt::Key_D, "D", KEY_D + 8, 0x64, "D"},
      {Qt::Key_E, "E", KEY_E + 8, 0x65, "E"},
      {Qt::Key_F, "F", KEY_F + 8, 0x66, "F"},
      {Qt::Key_G, "G", KEY_G + 8, 0x67, "G"},
      {Qt::Key_H, "H", KEY_H + 8, 0x68, "H"},
      {Qt::Key_I, "I", KEY_I + 8, 0x69, "I"},
      {Qt::Key_J, "J", KEY_J + 8, 0x6a, "J"},
      {Qt::Key_K, "K", KEY_K + 8, 0x6b, "K"},
      {Qt::Key_L, "L", KEY_L + 8, 0x6c, "L"},
      {Qt::Key_M, "M", KEY_M + 8, 0x6d, "M"},
      {Qt::Key_N, "N", KEY_N + 8, 0x6e, "N"},
      {Qt::Key_O, "O", KEY_O + 8, 0x6f, "O"},
      {Qt::Key_P, "P", KEY_P + 8, 0x70, "P"},
      {Qt::Key_Q, "Q", KEY_Q + 8, 0x71, "Q"},
      {Qt::Key_R, "R", KEY_R + 8, 0x72, "R"},
      {Qt::Key_S, "S", KEY_S + 8, 0x73, "S"},
      {Qt::Key_T, "T", KEY_T + 8, 0x74, "T"},
      {Qt::Key_U, "U", KEY_U + 8, 0x75, "U"},
      {Qt::Key_V, "V", KEY_V + 8, 0x76, "V"},
      {Qt::Key_W, "W", KEY_W + 8, 0x77, "W"},
      {Qt::Key_X, "X", KEY_X + 8, 0x78, "X"},
      {Qt::Key_Y, "Y", KEY_Y + 8, 0x79, "Y"},
      {Qt::Key_Z, "Z", KEY_Z + 8, 0x7a, "Z"},
      {Qt::Key_1, "1", KEY_1 + 8, 0x31, "1"},
      {Qt::Key_2, "2", KEY_2 + 8, 0x32, "2"},
      {Qt::Key_3, "3", KEY_3 + 8, 0x33, "3"},
      {Qt::Key_4, "4", KEY_4 + 8, 0x34, "4"},
      {Qt::Key_5, "5", KEY_5 + 8, 0x35, "5"},
      {Qt::Key_6, "6", KEY_6 + 8, 0x36, "6"},
      {Qt::Key_7, "7", KEY_7 + 8, 0x37, "7"},
      {Qt::Key_8, "8", KEY_8 + 8, 0x38, "8"},
      {Qt::Key_9, "9", KEY_9 + 8, 0x39, "9"},
      {Qt::Key_0, "0", KEY_0 + 8, 0x30, "0"},
      {Qt::Key_F1, "F1", KEY_F1 + 8, 0xffbe, "F1"},
      {Qt::Key_F2, "F2", KEY_F2 + 8, 0xffbf, "F2"},
      {Qt::Key_F3, "F3", KEY_F3 + 8, 0xffc0, "F3"},
      {Qt::Key_F4, "F4", KEY_F4 + 8, 0xffc1, "F4"},
      {Qt::Key_F5, "F5", KEY_F5 + 8, 0xffc2, "F5"},
      {Qt::Key_F6, "F6", KEY_F6 + 8, 0xffc3, "F6"},
      {Qt::Key_F7, "F7", KEY_F7 + 8, 0xffc4, "F7"},
      {Qt::Key_F8, "F8", KEY_F8 + 8, 0xffc5, "F8"},
      {Qt::Key_F9, "F9", KEY_F9 + 8, 0xffc6, "F9"},
      {Qt::Key_F10, "F10", KEY_F10 + 8, 0xffc7, "F10"},
      {Qt::Key_F11, "F11", KEY_F11 + 8, 0xffc8, "F11"},
      {Qt::Key_F12, "F12", KEY_F12 + 8, 0xffc9, "F12"},
      {Qt::Key_Insert, "Ins", KEY_INSERT + 8, 0xff63, "Insert"},
      {Qt::Key_Delete, "Del", KEY_DELETE + 8, 0xffff, "Delete"},
      {Qt::Key_Home, "Home", KEY_HOME + 8, 0xff50, "Home"},
      {Qt::Key_End, "End", KEY_END + 8, 0xff57, "End"},
      {Qt::Key_PageUp, "PgUp", KEY_PAGEUP + 8, 0xff55, "PageUp"},
      {Qt::Key_PageDown, "PgDown", KEY_PAGEDOWN + 8, 0xff56, "PageDown"},
  };
  return table;
}

const KeyInfo* KeyNamed(const QString& name) {
  for (const KeyInfo& key : GameKeyTable()) {
    // An exact, case-sensitive match: "Space" finds its entry while "space" finds nothing, and so
    // does an empty name.
    if (name == QLatin1String(key.name)) return &key;
  }
  return nullptr;
}

const KeyInfo* KeyOf(int qt_key) {
  for (const KeyInfo& key : GameKeyTable()) {
    if (key.key == qt_key) return &key;
  }
  // The keypad's Enter is the game's Return; the second Shift, Ctrl and Alt are not told apart.
  if (qt_key == Qt::Key_Enter) return KeyOf(Qt::Key_Return);
  return nullptr;
}

QString KeyLabel(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("（无）");
  const KeyInfo* key = KeyNamed(name);
  // A name the table lacks is shown as written rather than dropped.
  return key != nullptr ? QString::fromUtf8(key->label) : name;
}

std::unique_ptr<QKeyEvent> MakeKeyEvent(QEvent::Type type, const KeyInfo& key, bool autorepeat) {
  // Letters are typed lower case, as without Shift.
  QString text;
  // A keysym in the printable ASCII range carries its character as the event's text; other keys,
  // the arrows and F keys among them, get no text, except Return below.
  if (key.keysym >= 0x20 && key.keysym < 0x7f) {
    text = QChar(char16_t(key.keysym));
  } else if (key.key == Qt::Key_Return) {
    // Return's keysym lies above that range, so its carriage-return text is set here.
    text = QStringLiteral("\r");
  }
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  // Only a press of a modifier key carries its own modifier; its release carries none. Pressing
  // Ctrl gives ControlModifier, releasing it gives NoModifier, and a press of A never carries
  // Shift even while a made-up Shift is held.
  if (type == QEvent::KeyPress) {
    if (key.key == Qt::Key_Shift) modifiers = Qt::ShiftModifier;
    if (key.key == Qt::Key_Control) modifiers = Qt::ControlModifier;
    if (key.key == Qt::Key_Alt) modifiers = Qt::AltModifier;
  }
  // Native modifiers stay zero; the caller owns the event through the returned unique_ptr.
  return std::make_unique<QKeyEvent>(type, key.key, modifiers, key.scan_code, key.keysym, 0, text,
                                     autorepeat);
}

}  // namespace gamebox
