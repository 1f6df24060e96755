#include "platform/tray_icon.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/plain_text.h"

namespace gamebox {

namespace {

// While the program is hidden, how often it checks that the notification area is still there.
constexpr int kTrayWatchMs = 1000;

QIcon ApplicationIcon() {
  QIcon icon = QApplication::windowIcon();
  return icon.isNull() ? ProgramIcon() : icon;
}

// A window the user sees as one of the program's: not a menu, a tip or the icon's own window in
// an XEmbed notification area (which bypasses the window manager).
bool IsProgramWindow(const QWidget* widget) {
  if (!widget->isVisible() || widget->windowFlags().testFlag(Qt::BypassWindowManagerHint)) {
    return false;
  }
  switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Tool:
    case Qt::SplashScreen:
      return true;
    default:
      return false;
  }
}

// The task bar lists a window unless the window asks the window manager to leave it out
// (_NET_WM_STATE_SKIP_TASKBAR of the freedesktop window-manager hints). This is X11 only;
// elsewhere the entry stays beside the icon, minimized.
void SetInTaskBar(QWidget* window, bool listed) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  // (The offscreen platform answers as X11 too, without a connection.)
  if (connection == nullptr || !window->testAttribute(Qt::WA_WState_Created)) return;
  const auto intern = [connection](const char* name) -> xcb_atom_t {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
  };
  const auto id = static_cast<xcb_window_t>(window->winId());
  const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
  const xcb_atom_t state = intern("_NET_WM_STATE");
  const xcb_atom_t skip_taskbar = intern("_NET_WM_STATE_SKIP_TASKBAR");
  if (!geometry || state == XCB_ATOM_NONE || skip_taskbar == XCB_ATOM_NONE) return;
  // The request goes to the window manager through the root window, as the hints prescribe.
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = state;
  message.data.data32[0] = listed ? 0 : 1;  // _NET_WM_STATE_REMOVE, _NET_WM_STATE_ADD
  message.data.data32[1] = skip_taskbar;
  message.data.data32[3] = 1;  // asked for by an application
  xcb_send_event(connection, 0, geometry->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
}

// A Wayland compositor keeps every shown window in its task bar and tells no program whether its
// window is minimized (the next change of focus reads as "not minimized"): there the program leaves
// the screen and the task bar by hiding its windows, and only while the tray icon can bring them
// back.
bool HidesByUnmapping() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/gamebox-16.png"));
  icon.addFile(QStringLiteral(":/icons/gamebox-32.png"));
  return icon;
}

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent), icon_(new QSystemTrayIcon(ApplicationIcon(), this)) {
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    // A StatusNotifierItem host (the only tray a Wayland session has) tells of no double click,
    // only of its activation, which is a single click on most desktops: there, while the program
    // is hidden, that brings it back.
    if (why == QSystemTrayIcon::DoubleClick ||
        (why == QSystemTrayIcon::Trigger && unmapped_ && ApplicationHidden())) {
      emit DoubleClicked();
    }
  });
  tray_watch_.setInterval(kTrayWatchMs);
  connect(&tray_watch_, &QTimer::timeout, this, &TrayIcon::CheckTrayStillThere);
}

// The icon leaves the notification area with its owner.
TrayIcon::~TrayIcon() {
  if (main_window_) main_window_->removeEventFilter(this);
  icon_->hide();
}

void TrayIcon::SetHint(const QString& hint) { icon_->setToolTip(PlainToolTip(hint)); }

QString TrayIcon::Hint() const { return icon_->toolTip(); }

// The tray shows the menu itself at the pointer when the right button is used on the icon, both
// on an XEmbed tray and on a desktop that asks the program for its menu. The menu is a pop-up:
// a click anywhere else closes it.
void TrayIcon::SetPopupMenu(QMenu* menu) { icon_->setContextMenu(menu); }

bool TrayIcon::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayIcon::Show() { icon_->show(); }

void TrayIcon::Hide() { icon_->hide(); }

bool TrayIcon::Visible() const { return icon_->isVisible(); }

