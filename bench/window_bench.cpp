/*
 * Gives window benchmarks a scratch home, starts the main window and the data module as the
 * program's entry does, idles the event loop and tears everything down. UseScratchHome must run
 * before the application object and StartMainWindow after it. CloseMainWindow deletes the shared
 * globals that the windows created and resets some of them to null.
 */
#include "window_bench.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "bench_support.h"
#include "common/folders.h"
#include "data/unit_dm.h"
#include "platform/shockwave_flash.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_main.h"
#include "ui/unit_show.h"

namespace gamebox_bench {

bool UseScratchHome(const QTemporaryDir& scratch) {
  // An unusable scratch folder returns here, before any environment variable is changed.
  if (!scratch.isValid()) return false;
  ::setenv("TMPDIR", QFile::encodeName(scratch.path()).constData(), 1);
  PrepareWebEngine(QFile::encodeName(scratch.path()).toStdString());
  // The web views share their GL contexts, as in the program.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  return true;
}

gamebox::TFrmMain* StartMainWindow(const QString& dir) {
  gamebox::OverrideAppDir(dir);
  // The player's files of the program folder, not of the benchmark's own folder.
  gamebox::TShockwaveFlash::OverridePlayerDir(gamebox::GetAppDir() + QStringLiteral("player"));
  if (!QFile::exists(gamebox::GetAppDir() + QStringLiteral("data.xyx"))) {
    std::fprintf(stderr, "no data.xyx in %s: build the target program_folder\n",
                 qPrintable(gamebox::GetAppDir()));
    return nullptr;
  }
  // The window is built before the data module DM and shown only after both exist.
  auto* window = new gamebox::TFrmMain();
  gamebox::DM = new gamebox::TDM();
  window->show();
  return window;
}

void CloseMainWindow(gamebox::TFrmMain* window) {
  delete gamebox::FrmPreviewFlash;
  delete gamebox::FrmShow;
  gamebox::FrmShow = nullptr;
  delete gamebox::DM;
  gamebox::DM = nullptr;
  delete window;
}

void Wait(int ms) {
  QEventLoop idle;
  // The timer belongs to the local loop, so the loop quits after ms milliseconds.
  QTimer::singleShot(ms, &idle, &QEventLoop::quit);
  idle.exec();
}

}  // namespace gamebox_bench
