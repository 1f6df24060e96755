#include "xvfb_test_support.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <utility>

#include "platform/active_window.h"
#include "program_test_support.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_main.h"

namespace gamebox_test {

namespace {

// The top-level window under global: an open menu first, then a full-screen window (it covers
// the others), then the active window, then any shown one. Qt's own idea of where its windows
// are, which on Wayland is all a program knows.
QWidget* WindowAt(QPoint global) {
  QList<QWidget*> candidates = {QApplication::activePopupWidget()};
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isFullScreen()) candidates << window;
  }
  candidates << QApplication::activeWindow();
  candidates += QApplication::topLevelWidgets();
  for (QWidget* window : candidates) {
    if (window != nullptr && window->isVisible() && window->windowHandle() != nullptr &&
        GlobalRect(window).contains(global)) {
      return window;
    }
  }
  return nullptr;
}

// weston's headless backend has no seat, so it gives no window the keyboard: where nothing has
// it, the window the user clicks or types into gets it, as a desktop's compositor hands it over
// on a click.
void GiveKeyboard(QWidget* window) {
  if (QGuiApplication::focusWindow() == nullptr && QApplication::activePopupWidget() == nullptr &&
      window != nullptr && !window->isActiveWindow()) {
    gamebox::SetActiveWindow(window);
  }
}

// Names as xdotool spells them, for the keys the tests press.
// A key as xdotool names it ("Escape", "a", "ctrl+f"), and the modifiers held with it.
std::pair<Qt::Key, Qt::KeyboardModifiers> KeyNamed(QString name) {
  Qt::KeyboardModifiers modifiers;
  if (name.startsWith(QLatin1String("ctrl+"))) {
    modifiers |= Qt::ControlModifier;
    name = name.mid(5);
  }
  if (name == QLatin1String("Escape")) return {Qt::Key_Escape, modifiers};
  if (name == QLatin1String("Return")) return {Qt::Key_Return, modifiers};
  if (name == QLatin1String("Up")) return {Qt::Key_Up, modifiers};
  if (name == QLatin1String("Down")) return {Qt::Key_Down, modifiers};
  if (name == QLatin1String("space")) return {Qt::Key_Space, modifiers};
  if (name.size() == 1 && name.at(0).isLetterOrNumber()) {
    return {static_cast<Qt::Key>(name.at(0).toUpper().unicode()), modifiers};
  }
  return {Qt::Key_unknown, modifiers};
}

}  // namespace

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

QString MissingDisplay() {
  // On Wayland the input goes through Qt's window-system queue (QTest), as the compositor's
  // would: no client may move the pointer or read the screen there.
  if (OnWayland()) return QString();
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    return QStringLiteral(
        "needs an X display or a Wayland compositor: run through "
        "tests/xvfb/run_with_window_manager.sh or tests/wayland/run_on_weston.sh");
  }
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
    return QStringLiteral("needs xdotool");
  }
  return QString();
}

bool Xdotool(const QStringList& arguments) {
  if (OnWayland()) return false;
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), arguments);
  return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit &&
         xdotool.exitCode() == 0;
}

bool ClickAt(QPoint global, int button, int repeat) {
  if (OnWayland()) {
    QWidget* window = WindowAt(global);
    if (window == nullptr || (button != 1 && button != 3)) return false;
    const Qt::MouseButton which = button == 1 ? Qt::LeftButton : Qt::RightButton;
    QWindow* handle = window->windowHandle();
    const QPoint local = handle->mapFromGlobal(global);
    GiveKeyboard(window);
    QTest::mouseMove(handle, local);
    QTest::qWait(200);
    if (repeat == 2) {
      QTest::mouseDClick(handle, which, {}, local);
    } else {
      for (int i = 0; i < repeat; ++i) QTest::mouseClick(handle, which, {}, local, 60);
    }
    return true;
  }
  // One run of xdotool, with a pause for the move to arrive before the press. (mousemove --sync
  // would wait for good when the pointer is there already.)
  return Xdotool({QStringLiteral("mousemove"), QString::number(global.x()),
                  QString::number(global.y()), QStringLiteral("sleep"), QStringLiteral("0.2"),
                  QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat),
                  QStringLiteral("--delay"), QStringLiteral("60"), QString::number(button)});
}

bool PressKey(const QString& key) {
  if (OnWayland()) {
    const auto [code, modifiers] = KeyNamed(key);
    if (code == Qt::Key_unknown) return false;
    if (QWindow* window = QGuiApplication::focusWindow()) {
      QTest::keyClick(window, code, modifiers);
      return true;
    }
    // Without a seat's focus: to the widget with the focus, through the application as the
    // window system's keys go.
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr) {
      // Nothing has had the keyboard yet: the window in front gets it.
      active = WindowAt(QGuiApplication::primaryScreen()->geometry().center());
    }
    GiveKeyboard(active);
    // An open menu takes the keys, as it grabs the keyboard.
    QWidget* target = QApplication::activePopupWidget();
    if (target == nullptr) target = QApplication::focusWidget();
    if (target == nullptr) target = QApplication::activeWindow();
    if (target == nullptr) return false;
    QTest::keyClick(target, code, modifiers);
    return true;
  }
  return Xdotool({QStringLiteral("key"), key});
}

QRect GlobalRect(const QWidget* widget) {
  return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QImage Screenshot(const QRect& rect) {
  if (OnWayland()) {
    // What the window drew, as it hands it to the compositor.
    QWidget* window = WindowAt(rect.center());
    if (window == nullptr) return QImage();
    return window->grab(QRect(window->mapFromGlobal(rect.topLeft()), rect.size()))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

QImage Screenshot(const QWidget& widget) { return Screenshot(GlobalRect(&widget)); }

bool ClickGameInList(const gamebox::TFrmMain& window, int k, int timeout_ms) {
  const QPoint at = window.ListViewSkin->viewport()->mapToGlobal(ListCell(window, k).center());
  return ClickAt(at) && QTest::qWaitFor(
                            [] {
                              return gamebox::FrmPreviewFlash != nullptr &&
                                     gamebox::FrmPreviewFlash->isVisible();
                            },
                            timeout_ms);
}

}  // namespace gamebox_test
