// The program's own keys (Esc, F11): an application-wide key filter. The key pressed anywhere in
// the program, the game included, runs the handler and goes no further; other programs keep it.
#pragma once

#include <QObject>
#include <functional>

namespace gamebox {

class EscapeKeyFilter : public QObject {
  Q_OBJECT

 public:
  // Installs itself on the application; removed when destroyed.
  explicit EscapeKeyFilter(std::function<void()> handler, QObject* parent = nullptr,
                           int key = Qt::Key_Escape);
  ~EscapeKeyFilter() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> handler_;
  int key_;
};

}  // namespace gamebox
