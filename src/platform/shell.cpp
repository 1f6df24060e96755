#include "platform/shell.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMainWindow>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace gamebox {

namespace {

// The window that owns notices: the active one (the main window, or the splash while it is up),
// else the main window even while it is hidden, so the box still centres on the program.
QWidget* NoticeOwner() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(window) != nullptr) return window;
  }
  return nullptr;
}

}  // namespace

void ShowNotice(int kind, const QString& text) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString caption;
  switch (kind) {
    case 1:
      icon = QMessageBox::Warning;
      caption = QStringLiteral("提示");
      break;
    case 2:
      icon = QMessageBox::Information;
      caption = QStringLiteral("友好提示");
      break;
    case 3:
      icon = QMessageBox::Critical;
      caption = QStringLiteral("错误");
      break;
    default:
      return;
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    // No windows to show it in (a tool run without a display): the text still reaches the user.
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
    return;
  }
  QMessageBox box(icon, caption, text, QMessageBox::Ok, NoticeOwner());
  box.setTextFormat(Qt::PlainText);  // notices name games, whose titles are never markup
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

bool ShellOpen(const QString& target) {
  if (target.isEmpty()) return false;
  QUrl url(target, QUrl::TolerantMode);
  if (url.isRelative()) url = QUrl::fromLocalFile(target);
  return QDesktopServices::openUrl(url);  // a target nothing can open stays silent
}

}  // namespace gamebox
