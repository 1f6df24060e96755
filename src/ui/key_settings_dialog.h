// "手柄与按键" (the collection's default) and "按键设置" (one game's): the key each gamepad
// control gives the game, keyboard keys that give the game another key (W A S D to the arrows),
// and the way back to the default. A key is chosen by pressing it.
#pragma once

#include <QDialog>
#include <QString>

#include "userdata/key_settings.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace gamebox {

class KeySettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // mapping: what the dialog starts with; fallback: what "恢复默认" brings back.
  KeySettingsDialog(const QString& title, const QString& caption, const KeyMapping& mapping,
                    const KeyMapping& fallback, QWidget* parent = nullptr);
  ~KeySettingsDialog() override;

  // The mapping as the dialog shows it now.
  const KeyMapping& Mapping() const { return mapping_; }

  // What the buttons start: the next key pressed (any key but Esc, which cancels) is taken for
  // the selected row; "添加键盘映射…" takes two, the key to change and the key the game gets.
  void ChangeSelected();
  void AddKeyboardKey();
  void ClearSelected();
  void RestoreDefault();
  // Whether the dialog waits for a key.
  bool Capturing() const { return capture_ != Capture::kNone; }

  QLabel* Caption = nullptr;
  QTreeWidget* Keys = nullptr;
  QLabel* Status = nullptr;
  QPushButton* ChangeButton = nullptr;
  QPushButton* ClearButton = nullptr;
  QPushButton* AddButton = nullptr;
  QPushButton* DefaultButton = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Capture { kNone, kRow, kKeyboardFrom, kKeyboardTo };
  void Refill(const QString& select = QString());
  void TakeKey(int qt_key, const QString& typed);
  void StopCapture(const QString& status);
  void UpdateButtons();

  KeyMapping mapping_;
  KeyMapping fallback_;
  Capture capture_ = Capture::kNone;
  QString capture_row_;       // the row a key is taken for: "pad:NAME" or "key:NAME"
  QString keyboard_from_;     // the keyboard key being remapped
  int pending_modifier_ = 0;  // a modifier pressed alone, taken when let go
};

}  // namespace gamebox
