// The notification-area icon: the application's icon, a hint, and a menu opened with the right
// button at the pointer. With the main window handed to SetHideOnMinimize it also takes the
// program off the screen whenever that window is minimized, and brings it back on Restore.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace gamebox {

// The program's icon from its resources, as the windows and the tray show it.
QIcon ProgramIcon();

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

  // Whenever main_window is minimized, by the program or by its title-bar button: when the
  // desktop has a notification area, every window of the program leaves the screen and the task
  // bar, and only the icon remains; without one the window stays minimized in the task bar, so
  // that the program can always be brought back. Bringing main_window back by other means (the
  // window manager's window list) restores the program as Restore does.
  void SetHideOnMinimize(QWidget* main_window);
  // Takes every visible window of the program off the screen and out of the task bar,
  // remembering each one's state and which one had the focus. The windows are minimized, not
  // hidden: for the program they stay shown, so that nothing in them starts again on the way
  // back. While hidden, the icon is watched: should the notification area go away, the windows
  // come back into the task bar, still minimized. Under Wayland, where a minimized window keeps
  // its task-bar entry and the program never learns that it was brought back, the windows are
  // hidden instead (only while there is a notification area to bring them back from).
  void HideApplication();
  // The program is off the screen by HideApplication.
  bool ApplicationHidden() const { return !hidden_.empty(); }
  // Brings the windows back as they were, the focus where it was, and the program to the
  // foreground. When nothing is hidden or minimized it only brings the program to the front.
  void Restore();
  // Restore is showing windows again: a window shown now is no new start.
  bool Restoring() const { return restoring_; }

 signals:
  // A double click on the icon (under Wayland, while hidden: its activation, see the constructor).
  void DoubleClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct HiddenWindow {
    QPointer<QWidget> window;
    Qt::WindowStates state;  // to go back to: without the minimized flag
  };

  void RememberFocus();
  void HideWindows();
  void BringToFront();
  void CheckTrayStillThere();

  QSystemTrayIcon* icon_;
  QPointer<QWidget> main_window_;
  std::vector<HiddenWindow> hidden_;
  QPointer<QWidget> active_window_;  // the window active when the program was minimized
  QPointer<QWidget> focus_widget_;   // and its widget that had the focus
  QTimer tray_watch_;
  bool unmapped_ = false;   // hidden_ are hidden, not minimized
  bool restoring_ = false;  // inside Restore
};

}  // namespace gamebox
