// How long the player takes from process start until its game list is on screen, and how much
// memory it takes, for generated collections, beside the time libjpeg alone needs to decode the
// same thumbnails. Each start-up runs the real program entry (RunProgram: main window, data
// module, splash, catalogue, list, banner) in a child process of its own, offscreen, so that its
// time includes starting the process and its peak memory is its own.
//
//   startup_bench [--runs N] [--quick] [--dir DIR] [--keep]
//
// Figures only; this is not a test.
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "common/catalog_password.h"
#include "common/catalog_writer.h"
#include "jet/connection.h"
#include "platform/jpeg_thumbnail.h"
#include "program_bench.h"
#include "ui/unit_main.h"

namespace {

using Clock = std::chrono::steady_clock;
using gamebox_bench::ChildRun;
using gamebox_bench::ChildStderr;
using gamebox_bench::ChildStdout;
using gamebox_bench::Median;
using gamebox_bench::RunChild;

// One row of the table: name is printed, games is the catalogue's game count and movie_bytes is
// the size of every game's movie.
struct Collection {
  const char* name;
  int games;
  std::size_t movie_bytes;
};

// A 130x91 thumbnail that differs from game to game, as a JPEG file holds it.
jet::Bytes Thumbnail(int game) {
  QImage image(130, 91, QImage::Format_RGB32);
  // The hue moves 37 degrees per game modulo 360, and the ellipse shifts with game % 50, so
  // consecutive thumbnails differ in their encoded bytes.
  image.fill(QColor::fromHsv((game * 37) % 360, 180, 230));
  QPainter painter(&image);
  painter.setPen(Qt::white);
  painter.drawEllipse(10 + game % 50, 10, 60, 60);
  painter.drawText(image.rect(), Qt::AlignCenter, QString::number(game));
  // Painting ends before the image is encoded.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPG", 85)) throw std::runtime_error("cannot encode a JPEG");
  return jet::Bytes(bytes.begin(), bytes.end());
}

// The program folder: data.xyx, config.dat and blk.bmp.
int Generate(const std::filesystem::path& dir, int games, std::size_t movie_bytes) {
  std::filesystem::create_directories(dir);
  {
    gamebox::CatalogWriter writer((dir / "data.xyx").string(), gamebox::CatalogPasswordSetting());
    writer.AddTitle("Benchmark collection");
    // One state runs through all games, so each movie gets different bytes, and every generation
    // repeats the same sequence.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    gamebox::GameRecord game;
    // One buffer of movie_bytes is allocated once and refilled in place for each game.
    game.swf = jet::Bytes(movie_bytes);
    // Ids run from 1 to games, in the order the games are added.
    for (int i = 1; i <= games; ++i) {
      game.id = i;
      game.title = "Game number " + std::to_string(i);
      game.pic = Thumbnail(i);
      gamebox_bench::FillRandom(*game.swf, state);
      game.swfname = "game" + std::to_string(i) + ".swf";
      game.memo = "How to play game " + std::to_string(i) + ": arrow keys move, space jumps.";
      writer.AddGame(game);
    }
    writer.Finish();
  }
  gamebox_bench::WriteProgramFiles(dir);
  // Failures throw rather than return, so the exit code is 0 whenever generation finishes.
  return 0;
}

// libjpeg alone on the same thumbnails: read into memory first, then only decoded.
int DecodeOnly(int argc, char** argv, const std::filesystem::path& dir) {
  QGuiApplication application(argc, argv);
  jet::Connection connection;
  connection.SetConnectionText(
      jet::BuildConnectionText((dir / "data.xyx").string(), gamebox::CatalogPasswordSetting()));
  connection.Open();
  jet::Query query(connection);
  // Ordered by id, the pictures come back in the order Generate wrote them.
  query.SetSql("select * from data order by id");
  query.Open();
  std::vector<jet::Bytes> pictures;
  for (; !query.Eof(); query.Next()) {
    jet::Bytes& pic = pictures.emplace_back();
    // The blob arrives through a callback that may run more than once, so each call appends to the
    // picture.
    query.AppendBlob("pic", [&pic](std::span<const uint8_t> bytes) {
      pic.insert(pic.end(), bytes.begin(), bytes.end());
    });
  }
  gamebox::ThumbnailDecoder decoder;
  const auto start = Clock::now();
  qint64 checksum = 0;
  for (const jet::Bytes& pic : pictures) {
    // The pixel at (65, 45), the centre of each 130x91 result, is summed into a checksum that is
    // printed after the count and the time.
    checksum += decoder.Decode(pic, QSize(130, 91)).pixel(65, 45);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The parent parses this line's first two fields with "decoded %zu %lf".
  std::printf("decoded %zu %.6f %lld\n", pictures.size(), seconds,
              static_cast<long long>(checksum));
  return 0;
}

// --- The parent --------------------------------------------------------------------------------

// A child of this program, its stdout read and the web engine's chatter on stderr dropped.
ChildRun RunQuietChild(const std::vector<std::string>& argv) {
  return RunChild(argv, ChildStdout::kCapture, ChildStderr::kDiscard);
}

struct Options {
  int runs = 3;
  bool quick = false;
  std::string dir;
  bool keep = false;
};

// For each collection, in order: generate it in a child if absent, time the start-up children,
// time the decode-only children, then print one row. Returns 1 if any start-up failed.
int Parent(const Options& options) {
  // The program runs itself as each child, so it reads its own executable path from /proc.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const gamebox_bench::WorkFolder work =
      gamebox_bench::OpenWorkFolder(options.dir, options.keep, "startup-bench");
  const std::filesystem::path& root = work.path;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);

  // Order matters here: the first collection that produces a row becomes the baseline for +/game,
  // so the smallest comes first.
  std::vector<Collection> collections = {
      {"20 games, 500 KB movies", 20, 500 * 1024},
      {"2,000 games, 500 KB movies", 2000, 500 * 1024},
      {"2,000 games, 20 KB movies", 2000, 20 * 1024},
      {"10,000 games, 20 KB movies", 10000, 20 * 1024},
  };
  if (options.quick)
    collections = {{"20 games, 500 KB movies", 20, 500 * 1024},
                   {"200 games, 20 KB movies", 200, 20 * 1024}};

  std::printf("startup_bench: %d start-ups per collection, offscreen, in %s\n", options.runs,
              root.c_str());
  std::printf("%-28s %8s %11s %8s %11s %9s %6s %9s %7s\n", "collection", "file MB", "start-up s",
              "(min)", "peak RSS MB", "decode s", "ratio", "+/game ms", "/decode");
  std::fflush(stdout);
  double fixed_seconds = -1;  // start-up with the smallest collection: the cost of no games
  int fixed_games = 0;
  bool failed = false;
  for (const Collection& c : collections) {
    const std::filesystem::path dir =
        root / (std::to_string(c.games) + "-" + std::to_string(c.movie_bytes));
    if (!std::filesystem::exists(dir / "data.xyx")) {
      ChildRun gen = RunQuietChild({self, "--child-generate", dir.string(), std::to_string(c.games),
                                    std::to_string(c.movie_bytes)});
      if (gen.exit_code != 0) throw std::runtime_error("generating " + dir.string() + " failed");
    }
    const double file_mb = static_cast<double>(std::filesystem::file_size(dir / "data.xyx")) / 1e6;

    std::vector<double> times;
    long rss_kb = 0;
    for (int run = 0; run < options.runs; ++run) {
      ChildRun m = RunQuietChild({self, "--child-startup", dir.string()});
      // rfind(..., 0) == 0 tests that the output starts with "shown" followed by the expected game
      // count.
      if (m.exit_code != 0 || m.out.rfind("shown " + std::to_string(c.games), 0) != 0) {
        std::printf("%-28s start-up failed (exit %d, said \"%s\")\n", c.name, m.exit_code,
                    m.out.c_str());
        failed = true;
        // Later runs are skipped. If the first run failed, times is empty and the collection gets
        // no row. Otherwise the row uses the runs that succeeded.
        break;
      }
      times.push_back(m.first_line_seconds);
      // Peak memory is the largest over all runs, not the median.
      rss_kb = std::max(rss_kb, m.max_rss_kb);
    }
    if (times.empty()) continue;
    std::vector<double> decodes;
    for (int run = 0; run < options.runs; ++run) {
      ChildRun d = RunQuietChild({self, "--child-decode", dir.string()});
      double seconds = 0;
      std::size_t count = 0;
      if (d.exit_code != 0 ||
          std::sscanf(d.out.c_str(), "decoded %zu %lf", &count, &seconds) != 2) {
        // Unlike a failed start-up, which only marks failure, a failed decode stops the whole
        // benchmark.
        throw std::runtime_error("decoding alone failed: " + d.out);
      }
      decodes.push_back(seconds);
    }
    const double startup = Median(times);
    const double decode = Median(decodes);
    // The baseline's own row gets 0 for +/game, because c.games equals fixed_games.
    if (fixed_seconds < 0) {
      fixed_seconds = startup;
      fixed_games = c.games;
    }
    const double per_game_ms =
        c.games > fixed_games ? (startup - fixed_seconds) * 1000 / (c.games - fixed_games) : 0;
    // Example: decoding 2,000 thumbnails in 0.4 s gives 0.2 ms each, so /decode for the row above
    // is 1.01 / 0.2, about 5.05.
    const double decode_ms = decode * 1000 / c.games;
    std::printf("%-28s %8.1f %11.3f %8.3f %11.1f %9.3f %6.1f %9.3f %7.2f\n", c.name, file_mb,
                startup, *std::min_element(times.begin(), times.end()),
                static_cast<double>(rss_kb) / 1024, decode, startup / decode, per_game_ms,
                per_game_ms / decode_ms);
    std::fflush(stdout);
  }
  std::printf(
      "\nstart-up: median (and least) wall time from starting the process to the list's first "
      "paint.\n"
      "decode: libjpeg (ThumbnailDecoder) alone on the same thumbnails, already in memory.\n"
      "ratio: start-up / decode. +/game: start-up time per game beyond the smallest "
      "collection.\n"
      "/decode: +/game over the decode time of one thumbnail.\n");
  // The work folder is removed only when OpenWorkFolder asked for it.
  if (work.remove) std::filesystem::remove_all(root);
  return failed ? 1 : 0;
}

int ParseInt(const std::string& text, const char* what) {
  // The large bound leaves room for movie sizes in bytes as well as counts.
  return static_cast<int>(gamebox_bench::ParseCount(text, what, 1'000'000'000));
}

// The child modes are matched on their exact argument count, before the option parsing, which
// would reject them.
int Main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "--child-generate") {
    // With a count of 1, Qt sees only the program name and none of the child's arguments.
    int qt_argc = 1;
    QGuiApplication application(qt_argc, argv);  // for the JPEG encoder and the tile
    return Generate(args[1], ParseInt(args[2], "games"),
                    static_cast<std::size_t>(ParseInt(args[3], "movie bytes")));
  }
  if (args.size() == 2 && args[0] == "--child-startup") {
    int qt_argc = 1;
    return gamebox_bench::RunProgramUntilListShown(qt_argc, argv, args[1]);
  }
  if (args.size() == 2 && args[0] == "--child-decode") {
    int qt_argc = 1;
    return DecodeOnly(qt_argc, argv, args[1]);
  }
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--runs" && i + 1 < args.size()) {
      // At least one run, so the medians never see an empty list.
      options.runs = std::max(1, ParseInt(args[++i], "--runs"));
    } else if (args[i] == "--quick") {
      options.quick = true;
    } else if (args[i] == "--dir" && i + 1 < args.size()) {
      options.dir = args[++i];
    } else if (args[i] == "--keep") {
      options.keep = true;
    } else {
      std::fprintf(stderr, "usage: startup_bench [--runs N] [--quick] [--dir DIR] [--keep]\n");
      // Any unknown or incomplete option prints the usage and exits with 2, without running
      // anything.
      return 2;
    }
  }
  return Parent(options);
}

}  // namespace

int main(int argc, char** argv) {
  return gamebox_bench::MainReportingErrors("startup_bench", Main, argc, argv);
}
