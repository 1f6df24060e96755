// What playing costs: the processor time of the program and all its web processes (in % of one
// core) while a game plays docked and full screen, on its start screen and while playing, and the
// frames it shows per second against the movie's frame rate; what the game list costs left alone;
// and how long a launch, full screen and the way back take to show the game, in the page and on
// the screen. The real main window, on the display Qt is given (run it on a display:
// bench/run_play_bench.sh does, beside the same movies in Chromium).
//
//   play_bench [--dir PROGRAM_FOLDER] [--seconds S] [--games TITLE,TITLE...] [--threads]
//
// --threads adds, under each measurement, this process's busiest threads by name.
//
// Each measurement takes S seconds (10 by default) after a settling second. "Playing" is the
// game after a press of Space (each sample game starts on it) and arrow keys every few frames.
// Frames are counted in the page (bench/frame_counter.js): animation frames in which Ruffle drew.
// Figures only; this is not a test.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "platform/shockwave_flash.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_main.h"
#include "window_bench.h"

namespace {

using gamebox::FrmPreviewFlash;
using gamebox_bench::Wait;

QString FrameCounterScript() {
  QFile file(QStringLiteral(GAMEBOX_SOURCE_DIR "/bench/frame_counter.js"));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
    std::exit(1);
  }
  return QString::fromUtf8(file.readAll());
}

QVariantMap RunScript(const QString& script) {
  QWebEnginePage* page = FrmPreviewFlash->FFlash->Page();
  QVariantMap result;
  QEventLoop loop;
  page->runJavaScript(script, [&](const QVariant& value) {
    result = value.toMap();
    loop.quit();
  });
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  loop.exec();
  return result;
}

// Whether the screen shows something other than black where the player is (the placeholder
// leaves it black until the movie's first frame gets there).
bool PlayerOnScreen() {
  const QWidget* flash = FrmPreviewFlash->FFlash;
  if (!flash->isVisible()) return false;
  const QRect area(flash->mapToGlobal(QPoint(0, 0)), flash->size());
  const QImage picture = QGuiApplication::primaryScreen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage();
  for (int y = 0; y < picture.height(); y += 8) {
    for (int x = 0; x < picture.width(); x += 8) {
      if ((picture.pixel(x, y) & 0xFFFFFF) != 0) return true;
    }
  }
  return false;
}

// How long after start() ran the current movie showed its first frame in the page, and then on
// the screen (the window's picture, looked at every 25 ms); -1 for none within a minute.
struct Shown {
  double page_ms = -1;
  double screen_ms = -1;
};
template <typename Start>
Shown TimeUntilShown(Start start) {
  QEventLoop loop;
  Shown shown;
  QElapsedTimer clock;
  clock.start();
  start();
  const QMetaObject::Connection connection =
      QObject::connect(FrmPreviewFlash->FFlash, &gamebox::TShockwaveFlash::MovieShown, &loop,
                       [&] { shown.page_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6; });
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (shown.page_ms < 0 || !PlayerOnScreen()) return;
    shown.screen_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    loop.quit();
  });
  look.start(25);
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(connection);
  return shown;
}

void Key(int key, QEvent::Type type) {
  QWidget* target = QApplication::focusWidget();
  if (target == nullptr) return;
  const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
  QKeyEvent event(type, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &event);
}

void Press(int key) {
  Key(key, QEvent::KeyPress);
  Wait(60);
  Key(key, QEvent::KeyRelease);
}

// The processor time of each thread of this process (the program's own threads and the web
// engine's that run in it: its compositor "Viz compositor", its IO and sound threads), in clock
// ticks by thread id, with the thread's name.
struct ThreadTime {
  std::string name;
  long long ticks = 0;
};
std::map<std::string, ThreadTime> ThreadTimes() {
  std::map<std::string, ThreadTime> threads;
  QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    std::ifstream stat("/proc/self/task/" + tid.toStdString() + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;  // ended meanwhile
    // "tid (name) state ... utime stime": the name may hold blanks and parentheses.
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    if (fields.size() < 13) continue;
    threads[tid.toStdString()] = {line.substr(open + 1, close - open - 1),
                                  std::stoll(fields[11]) + std::stoll(fields[12])};
  }
  return threads;
}

// The threads that took at least half a percent of a core between before and now, busiest first.
void PrintThreads(const std::map<std::string, ThreadTime>& before, double elapsed) {
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  std::map<std::string, double> by_name;
  for (const auto& [tid, now] : ThreadTimes()) {
    const auto earlier = before.find(tid);
    const long long ticks = now.ticks - (earlier == before.end() ? 0 : earlier->second.ticks);
    by_name[now.name] += 100.0 * static_cast<double>(ticks) / tick / elapsed;
  }
  std::vector<std::pair<double, std::string>> busiest;
  for (const auto& [name, percent] : by_name) {
    if (percent >= 0.5) busiest.emplace_back(percent, name);
  }
  std::sort(busiest.rbegin(), busiest.rend());
  std::printf("    this process by thread:");
  for (const auto& [percent, name] : busiest) std::printf("  %s %.1f", name.c_str(), percent);
  std::printf("\n");
}

