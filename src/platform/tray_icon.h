// The notification-area icon: the application's icon, a hint, and a menu opened with the right
// button at the pointer.
#pragma once

#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace gamebox {

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  explicit TrayIcon(QObject* parent = nullptr);
  ~TrayIcon() override;

  void SetHint(const QString& hint);
  QString Hint() const;
  void SetPopupMenu(QMenu* menu);
  // Whether the desktop has a notification area to show the icon in.
  static bool Available();
  void Show();
  void Hide();
  bool Visible() const;

 signals:
  void DoubleClicked();

 private:
  QSystemTrayIcon* icon_;
  QMenu* menu_ = nullptr;
};

}  // namespace gamebox
