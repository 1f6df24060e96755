// Whether the user is composing text with an input method (pinyin and the like) anywhere in the
// program: from the input method's first pre-edit until it commits or drops it. A key the program
// makes up itself (a gamepad's, a remapped key's) sent into a composition would end it half-way,
// so such keys wait for its end. The input method sees the keyboard's own keys before the program
// does (Qt hands them to it first), Esc included: while it composes, Esc is its.
#pragma once

#include <QObject>
#include <QPointer>

namespace gamebox {

class InputComposition : public QObject {
  Q_OBJECT

 public:
  // Starts watching the application's input method events; once, for the application's life.
  static void Watch();
  // Whether a composition is open in the object that has the keyboard.
  static bool Open();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
  QPointer<QObject> composing_in_;  // where the open composition is
};

}  // namespace gamebox
