#include "xvfb_test_support.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include "program_test_support.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_main.h"

namespace gamebox_test {

QString MissingDisplay() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    return QStringLiteral("needs an X display: run through tests/xvfb/run_with_window_manager.sh");
  }
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
    return QStringLiteral("needs xdotool");
  }
  return QString();
}

bool Xdotool(const QStringList& arguments) {
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), arguments);
  return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit &&
         xdotool.exitCode() == 0;
}

bool ClickAt(QPoint global, int button, int repeat) {
  // One run of xdotool, with a pause for the move to arrive before the press. (mousemove --sync
  // would wait for good when the pointer is there already.)
  return Xdotool({QStringLiteral("mousemove"), QString::number(global.x()),
                  QString::number(global.y()), QStringLiteral("sleep"), QStringLiteral("0.2"),
                  QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat),
                  QStringLiteral("--delay"), QStringLiteral("60"), QString::number(button)});
}

bool PressKey(const QString& key) { return Xdotool({QStringLiteral("key"), key}); }

QRect GlobalRect(const QWidget* widget) {
  return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QImage Screenshot(const QRect& rect) {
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
