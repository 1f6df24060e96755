#include "platform/error_box.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <cstdio>

namespace gamebox {
namespace {

QWidget* BoxOwner() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(window) != nullptr) return window;
  }
  return nullptr;
}

}  // namespace

void ShowErrorBox(const QString& message) {
  // applicationDisplayName falls back to applicationName when no title was set.
  const QString caption = QApplication::applicationDisplayName();
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
                 message.toLocal8Bit().constData());
    return;
  }
  QMessageBox box(QMessageBox::Critical, caption, message, QMessageBox::Ok, BoxOwner());
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void ShowErrorBox(const std::exception& error) { ShowErrorBox(QString::fromUtf8(error.what())); }

}  // namespace gamebox
