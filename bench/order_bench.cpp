// The list's orders among 50,000 games with Chinese titles, in the real main window: each order
// chosen ("排序"), timed until the list has painted it, and the game menu's entries following it
// (done when the menu opens). Every game has been played (play counts, times and last dates of
// their own), so that each order sorts all of them.
//
//   order_bench [--games N] [--runs N] [--dir DIR] [--keep]
//
// The program runs offscreen in a child process on a generated collection. Figures only; this is
// not a test.
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "program_bench.h"
#include "search/title_order.h"
#include "ui/game_order.h"
#include "ui/unit_main.h"
#include "userdata/collection_identity.h"
#include "userdata/play_statistics.h"

namespace {

using gamebox::GameOrder;
using gamebox_bench::ChildRun;
using gamebox_bench::ChildStderr;
using gamebox_bench::ChildStdout;
using gamebox_bench::Median;
using gamebox_bench::RunChild;

int g_runs = 5;

double Ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// Every game played: 1 to 60 times, up to 30 hours, last on one of the past 400 days.
void WriteStatistics(const gamebox::TFrmMain& window) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  QJsonObject games;
  uint64_t state = 0x2545F4914F6CDD1Dull;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (const gamebox::ListedGame& game : window.Games()) {
    games.insert(
        game.key,
        QJsonObject{
            {"plays", static_cast<int>(1 + next() % 60)},
            {"seconds", static_cast<qint64>(next() % 108000)},
            {"last",
             now.addSecs(-static_cast<qint64>(next() % (400 * 86400))).toString(Qt::ISODate)}});
  }
  const QString file = window.Statistics()->File();
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(
          QJsonDocument(QJsonObject{{"collection", window.Collection()->Key()}, {"games", games}})
              .toJson()) < 0) {
    throw std::runtime_error("cannot write " + file.toStdString());
  }
  out.close();
  window.Statistics()->Load(window.GameList()->Keys());
}

// One order chosen: until the list has painted it; then the game menu's entries following it.
std::pair<double, double> Choose(gamebox::TFrmMain& window, GameOrder order) {
  QElapsedTimer timer;
  timer.start();
  window.SetOrder(order, false);
  window.ListViewSkin->viewport()->repaint();
  const double list = Ms(timer);
  timer.restart();
  window.GameMenuEntries();
  return {list, Ms(timer)};
}

void Orders() {
  gamebox::TFrmMain& window = *gamebox::FrmMain;
  WriteStatistics(window);
  // The first order by title also reads the titles' pinyin, once.
  const auto [first_title, first_menu] = Choose(window, GameOrder::kTitle);
  std::printf("first title order %.2f %.2f\n", first_title, first_menu);
  Choose(window, GameOrder::kCatalogue);
  std::map<GameOrder, std::vector<double>> lists;
  std::map<GameOrder, std::vector<double>> menus;
  for (int run = 0; run < g_runs; ++run) {
    // Each order from the one before it, as the user goes down the menu.
    for (const GameOrder order : gamebox::kGameOrders) {
      const auto [list, menu] = Choose(window, order);
      lists[order].push_back(list);
      menus[order].push_back(menu);
    }
  }
  for (const GameOrder order : gamebox::kGameOrders) {
    const auto figures = [](std::vector<double> times) {
      std::sort(times.begin(), times.end());
      char text[64];
      std::snprintf(text, sizeof text, "%7.2f %7.2f %7.2f", times.front(), Median(times),
                    times.back());
      return std::string(text);
    };
    // Captions padded with ideographic blanks, so that the figures line up.
    QString caption = gamebox::GameOrderCaption(order);
    while (caption.size() < 4) caption += QChar(0x3000);
    std::printf("order %s %s | %s\n", caption.toUtf8().constData(), figures(lists[order]).c_str(),
                figures(menus[order]).c_str());
  }
  std::fflush(stdout);
}

struct Options {
  int games = 50000;
  std::string dir;
  bool keep = false;
};

