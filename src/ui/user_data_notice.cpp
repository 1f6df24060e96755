#include "ui/user_data_notice.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/error_box.h"
#include "platform/plain_text.h"
#include "userdata/user_file.h"

namespace gamebox {

namespace {

void Show(QWidget* window, const QString& message) {
  // Hidden by the boss key or minimized: a box now would give the program away. It waits.
  if (!window->isVisible() || window->isMinimized()) {
    QTimer::singleShot(1000, window, [window, message] { Show(window, message); });
    return;
  }
  static QPointer<QMessageBox> box;
  if (box != nullptr && box->parentWidget() == window && box->isVisible()) {
    if (!box->text().split(QLatin1Char('\n')).contains(message)) {
      box->setText(box->text() + QLatin1Char('\n') + message);
    }
    return;
  }
  delete box;
  box = new QMessageBox(QMessageBox::Warning, PlainWindowTitle(ApplicationTitle()), message,
                        QMessageBox::Ok, window);
  box->setObjectName(QStringLiteral("UserDataNotice"));
  box->setTextFormat(Qt::PlainText);  // paths and titles are never markup
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // The user may be typing in the list or playing: the box waits beside them.
  box->setAttribute(Qt::WA_ShowWithoutActivating);
  box->show();
}

}  // namespace

void ShowUserDataMessagesIn(QWidget* window) {
  // The window the messages go to: the last one that asked (opening another collection makes a
  // new main window before the old one goes).
  static QWidget* target = nullptr;
  target = window;
  const QPointer<QWidget> shown(window);
  SetUserDataMessages([shown](const QString& message) {
    if (shown == nullptr) return;
    // Queued: a message may come while start-up or a launch is under way.
    QMetaObject::invokeMethod(
        shown.data(),
        [shown, message] {
          if (shown != nullptr) Show(shown.data(), message);
        },
        Qt::QueuedConnection);
  });
  QObject::connect(window, &QObject::destroyed, [window] {
    if (target != window) return;
    target = nullptr;
    SetUserDataMessages(nullptr);
  });
}

}  // namespace gamebox
