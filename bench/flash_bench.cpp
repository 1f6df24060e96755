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
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/shockwave_flash.h"

namespace {

struct Memory {
  double program_rss = 0;  // MiB
  double web_rss = 0;
  double total_pss = 0;
  int web_processes = 0;
};

// A field of /proc/PID/status or smaps_rollup in kB ("VmRSS:", "Pss:"); 0 when missing.
double ReadKb(const QString& path, const QByteArray& field) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.startsWith(field))
      return line.mid(field.size()).trimmed().split(' ').first().toDouble();
  }
  return 0;
}

// The parent of every process, from /proc/PID/stat (the field after the parenthesised name).
std::map<qint64, qint64> Parents() {
  std::map<qint64, qint64> parents;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const qint64 pid = entry.toLongLong(&number);
    if (!number) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1) parents[pid] = fields[1].toLongLong();
  }
  return parents;
}

Memory Measure() {
  Memory memory;
  const qint64 self = ::getpid();
  memory.program_rss = ReadKb(QStringLiteral("/proc/self/status"), "VmRSS:") / 1024;
  memory.total_pss = ReadKb(QStringLiteral("/proc/self/smaps_rollup"), "Pss:") / 1024;
  const std::map<qint64, qint64> parents = Parents();
  for (const auto& [pid, parent] : parents) {
    // Descendants of this process: the web engine's zygote forks its renderers.
    qint64 up = parent;
    while (up > 1 && up != self) {
      const auto next = parents.find(up);
      up = next == parents.end() ? 0 : next->second;
    }
    if (up != self) continue;
    ++memory.web_processes;
    memory.web_rss += ReadKb(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS:") / 1024;
    memory.total_pss += ReadKb(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss:") / 1024;
  }
  return memory;
}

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
  // As the program does: the web engine's sandbox refuses root only.
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QTemporaryDir scratch;
  qputenv("XDG_DATA_HOME", scratch.filePath(QStringLiteral("data")).toUtf8());
  qputenv("XDG_CACHE_HOME", scratch.filePath(QStringLiteral("cache")).toUtf8());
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
  const Memory before = Measure();
  std::printf("Flash control (Ruffle in Qt WebEngine), %s platform, %d launches\n",
              qPrintable(QGuiApplication::platformName()), launches);
  std::printf("before the first movie: program %.0f MiB RSS\n\n", before.program_rss);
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
    const Memory memory = Measure();
    std::printf("%-8d %9.0f ms %10.0f MiB %10.0f MiB %8.0f MiB %10d\n", i + 1, ms,
                memory.program_rss, memory.web_rss, memory.total_pss, memory.web_processes);
  }
  std::sort(later.begin(), later.end());
  std::printf("\nlater launches: median %.0f ms, slowest %.0f ms\n", later[later.size() / 2],
              later.back());
  return 0;
}
