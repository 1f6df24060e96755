// The program entry: the application object, then the main window, the data module and the
// event loop (RunProgram).
#include <unistd.h>

#include <QApplication>

#include "ui/unit_main.h"

int main(int argc, char** argv) {
  // The web engine's sandbox refuses to run as root; an ordinary user keeps it.
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  // The web views (banner, player) share their GL contexts; this must precede the application.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  return gamebox::RunProgram();
}