// Processor time and frames over seconds, in a line after label. While playing, the arrow keys
// turn the game now and then, as a player's would.
void Measure(const char* label, int seconds, bool playing, bool threads) {
  Wait(1000);
  const pid_t self = ::getpid();
  const QVariantMap before = RunScript(QStringLiteral("frameCounter.read()"));
  const double cpu_before = gamebox_bench::CpuSeconds(self);
  const std::map<std::string, ThreadTime> threads_before = ThreadTimes();
  QElapsedTimer clock;
  clock.start();
  if (playing) {
    const int keys[] = {Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_Left};
    for (int n = 0; clock.elapsed() < seconds * 1000; ++n) {
      Press(keys[n % 4]);
      Wait(700);
    }
  } else {
    Wait(seconds * 1000);
  }
  const double cpu = gamebox_bench::CpuSeconds(self) - cpu_before;
  const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  const QVariantMap after = RunScript(QStringLiteral("frameCounter.read()"));
  const double page_seconds =
      (after[QStringLiteral("at")].toDouble() - before[QStringLiteral("at")].toDouble()) / 1000.0;
  const double frames =
      after[QStringLiteral("frames")].toDouble() - before[QStringLiteral("frames")].toDouble();
  const double rate = after[QStringLiteral("rate")].toDouble();
  const double fps = page_seconds > 0 ? frames / page_seconds : 0;
  std::printf("  %-24s cpu %6.1f %%   frames %5.1f/s of %4.1f (%5.1f %%)  drawn with %s\n", label,
              100.0 * cpu / elapsed, fps, rate, rate > 0 ? 100.0 * fps / rate : 0.0,
              qPrintable(after[QStringLiteral("drawing")].toString()));
  if (threads) PrintThreads(threads_before, elapsed);
  std::fflush(stdout);
}

int Run(int argc, char** argv) {
  QString dir = QStringLiteral(GAMEBOX_PROGRAM_DIR);
  int seconds = 10;
  QStringList games = {QStringLiteral("贪吃蛇"), QStringLiteral("打砖块")};
  bool threads = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) {
      dir = QString::fromLocal8Bit(argv[++i]);
    } else if (arg == "--seconds" && i + 1 < argc) {
      seconds = static_cast<int>(gamebox_bench::ParseCount(argv[++i], "--seconds", 3600));
    } else if (arg == "--games" && i + 1 < argc) {
      games = QString::fromLocal8Bit(argv[++i]).split(u',', Qt::SkipEmptyParts);
    } else if (arg == "--threads") {
      threads = true;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--dir PROGRAM_FOLDER] [--seconds S] [--games T,T...] [--threads]\n",
                   argv[0]);
      return 2;
    }
  }
  QTemporaryDir scratch;
  if (!gamebox_bench::UseScratchHome(scratch)) return 1;
  QApplication application(argc, argv);
  gamebox::TFrmMain* window = gamebox_bench::StartMainWindow(dir);
  if (window == nullptr) return 1;
  const QString counter = FrameCounterScript();
  std::printf("platform %s, screen %dx%d, %d s a measurement\n",
              qPrintable(QGuiApplication::platformName()),
              QGuiApplication::primaryScreen()->geometry().width(),
              QGuiApplication::primaryScreen()->geometry().height(), seconds);
  Wait(3000);  // the player gets ready meanwhile
  {
    const pid_t self = ::getpid();
    const double before = gamebox_bench::CpuSeconds(self);
    QElapsedTimer clock;
    clock.start();
    Wait(seconds * 1000);
    std::printf("game list left alone          cpu %6.1f %%\n",
                100.0 * (gamebox_bench::CpuSeconds(self) - before) /
                    (static_cast<double>(clock.nsecsElapsed()) / 1e9));
  }

  bool failed = false;
  const auto report = [&](const char* what, const Shown& shown) {
    std::printf("  %-26s page %5.0f ms, screen %5.0f ms\n", what, shown.page_ms, shown.screen_ms);
    if (shown.screen_ms < 0) failed = true;
    return shown.screen_ms >= 0;
  };
  for (const QString& title : games) {
    std::printf("%s\n", qPrintable(title));
    const Shown launch = TimeUntilShown([&] {
      const std::vector<gamebox::ListedGame>& listed = window->Games();
      const auto game = std::find_if(listed.begin(), listed.end(),
                                     [&title](const auto& g) { return g.title == title; });
      if (game == listed.end() || !window->PlayGame(game->id)) {
        std::fprintf(stderr, "%s was not found\n", qPrintable(title));
        std::exit(1);
      }
    });
    if (!report("launch to the game shown", launch)) continue;
    RunScript(counter);
    Measure("docked, start screen", seconds, false, threads);
    Press(Qt::Key_Space);
    Measure("docked, playing", seconds, true, threads);

    if (!report("全屏游戏 to the game shown", TimeUntilShown([&] { window->BBtnFullClick(); }))) {
      continue;
    }
    RunScript(counter);
    Measure("full screen, start screen", seconds, false, threads);
    Press(Qt::Key_Space);
    Measure("full screen, playing", seconds, true, threads);

    report("退出全屏 to the game shown",
           TimeUntilShown([&] { FrmPreviewFlash->nExitFullClick(); }));
    window->BBtnListClick();
    Wait(1000);
  }

  gamebox_bench::CloseMainWindow(window);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
