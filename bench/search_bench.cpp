// Finding games among 10,000 Chinese titles: what the search index costs at start-up and in
// memory, and how long one key press takes to narrow the list, both for the index alone and for
// the real main window (find bar, list rows hidden and shown, the list painted again).
//
//   search_bench [--games N] [--runs N] [--dir DIR] [--keep]
//
// The start-up and the typing run the real program entry (RunProgram) offscreen in a child
// process each, on a generated collection. Figures only; this is not a test.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "program_bench.h"
#include "search/pinyin.h"
#include "search/title_search.h"
#include "ui/find_bar.h"
#include "ui/unit_main.h"

namespace {

using Clock = std::chrono::steady_clock;
using gamebox_bench::ChildRun;
using gamebox_bench::ChildStderr;
using gamebox_bench::ChildStdout;
using gamebox_bench::Median;
using gamebox_bench::RunChild;

QStringList Titles(int games) {
  QStringList titles;
  for (int i = 0; i < games; ++i) titles << gamebox_bench::ChineseTitle(i);
  return titles;
}

// The queries a user would type for title: its initials and its full pinyin (first readings),
// as far as its first three characters go.
QStringList QueriesFor(const QString& title) {
  QString initials;
  QString full;
  int characters = 0;
  for (const char32_t c : title.toUcs4()) {
    const std::span<const gamebox::SyllableId> readings = gamebox::PinyinReadings(c);
    if (readings.empty() || characters == 3) break;
    const std::string_view syllable = gamebox::SyllableText(readings[0]);
    initials += QLatin1Char(syllable[0]);
    full += QString::fromLatin1(syllable.data(), static_cast<qsizetype>(syllable.size()));
    ++characters;
  }
  return {initials, full};
}

// The key presses of typing text: each beginning of it.
QStringList Keys(const QString& text) {
  QStringList keys;
  for (qsizetype i = 1; i <= text.size(); ++i) keys << text.left(i);
  return keys;
}

// In the real program with its list on screen: each query typed into the find bar, key by key,
// each key timed until the list has painted again. Prints "typed QUERY: MS/SHOWN ..." lines.
void Type() {
  gamebox::TFrmMain& window = *gamebox::FrmMain;
  QStringList titles;
  for (const gamebox::ListedGame& game : window.Games()) titles << game.title;
  const QStringList sought =
      QueriesFor(titles.at(titles.size() / 3)) + QueriesFor(titles.at(titles.size() * 2 / 3));
  // The bar's first showing (its widgets polished and laid out, its font's glyphs) apart from
  // the keys.
  QElapsedTimer opening;
  opening.start();
  window.OpenFindBar();
  window.repaint();
  std::printf("opened %.3f\n", static_cast<double>(opening.nsecsElapsed()) / 1e6);
  for (const QString& query : sought) {
    window.CloseFindBar();
    std::printf("typed %s:", query.toUtf8().constData());
    for (const QString& keys : Keys(query)) {
      QElapsedTimer timer;
      timer.start();
      if (!window.FindBarOpen()) {
        window.OpenFindBar(keys);
      } else {
        window.FindBar1->FindEdit->setText(keys);
      }
      const double narrowed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
      window.ListViewSkin->viewport()->repaint();
      const double painted = static_cast<double>(timer.nsecsElapsed()) / 1e6 - narrowed;
      std::printf(" %.1f+%.1f/%s", narrowed, painted,
                  window.StatusPanel1->text().section(u' ', 1, 1).toUtf8().constData());
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}

// --- The parent --------------------------------------------------------------------------------

ChildRun RunQuietChild(const std::vector<std::string>& argv) {
  return RunChild(argv, ChildStdout::kCapture, ChildStderr::kDiscard);
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Options {
  int games = 10000;
  int runs = 5;
  std::string dir;
  bool keep = false;
};

int Parent(const Options& options) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const gamebox_bench::WorkFolder work =
      gamebox_bench::OpenWorkFolder(options.dir, options.keep, "search-bench");
  const std::filesystem::path dir = work.path / std::to_string(options.games);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  // The program's lists of favourites and recents go to the work folder.
  ::setenv("XDG_DATA_HOME", (work.path / "data").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (work.path / "state").c_str(), 1);
  std::printf("search_bench: %d games with Chinese titles, %d runs, in %s\n\n", options.games,
              options.runs, work.path.c_str());

  // The index alone.
  const QStringList titles = Titles(options.games);
  std::vector<double> builds;
  std::size_t index_bytes = 0;
  for (int run = 0; run < options.runs; ++run) {
    const auto start = Clock::now();
    gamebox::TitleSearch search;
    for (const QString& title : titles) search.AddTitle(title);
    builds.push_back(MsSince(start));
    index_bytes = search.MemoryBytes();
  }
  std::printf("index: built in %.2f ms (median of %d), holds %.2f MB (%.0f bytes a game)\n",
              Median(builds), options.runs, static_cast<double>(index_bytes) / 1e6,
              static_cast<double>(index_bytes) / options.games);

  gamebox::TitleSearch search;
  search.SetTitles(titles);
  const QStringList sought =
      QueriesFor(titles.at(titles.size() / 3)) + QueriesFor(titles.at(titles.size() * 2 / 3));
  std::printf("\nindex alone, one key press (ms, median of %d; matches):\n", options.runs);
  for (const QString& query : sought) {
    std::printf("  %-18s", query.toUtf8().constData());
    for (const QString& keys : Keys(query)) {
      std::vector<double> times;
      std::size_t found = 0;
      for (int run = 0; run < options.runs; ++run) {
        search.Find(keys.left(keys.size() - 1));  // the key before, as when typing
        const auto start = Clock::now();
        found = search.Find(keys).size();
        times.push_back(MsSince(start));
      }
      std::printf(" %s %.3f (%zu)", keys.right(1).toUtf8().constData(), Median(times), found);
    }
    std::printf("\n");
  }
  std::vector<double> cold;
  for (const QString& query : sought) {
    gamebox::TitleSearch fresh;
    fresh.SetTitles(titles);
    const auto start = Clock::now();
    fresh.Find(query);
    cold.push_back(MsSince(start));
  }
  std::printf("  whole query pasted at once, all %d titles tried: %.3f ms (median)\n",
              options.games, Median(cold));

  // The real program: start-up, then typing.
  if (!std::filesystem::exists(dir / "data.xyx")) {
    ChildRun gen =
        RunQuietChild({self, "--child-generate", dir.string(), std::to_string(options.games)});
    if (gen.exit_code != 0) throw std::runtime_error("generating " + dir.string() + " failed");
  }
  std::vector<double> startups;
  long rss_kb = 0;
  for (int run = 0; run < options.runs; ++run) {
    ChildRun m = RunQuietChild({self, "--child-startup", dir.string()});
    if (m.exit_code != 0 || m.out.rfind("shown " + std::to_string(options.games), 0) != 0) {
      throw std::runtime_error("start-up failed: " + m.out);
    }
    startups.push_back(m.first_line_seconds * 1000);
    rss_kb = std::max(rss_kb, m.max_rss_kb);
  }
  const double startup_ms = Median(startups);
  std::printf(
      "\nprogram start-up to the list on screen: %.0f ms (median of %d), peak RSS %.0f MB\n"
      "the index's share: %.2f ms of it (%.2f %%), %.2f MB of memory (%.2f %%)\n",
      startup_ms, options.runs, static_cast<double>(rss_kb) / 1024, Median(builds),
      Median(builds) * 100 / startup_ms, static_cast<double>(index_bytes) / 1e6,
      static_cast<double>(index_bytes) * 100 / (static_cast<double>(rss_kb) * 1024));

  ChildRun typing = RunQuietChild({self, "--child-typing", dir.string()});
  if (typing.exit_code != 0) throw std::runtime_error("typing failed: " + typing.out);
  double opened_ms = -1;
  const std::size_t opened_at = typing.out.find("opened ");
  if (opened_at == std::string::npos ||
      std::sscanf(typing.out.c_str() + opened_at, "opened %lf", &opened_ms) != 1) {
    throw std::runtime_error("typing said: " + typing.out);
  }
  std::printf(
      "\nthe main window: the find bar's first opening (empty text) took %.3f ms; then one key "
      "press, narrowing (matching, rows hidden and shown) + laying out and painting the list, in "
      "ms, and "
      "the games shown:\n",
      opened_ms);
  std::size_t line_start = typing.out.find("typed ");
  while (line_start < typing.out.size()) {
    const std::size_t line_end = typing.out.find('\n', line_start);
    std::printf("  %s\n", typing.out.substr(line_start, line_end - line_start).c_str());
    line_start = line_end + 1;
  }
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
    QGuiApplication application(qt_argc, argv);  // for the JPEG encoder and the tile
    gamebox_bench::WriteChineseCollection(args[1], ParseInt(args[2], "games"), "查找测试合集");
    return 0;
  }
  if (args.size() == 2 && args[0] == "--child-startup") {
    return gamebox_bench::RunProgramUntilListShown(qt_argc, argv, args[1]);
  }
  if (args.size() == 2 && args[0] == "--child-typing") {
    return gamebox_bench::RunProgramUntilListShown(qt_argc, argv, args[1], Type);
  }
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--games" && i + 1 < args.size()) {
      options.games = std::max(10, ParseInt(args[++i], "--games"));
    } else if (args[i] == "--runs" && i + 1 < args.size()) {
      options.runs = std::max(1, ParseInt(args[++i], "--runs"));
    } else if (args[i] == "--dir" && i + 1 < args.size()) {
      options.dir = args[++i];
    } else if (args[i] == "--keep") {
      options.keep = true;
    } else {
      std::fprintf(stderr, "usage: search_bench [--games N] [--runs N] [--dir DIR] [--keep]\n");
      return 2;
    }
  }
  return Parent(options);
}

}  // namespace

int main(int argc, char** argv) {
  return gamebox_bench::MainReportingErrors("search_bench", Main, argc, argv);
}
