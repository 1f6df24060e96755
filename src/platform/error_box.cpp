/*
 * Shows errors in an application-modal critical box, captioned with the title set at start-up or
 * else the application's name; without a widget application, the message goes to standard error
 * instead.
 */
#include "platform/error_box.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <cstdio>
#include <optional>

#include "platform/plain_text.h"

namespace gamebox {
namespace {

// The box's owner is the active window, else the first main window found, else none.
QWidget* BoxOwner() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(window) != nullptr) return window;
  }
  return nullptr;
}

// Until start-up sets it, the program's own name stands in, as for any application.
std::optional<QString>& Title() {
  static std::optional<QString> title;
  return title;
}

}  // namespace

void SetApplicationTitle(const QString& title) { Title() = title; }

QString ApplicationTitle() { return Title().value_or(QCoreApplication::applicationName()); }

void ShowErrorBox(const QString& message) {
  const QString caption = ApplicationTitle();
  // Widgets need a QApplication, so a core-only application, or none at all, prints the caption
  // and message instead.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
                 message.toLocal8Bit().constData());
    return;
  }
  // PlainWindowTitle keeps Qt from reading [*] in a game title as the modified marker.
  QMessageBox box(QMessageBox::Critical, PlainWindowTitle(caption), message, QMessageBox::Ok,
                  BoxOwner());
  box.setTextFormat(Qt::PlainText);  // messages name games, whose titles are never markup
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void ShowErrorBox(const std::exception& error) { ShowErrorBox(QString::fromUtf8(error.what())); }

}  // namespace gamebox
