// How long a game takes from the launch request (PlayGame) to its first frame on screen (the
// Flash control's MovieShown), for the first launch of a run and for the launches after it; and
// how much memory the program and its web processes hold after each launch, to see whether it
// grows from launch to launch. As a user does, the run looks at the list for a while before each
// launch (the program prepares its player then, and renews the player's page) and goes back to
// the list after each game.
//
//   launch_bench [--dir PROGRAM_FOLDER] [--launches N] [--list-ms MS] [--no-list] [--gc]
//
// --list-ms is the time on the list before each launch (3000 by default); --no-list launches
// from game to game at once, with no time on the list and no way back to it in between (the
// player then starts with the first launch). --gc collects the page's garbage before each
// measurement (V8 started with --expose-gc), so that memory still held tells apart from garbage
// not yet collected. A launch on a page other than the last one's is marked "new page".
//
// The program folder defaults to the build's (target program_folder: the sample collection and
// the player's files). Runs on the platform Qt picks (QT_QPA_PLATFORM=offscreen needs no
// display). Figures only; this is not a test.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "common/folders.h"
#include "platform/shockwave_flash.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_main.h"
#include "window_bench.h"

using gamebox_bench::MeasureMemory;
using gamebox_bench::Median;
using gamebox_bench::Mib;

int main(int argc, char** argv) {
  QString dir = QStringLiteral(GAMEBOX_PROGRAM_DIR);
  int launches = 10;
  int list_ms = 3000;
  bool collect = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) {
      dir = QString::fromLocal8Bit(argv[++i]);
    } else if (arg == "--gc") {
      collect = true;
    } else if (arg == "--list-ms" && i + 1 < argc) {
      list_ms = std::max(0, std::atoi(argv[++i]));
    } else if (arg == "--no-list") {
      list_ms = -1;
    } else if (arg == "--launches" && i + 1 < argc) {
      launches = std::max(2, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr,
                   "usage: %s [--dir PROGRAM_FOLDER] [--launches N] [--list-ms MS] [--no-list] "
                   "[--gc]\n",
                   argv[0]);
      return 2;
    }
  }
  QTemporaryDir scratch;
  if (!gamebox_bench::UseScratchHome(scratch)) return 1;
  if (collect) ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--js-flags=--expose-gc", 1);
  QApplication application(argc, argv);
  gamebox::TFrmMain* window = gamebox_bench::StartMainWindow(dir);
  if (window == nullptr) return 1;
  const int games = window->ListViewSkin->count();
  if (games == 0) {
    std::fprintf(stderr, "the collection has no games\n");
    return 1;
  }
  std::printf("platform %s, %d games in %s, %d launches, ",
              qPrintable(QGuiApplication::platformName()), games, qPrintable(gamebox::GetAppDir()),
              launches);
  if (list_ms < 0) {
    std::printf("from game to game\n");
  } else {
    std::printf("%d ms on the list before each\n", list_ms);
  }
  std::printf("%-7s %-22s %10s %12s %12s %12s %6s\n", "launch", "game", "ms", "program MiB",
              "web RSS MiB", "web PSS MiB", "procs");

  std::vector<double> later;
  bool failed = false;
  const QWebEnginePage* last_page = nullptr;
  for (int n = 0; n < launches; ++n) {
    if (list_ms >= 0) gamebox_bench::Wait(list_ms);
    const gamebox::ListedGame& game = window->Games()[static_cast<std::size_t>(n % games)];
    const QString title = game.title;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    if (!window->PlayGame(game.id)) {
      std::fprintf(stderr, "%s was not found\n", qPrintable(title));
      return 1;
    }
    // Shown only once the launch has returned and the loop runs: connected in time.
    bool shown = false;
    QObject::connect(gamebox::FrmPreviewFlash->FFlash, &gamebox::TShockwaveFlash::MovieShown, &loop,
                     [&](const QString& path) {
                       if (path == window->FCurrentSwf) {
                         shown = true;
                         loop.quit();
                       }
                     });
    deadline.start(60000);
    loop.exec();
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (!shown) {
      std::printf("%-7d %-22s %10s\n", n + 1, qPrintable(title), "no frame");
      failed = true;
      break;
    }
    if (n > 0) later.push_back(ms);
    const QWebEnginePage* page = gamebox::FrmPreviewFlash->FFlash->Page();
    const bool new_page = n > 0 && page != last_page;
    last_page = page;
    if (collect) {
      QEventLoop collected;
      gamebox::FrmPreviewFlash->FFlash->Page()->runJavaScript(
          QStringLiteral("window.gc && gc(); true"), [&](const QVariant&) { collected.quit(); });
      collected.exec();
      gamebox_bench::Wait(300);  // the freed pages go back
    }
    const gamebox_bench::ProcessMemory memory = MeasureMemory();
    std::printf("%-7d %-22s %10.1f %12.1f %12.1f %12.1f %6d%s\n", n + 1, qPrintable(title), ms,
                Mib(memory.program_rss_kb), Mib(memory.web_rss_kb), Mib(memory.web_pss_kb),
                static_cast<int>(memory.web.size()), new_page ? "  new page" : "");
    std::fflush(stdout);
    if (list_ms >= 0) gamebox::FrmPreviewFlash->nBackClick();
  }
  if (list_ms >= 0) gamebox_bench::Wait(list_ms);
  if (!later.empty()) {
    std::printf("later launches: median %.1f ms, slowest %.1f ms\n", Median(later),
                *std::max_element(later.begin(), later.end()));
  }
  const gamebox_bench::ProcessMemory memory = MeasureMemory();
  std::printf("%s: program %.1f MiB + web processes %.1f MiB RSS = %.1f MiB (web PSS %.1f MiB)\n",
              list_ms >= 0 ? "back on the list after the launches" : "after the launches",
              Mib(memory.program_rss_kb), Mib(memory.web_rss_kb),
              Mib(memory.program_rss_kb + memory.web_rss_kb), Mib(memory.web_pss_kb));
  for (const gamebox_bench::WebProcess& process : memory.web) {
    std::printf("  web process %-16s RSS %7.1f MiB, PSS %7.1f MiB\n", process.type.c_str(),
                Mib(process.rss_kb), Mib(process.pss_kb));
  }

  gamebox_bench::CloseMainWindow(window);
  return failed ? 1 : 0;
}