void TrayIcon::SetHideOnMinimize(QWidget* main_window) {
  if (main_window_) main_window_->removeEventFilter(this);
  main_window_ = main_window;
  if (main_window_) main_window_->installEventFilter(this);
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
  if (watched != main_window_ || event->type() != QEvent::WindowStateChange) {
    return QObject::eventFilter(watched, event);
  }
  if (main_window_->isMinimized()) {
    if (hidden_.empty() && Available()) {
      // Which window had the focus is known now; once the window system has taken the minimized
      // window away it may have none.
      RememberFocus();
      // The other windows go once the minimize has been dealt with, not in the middle of it.
      // (Under Wayland the compositor's next word may well have undone the minimize by then.)
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (main_window_ && (main_window_->isMinimized() || HidesByUnmapping()) &&
                hidden_.empty()) {
              HideWindows();
            }
          },
          Qt::QueuedConnection);
    }
  } else if (!hidden_.empty() && !unmapped_) {
    // Brought back past the icon, from the window manager's list: the rest comes with it.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (main_window_ && !main_window_->isMinimized() && !hidden_.empty()) Restore();
        },
        Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

void TrayIcon::HideApplication() {
  if (!hidden_.empty()) return;
  RememberFocus();
  HideWindows();
}

void TrayIcon::RememberFocus() {
  active_window_ = QApplication::activeWindow();
  if (!active_window_) active_window_ = QApplication::activeModalWidget();
  if (!active_window_) active_window_ = main_window_;
  focus_widget_ = active_window_ ? active_window_->focusWidget() : nullptr;
}

void TrayIcon::HideWindows() {
  // The main window first, so that it is also the first to come back.
  std::vector<QWidget*> windows;
  if (main_window_ && IsProgramWindow(main_window_)) windows.push_back(main_window_);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget != main_window_ && IsProgramWindow(widget)) windows.push_back(widget);
  }
  unmapped_ = HidesByUnmapping() && Available();
  for (QWidget* window : windows) {
    const Qt::WindowStates state = window->windowState() & ~Qt::WindowMinimized;
    hidden_.push_back({window, state});
    if (unmapped_) {
      // Hidden as it was, not minimized: it comes back as it was.
      if (window->isMinimized()) window->setWindowState(state);
      window->hide();
      continue;
    }
    // Out of the task bar before it is minimized, so that no entry shows on the way.
    SetInTaskBar(window, false);
    if (!window->isMinimized()) window->setWindowState(window->windowState() | Qt::WindowMinimized);
  }
  if (!hidden_.empty() && Available()) tray_watch_.start();
}

void TrayIcon::Restore() {
  tray_watch_.stop();
  std::vector<HiddenWindow> windows;
  windows.swap(hidden_);
  if (windows.empty() && main_window_ && main_window_->isMinimized()) {
    // Minimized in the task bar, where there is no notification area.
    windows.push_back({main_window_, main_window_->windowState() & ~Qt::WindowMinimized});
  }
  restoring_ = true;
  for (const HiddenWindow& hidden : windows) {
    if (!hidden.window) continue;  // closed meanwhile
    hidden.window->setWindowState(hidden.state);
    if (unmapped_) hidden.window->show();
    SetInTaskBar(hidden.window, true);
  }
  restoring_ = false;
  unmapped_ = false;
  BringToFront();
}

void TrayIcon::BringToFront() {
  QWidget* target = active_window_;
  if (!target || !target->isVisible() || target->isMinimized()) {
    target = QApplication::activeModalWidget();
  }
  if (!target) target = main_window_;
  if (target) {
    target->raise();
    target->activateWindow();
    if (focus_widget_ && focus_widget_->window() == target) {
      focus_widget_->setFocus(Qt::ActiveWindowFocusReason);
    }
  }
  active_window_ = nullptr;
  focus_widget_ = nullptr;
}

// With the notification area gone the icon cannot bring the program back: the windows return to
// the task bar, still minimized, so that the task bar can.
void TrayIcon::CheckTrayStillThere() {
  if (hidden_.empty()) {
    tray_watch_.stop();
    return;
  }
  if (Available()) return;
  tray_watch_.stop();
  if (unmapped_) {
    // Hidden windows have no task-bar entry at all: they come back, minimized where the compositor
    // knows how, so that the task bar can.
    Restore();
    if (main_window_) {
      main_window_->setWindowState(main_window_->windowState() | Qt::WindowMinimized);
    }
    return;
  }
  std::vector<HiddenWindow> windows;
  windows.swap(hidden_);
  for (const HiddenWindow& hidden : windows) {
    if (hidden.window) SetInTaskBar(hidden.window, true);
  }
  active_window_ = nullptr;
  focus_widget_ = nullptr;
}

}  // namespace gamebox
