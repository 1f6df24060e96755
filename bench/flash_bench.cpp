// How fast the Flash control shows a game, and how much memory the program and its web
// processes hold as games follow one another. Each launch does what the player window does: the
// placeholder movie (the previous game stops), then the new game's file. Printed: the time from
// SetMovie to the movie's first frame on screen for the first launch of the run (the web engine
// and Ruffle start) and for every later one, and the resident memory (RSS, and PSS, which counts
// pages shared between the processes once) of the program and of its QtWebEngineProcess children
// after each launch.
//
//   flash_bench [--launches N]
//
// Offscreen unless a display is set. Figures only; this is not a test.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/shockwave_flash.h"

namespace {

using gamebox_bench::Mib;

// Sets the movie and waits for its first frame; milliseconds, or -1 after a minute.
double Launch(gamebox::TShockwaveFlash& flash, const QString& path) {
  QEventLoop loop;
  bool shown = false;
  QObject::connect(&flash, &gamebox::TShockwaveFlash::MovieShown, &loop, [&](const QString& movie) {
    if (movie != path) return;
    shown = true;
    loop.quit();
  });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  QElapsedTimer timer;
  timer.start();
  flash.SetMovie(QStringLiteral("c:\\zqz.swf"));
  flash.SetMovie(path);
  if (!shown) loop.exec();
  return shown ? static_cast<double>(timer.nsecsElapsed()) / 1e6 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int launches = 10;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--launches" && i + 1 < argc) {
      launches = std::max(2, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--launches N]\n", argv[0]);
      return 2;
    }
  }
  if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QTemporaryDir scratch;
  if (!scratch.isValid()) {
    std::fprintf(stderr, "cannot make a scratch folder in %s\n", qPrintable(QDir::tempPath()));
    return 1;
  }
  gamebox_bench::PrepareWebEngine(scratch.path().toStdString());
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  gamebox::TShockwaveFlash::OverridePlayerDir(QStringLiteral(GAMEBOX_PLAYER_DIR));

  // Ten different games, each with a moving square and a tone, as small games are.
  const QString script = QStringLiteral(GAMEBOX_SOURCE_DIR "/tests/app/make_test_movie.py");
  std::vector<QString> movies;
  for (int i = 0; i < 10; ++i) {
    const QString path = scratch.filePath(QStringLiteral("game%1.swf").arg(i));
    const QString colour = QStringLiteral("%1%2%3")
                               .arg(25 * i, 2, 16, QChar(u'0'))
                               .arg(200 - 15 * i, 2, 16, QChar(u'0'))
                               .arg(90, 2, 16, QChar(u'0'));
    const int status = QProcess::execute(
        QStringLiteral("python3"),
        {script, path, QStringLiteral("--background"), colour, QStringLiteral("--frames"),
         QStringLiteral("24"), QStringLiteral("--square"), QStringLiteral("ffffff"),
         QStringLiteral("--tone"), QString::number(220 + 40 * i)});
    if (status != 0) {
      std::fprintf(stderr, "make_test_movie.py failed\n");
      return 1;
    }
    movies.push_back(path);
  }

  gamebox::TShockwaveFlash flash;
  flash.resize(800, 600);
  flash.show();
  const gamebox_bench::ProcessMemory before = gamebox_bench::MeasureMemory();
  std::printf("Flash control (Ruffle in Qt WebEngine), %s platform, %d launches\n",
              qPrintable(QGuiApplication::platformName()), launches);
  std::printf("before the first movie: program %.0f MiB RSS\n\n", Mib(before.program_rss_kb));
  std::printf("%-8s %12s %14s %14s %12s %10s\n", "launch", "first frame", "program RSS", "web RSS",
              "total PSS", "web procs");
  std::vector<double> later;
  for (int i = 0; i < launches; ++i) {
    const double ms = Launch(flash, movies[static_cast<std::size_t>(i) % movies.size()]);
    if (ms < 0) {
      std::printf("launch %d: no first frame within a minute\n", i + 1);
      return 1;
    }
    if (i > 0) later.push_back(ms);
    // Let the game run a moment, as a player would, before the memory is read.
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    const gamebox_bench::ProcessMemory memory = gamebox_bench::MeasureMemory();
    std::printf("%-8d %9.0f ms %10.0f MiB %10.0f MiB %8.0f MiB %10d\n", i + 1, ms,
                Mib(memory.program_rss_kb), Mib(memory.web_rss_kb),
                Mib(memory.program_pss_kb + memory.web_pss_kb),
                static_cast<int>(memory.web.size()));
  }
  std::printf("\nlater launches: median %.0f ms, slowest %.0f ms\n", gamebox_bench::Median(later),
              *std::max_element(later.begin(), later.end()));
  return 0;
}
