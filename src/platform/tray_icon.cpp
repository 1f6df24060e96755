#include "platform/tray_icon.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace gamebox {

namespace {

QIcon ApplicationIcon() {
  QIcon icon = QApplication::windowIcon();
  if (!icon.isNull()) return icon;
  icon.addFile(QStringLiteral(":/icons/gamebox-16.png"));
  icon.addFile(QStringLiteral(":/icons/gamebox-32.png"));
  return icon;
}

}  // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent), icon_(new QSystemTrayIcon(ApplicationIcon(), this)) {
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::DoubleClick) emit DoubleClicked();
  });
}

// The icon leaves the notification area with its owner.
TrayIcon::~TrayIcon() { icon_->hide(); }

void TrayIcon::SetHint(const QString& hint) { icon_->setToolTip(hint); }

QString TrayIcon::Hint() const { return icon_->toolTip(); }

// The tray shows the menu itself at the pointer when the right button is used on the icon, both
// on an XEmbed tray and on a desktop that asks the program for its menu.
void TrayIcon::SetPopupMenu(QMenu* menu) {
  menu_ = menu;
  icon_->setContextMenu(menu);
}

bool TrayIcon::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayIcon::Show() { icon_->show(); }

void TrayIcon::Hide() { icon_->hide(); }

bool TrayIcon::Visible() const { return icon_->isVisible(); }

}  // namespace gamebox
