// The in-program Esc key: an application-wide key filter. Esc pressed anywhere in the program,
// the game included, runs the handler and goes no further; other programs keep their Esc.
#pragma once

#include <QObject>
#include <functional>

namespace gamebox {

class EscapeKeyFilter : public QObject {
  Q_OBJECT

 public:
  // Installs itself on the application; removed when destroyed.
  explicit EscapeKeyFilter(std::function<void()> handler, QObject* parent = nullptr);
  ~EscapeKeyFilter() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> handler_;
};

}  // namespace gamebox