int Parent(const Options& options) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const gamebox_bench::WorkFolder work =
      gamebox_bench::OpenWorkFolder(options.dir, options.keep, "order-bench");
  const std::filesystem::path dir = work.path / std::to_string(options.games);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
    ::setenv(name, (work.path / "home" / name).c_str(), 1);
  }
  std::printf("order_bench: %d games with Chinese titles, each played, %d runs, in %s\n\n",
              options.games, g_runs, work.path.c_str());
  // The title order alone: the titles' keys (pinyin), then sorting them.
  {
    QStringList titles;
    for (int i = 0; i < options.games; ++i) titles << gamebox_bench::ChineseTitle(i);
    std::vector<double> keying;
    std::vector<double> sorting;
    for (int run = 0; run < g_runs; ++run) {
      QElapsedTimer timer;
      timer.start();
      std::vector<std::u32string> keys;
      keys.reserve(static_cast<std::size_t>(titles.size()));
      for (const QString& title : titles) keys.push_back(gamebox::TitleOrderKey(title));
      keying.push_back(Ms(timer));
      timer.restart();
      gamebox::TitleOrder(keys);
      sorting.push_back(Ms(timer));
    }
    std::printf("title order alone: the titles' keys %.2f ms, sorting them %.2f ms (medians)\n\n",
                Median(keying), Median(sorting));
  }
  if (!std::filesystem::exists(dir / "data.xyx")) {
    const ChildRun gen =
        RunChild({self, "--child-generate", dir.string(), std::to_string(options.games)},
                 ChildStdout::kDiscard, ChildStderr::kKeep);
    if (gen.exit_code != 0) throw std::runtime_error("generating " + dir.string() + " failed");
  }
  const ChildRun run = RunChild({self, "--child-orders", dir.string(), std::to_string(g_runs)},
                                ChildStdout::kCapture, ChildStderr::kDiscard);
  if (run.exit_code != 0 || run.out.rfind("shown " + std::to_string(options.games), 0) != 0) {
    throw std::runtime_error("the program said: " + run.out);
  }
  double first_title = 0;
  double first_menu = 0;
  const std::size_t first = run.out.find("first title order ");
  if (first == std::string::npos ||
      std::sscanf(run.out.c_str() + first, "first title order %lf %lf", &first_title,
                  &first_menu) != 2) {
    throw std::runtime_error("the program said: " + run.out);
  }
  std::printf(
      "an order chosen in the main window, in ms: until the list has painted it (the choice's\n"
      "settings write left out), then the game menu's %d entries following it when it opens\n"
      "(each order chosen after the one above it, %d times):\n\n"
      "            list:   min  median     max | menu:  min  median     max\n",
      options.games, g_runs);
  std::size_t line = run.out.find("\norder ", first);
  if (line != std::string::npos) ++line;
  while (line < run.out.size()) {
    const std::size_t end = run.out.find('\n', line);
    std::printf("  %s\n", run.out.substr(line + 6, end - line - 6).c_str());
    line = run.out.find("\norder ", end);
    if (line != std::string::npos) ++line;
  }
  std::printf(
      "\nthe first order by title, which reads the titles' pinyin once: %.2f ms (menu %.2f)\n",
      first_title, first_menu);
  if (work.remove) std::filesystem::remove_all(work.path);
  return 0;
}

int ParseInt(const std::string& text, const char* what) {
  return static_cast<int>(gamebox_bench::ParseCount(text, what, 1'000'000));
}

int Main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  int qt_argc = 1;
  if (args.size() == 3 && args[0] == "--child-generate") {
    QGuiApplication application(qt_argc, argv);  // for the JPEG encoder
    gamebox_bench::WriteChineseCollection(args[1], ParseInt(args[2], "games"), "排序测试合集");
    return 0;
  }
  if (args.size() == 3 && args[0] == "--child-orders") {
    g_runs = std::max(1, ParseInt(args[2], "runs"));
    return gamebox_bench::RunProgramUntilListShown(qt_argc, argv, args[1], Orders);
  }
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--games" && i + 1 < args.size()) {
      options.games = std::max(10, ParseInt(args[++i], "--games"));
    } else if (args[i] == "--runs" && i + 1 < args.size()) {
      g_runs = std::max(1, ParseInt(args[++i], "--runs"));
    } else if (args[i] == "--dir" && i + 1 < args.size()) {
      options.dir = args[++i];
    } else if (args[i] == "--keep") {
      options.keep = true;
    } else {
      std::fprintf(stderr, "usage: order_bench [--games N] [--runs N] [--dir DIR] [--keep]\n");
      return 2;
    }
  }
  return Parent(options);
}

}  // namespace

int main(int argc, char** argv) {
  return gamebox_bench::MainReportingErrors("order_bench", Main, argc, argv);
}
