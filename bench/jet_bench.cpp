// How the catalogue engine fares on a full-size collection: writing one, walking it the way the
// player's game list does (title and thumbnail of every game), against mdbtools exporting the same
// table and against plain thumbnail files. With --tool, the catalogue tool's commands on it:
// check beside list, an edit of one game and export beside copying the file, and the tool's
// start. Each measurement runs in a child process of its own so that its peak memory is its own.
// The movies are SWF movies as long as their headers say, the thumbnails JPEGs of noise, so that
// check reads and decodes what it would in a real collection.
//
//   jet_bench [--games N] [--movie-bytes B] [--thumb-bytes B] [--dir DIR] [--keep] [--tool PATH]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "bench_support.h"
#include "common/catalog_writer.h"
#include "jet/connection.h"
#include "jet/error.h"

namespace {

using gamebox_bench::ChildRun;
using gamebox_bench::ChildStdout;
using gamebox_bench::FillRandom;
using gamebox_bench::ParseCount;
using gamebox_bench::RunChild;

// The writer, the query child and every catalogue tool command open the catalogue with this
// password.
constexpr char kPassword[] = "harbor.5867";

struct Options {
  uint64_t games = 2000;
  // With the defaults, 2000 games × 512000 bytes give about 1.02 GB of movie data, plus about 20
  // MB of thumbnails.
  uint64_t movie_bytes = 500 * 1024;
  uint64_t thumb_bytes = 10 * 1024;
  std::string dir;
  bool keep = false;
  std::string tool;  // gamebox-catalog, to time its commands
};

// The parent and every child derive the catalogue path from the folder alone, so only the folder
// needs to be passed on the command line.
std::filesystem::path CatalogPath(const std::filesystem::path& dir) { return dir / "bench.mdb"; }
std::filesystem::path ThumbPath(const std::filesystem::path& dir, uint64_t i) {
  // Files are named by the 1-based game id, matching Generate's i + 1 and ReadThumbs' loop from 1.
  return dir / "thumbs" / (std::to_string(i) + ".jpg");
}

// --- The measured work, each run in its own process -------------------------------------------

// A JPEG of noise, about as large as asked for: noise does not compress, so its size follows the
// picture's and the quality.
jet::Bytes NoiseJpeg(uint64_t wanted_bytes, uint64_t& state) {
  const int width = 130;
  // 130 pixels wide, with rows from the wanted size: 10240 bytes gives 10240 / 260 = 39 rows, so
  // 130 × 39 × 3 = 15210 noise bytes before compression. Never fewer than 8 rows.
  const int height = std::max<int>(8, static_cast<int>(wanted_bytes / (width * 2)));
  std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                              3);
  FillRandom(pixels, state);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  // With libjpeg's standard error handler, a fatal error ends the process.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates out itself and grows it as needed, so it is freed with std::free once copied
  // into jpeg.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 75, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Each pass hands libjpeg one row, starting at next_scanline × width × 3 bytes into pixels.
    JSAMPROW row = &pixels[cinfo.next_scanline * static_cast<std::size_t>(width) * 3];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jet::Bytes jpeg(out, out + size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return jpeg;
}

int Generate(const std::filesystem::path& dir, uint64_t games, uint64_t movie_bytes,
             uint64_t thumb_bytes) {
  std::filesystem::create_directories(dir / "thumbs");
  gamebox::CatalogWriter writer(CatalogPath(dir).string(), kPassword);
  writer.AddTitle("Benchmark collection");
  // A fixed seed, so every run writes the same bytes.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  gamebox::GameRecord game;
  game.pic = jet::Bytes(thumb_bytes);
  // Allocated once at movie_bytes and refilled in place for each game, so every movie has the same
  // length. pic is replaced on each pass.
  game.swf = jet::Bytes(movie_bytes);
  for (uint64_t i = 0; i < games; ++i) {
    game.id = static_cast<int32_t>(i + 1);
    game.title = "Game number " + std::to_string(i + 1);
    game.swfname = "game" + std::to_string(i + 1) + ".swf";
    game.memo = "How to play game " + std::to_string(i + 1) + ": arrow keys move, space jumps.";
    game.pic = NoiseJpeg(thumb_bytes, state);
    FillRandom(*game.swf, state);
    // An uncompressed movie's header: signature, version, its whole length.
    const auto length = static_cast<uint32_t>(game.swf->size());
    const uint8_t header[8] = {'F',
                               'W',
                               'S',
                               10,
                               static_cast<uint8_t>(length),
                               static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length >> 16),
                               static_cast<uint8_t>(length >> 24)};
    std::copy(std::begin(header), std::end(header), game.swf->begin());
    writer.AddGame(game);
    // The file holds exactly the JPEG stored in the catalogue, so ReadThumbs and QueryWalk should
    // count the same number of bytes.
    std::ofstream thumb(ThumbPath(dir, i + 1), std::ios::binary);
    thumb.write(reinterpret_cast<const char*>(game.pic->data()),
                static_cast<std::streamsize>(game.pic->size()));
    if (!thumb) throw std::runtime_error("cannot write " + ThumbPath(dir, i + 1).string());
  }
  // Called once, after the last AddGame.
  writer.Finish();
  return 0;
}

int QueryWalk(const std::filesystem::path& file) {
  jet::Connection connection;
  // The same password the writer used.
  connection.SetConnectionText(jet::BuildConnectionText(file.string(), kPassword));
  connection.Open();
  jet::Query query(connection);
  query.SetSql("select * from data order by id");
  query.Open();
  uint64_t rows = 0;
  uint64_t bytes = 0;
  uint64_t title_bytes = 0;
  // Reads each row's title as text and its whole picture, chunk by chunk, into a fresh vector, as
  // a game list would.
  for (; !query.Eof(); query.Next()) {
    title_bytes += query.FieldAsText("title").size();
    std::vector<uint8_t> pic;
    query.AppendBlob("pic", [&](std::span<const uint8_t> chunk) {
      pic.insert(pic.end(), chunk.begin(), chunk.end());
    });
    bytes += pic.size();
    ++rows;
  }
  // Prints "rows bytes", which Parent compares with ReadThumbs' line.
  std::printf("%llu %llu\n", static_cast<unsigned long long>(rows),
              static_cast<unsigned long long>(bytes));
  // Exits with 1 when no title text was read at all, for example with no rows.
  return title_bytes > 0 ? 0 : 1;
}

int ReadThumbs(const std::filesystem::path& dir, uint64_t games) {
  uint64_t bytes = 0;
  std::vector<char> buffer;
  for (uint64_t i = 1; i <= games; ++i) {
    // ate opens the file at its end, so tellg gives its size. The buffer is reused from file to
    // file.
    std::ifstream in(ThumbPath(dir, i), std::ios::binary | std::ios::ate);
    // A missing file throws; MainReportingErrors prints the error and the child exits with 1.
    if (!in) throw std::runtime_error("cannot read " + ThumbPath(dir, i).string());
    buffer.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // Adds gcount, so a short read counts only the bytes that arrived.
    bytes += static_cast<uint64_t>(in.gcount());
  }
  std::printf("%llu %llu\n", static_cast<unsigned long long>(games),
              static_cast<unsigned long long>(bytes));
  return 0;
}

// --- The parent: runs the children and measures them ------------------------------------------

void PrintRow(const char* what, const ChildRun& m) {
  // A failed child shows its exit code instead of figures.
  if (m.exit_code != 0) {
    std::printf("%-46s  failed (exit %d)\n", what, m.exit_code);
    return;
  }
  // The peak RSS in kB is divided by 1024: 51200 kB shows as 50.0.
  std::printf("%-46s  %8.3f  %10.1f\n", what, m.seconds, static_cast<double>(m.max_rss_kb) / 1024);
}

// The catalogue tool on the catalogue, beside copying the file; the edit and the export work on
// copies, so the catalogue stays as it was for the next row.
void ToolRows(const std::string& tool, const std::filesystem::path& dir) {
  const std::string file = CatalogPath(dir).string();
  const std::string copy = (dir / "copy.mdb").string();
  const std::string exported = (dir / "exported").string();
  std::printf("\n%-46s  %8s  %10s\n", "gamebox-catalog (page cache warm)", "wall s", "peak RSS MB");
  PrintRow("--help", RunChild({tool, "--help"}, ChildStdout::kDiscard));
  PrintRow("list", RunChild({tool, "list", file, "--password", kPassword}, ChildStdout::kDiscard));
  // Only check's stdout is captured, so what it reports can be shown below, cut to 300 characters.
  const ChildRun check = RunChild({tool, "check", file, "--password", kPassword});
  PrintRow("check", check);
  if (!check.out.empty()) std::printf("  check found: %s", check.out.substr(0, 300).c_str());
  // Copying the file is timed as a yardstick for set and add, which change the copy.
  PrintRow("cp FILE COPY", RunChild({"cp", file, copy}, ChildStdout::kDiscard));
  PrintRow("set COPY --id N --title (one game edited)",
           RunChild({tool, "set", copy, "--id", "1000", "--title", "改过的标题", "--password",
                     kPassword},
                    ChildStdout::kDiscard));
  PrintRow("add COPY (a game added)",
           RunChild({tool, "add", copy, "--title", "新游戏", "--password", kPassword},
                    ChildStdout::kDiscard));
  PrintRow("export FILE --to-folder DIR",
           RunChild({tool, "export", file, "--to-folder", exported, "--password", kPassword},
                    ChildStdout::kDiscard));
  // Removes what the tool rows made, leaving the catalogue and thumbnails.
  std::filesystem::remove(copy);
  std::filesystem::remove_all(exported);
}

int Parent(const Options& options) {
  // The children are this same program, started again with a --child-* argument.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const gamebox_bench::WorkFolder work =
      gamebox_bench::OpenWorkFolder(options.dir, options.keep, "jet-bench");
  const std::filesystem::path& dir = work.path;
  const std::string games = std::to_string(options.games);

  std::printf("jet_bench: %s games, movies of %s bytes, thumbnails of %s bytes, in %s\n",
              games.c_str(), std::to_string(options.movie_bytes).c_str(),
              std::to_string(options.thumb_bytes).c_str(), dir.c_str());
  // Flushed so the heading appears before the generation, which can take a while.
  std::fflush(stdout);
  // Writing runs in its own child, so its peak memory counts neither toward the parent nor toward
  // the later rows.
  ChildRun gen =
      RunChild({self, "--child-generate", dir.string(), games, std::to_string(options.movie_bytes),
                std::to_string(options.thumb_bytes)},
               ChildStdout::kDiscard);
  if (gen.exit_code != 0) {
    std::fprintf(stderr, "jet_bench: writing the catalogue failed\n");
    return 1;
  }
  auto size = std::filesystem::file_size(CatalogPath(dir));
  std::printf("catalogue: %.1f MB\n\n", static_cast<double>(size) / 1e6);

  // The idle child gives the start-up baseline that the other rows of this program can be set
  // against.
  ChildRun idle = RunChild({self, "--child-idle"});
  ChildRun query = RunChild({self, "--child-query", CatalogPath(dir).string()});
  ChildRun mdb_export = RunChild({"mdb-export", "-b", "hex", CatalogPath(dir).string(), "data"},
                                 ChildStdout::kDiscard);
  ChildRun thumbs = RunChild({self, "--child-thumbs", dir.string(), games});

  std::printf("%-46s  %8s  %10s\n", "what (page cache warm)", "wall s", "peak RSS MB");
  PrintRow("write the catalogue (CatalogWriter)", gen);
  PrintRow("start-up only (this program, idle)", idle);
  PrintRow("(a) query: title + pic of every row", query);
  PrintRow("(b) mdb-export -b hex FILE data > /dev/null", mdb_export);
  PrintRow("(c) thumbnail files read one by one", thumbs);
  // substr drops the trailing newline. MISMATCH is shown when the rows or bytes that (a) and (c)
  // read differ.
  std::printf("\n(a) read %s; (c) read %s  [rows bytes]%s\n",
              query.out.empty() ? "nothing" : query.out.substr(0, query.out.size() - 1).c_str(),
              thumbs.out.empty() ? "nothing" : thumbs.out.substr(0, thumbs.out.size() - 1).c_str(),
              query.out == thumbs.out ? "" : "  MISMATCH");

  if (!options.tool.empty()) ToolRows(options.tool, dir);

  // Removes only a temp folder that was not kept.
  if (work.remove) std::filesystem::remove_all(dir);
  // Succeeds only if both readers worked and agreed on rows and bytes.
  return query.exit_code == 0 && thumbs.exit_code == 0 && query.out == thumbs.out ? 0 : 1;
}

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Five arguments: the flag, the folder, games, movie bytes and thumb bytes. argv[3] is args[2],
  // since args leaves out the program name.
  if (!args.empty() && args[0] == "--child-generate" && args.size() == 5) {
    return Generate(args[1], ParseCount(argv[3], "games"), ParseCount(argv[4], "movie bytes"),
                    ParseCount(argv[5], "thumb bytes"));
  }
  if (!args.empty() && args[0] == "--child-query" && args.size() == 2) return QueryWalk(args[1]);
  if (!args.empty() && args[0] == "--child-thumbs" && args.size() == 3) {
    return ReadThumbs(args[1], ParseCount(argv[3], "games"));
  }
  // Prints a newline and stops, so the row measures start-up alone.
  if (!args.empty() && args[0] == "--child-idle") {
    std::printf("\n");
    return 0;
  }
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // args[i] is argv[i + 1], so after ++i, argv[i + 1] is the value that follows the flag. It
    // throws when the flag comes last.
    auto value = [&]() -> const char* {
      if (i + 1 >= args.size()) throw std::runtime_error(args[i] + " needs a value");
      return argv[++i + 1];
    };
    if (args[i] == "--games") {
      options.games = ParseCount(value(), "--games");
    } else if (args[i] == "--movie-bytes") {
      options.movie_bytes = ParseCount(value(), "--movie-bytes");
    } else if (args[i] == "--thumb-bytes") {
      options.thumb_bytes = ParseCount(value(), "--thumb-bytes");
    } else if (args[i] == "--dir") {
      options.dir = value();
    } else if (args[i] == "--keep") {
      options.keep = true;
    } else if (args[i] == "--tool") {
      options.tool = value();
    } else {
      std::fprintf(stderr,
                   "usage: jet_bench [--games N] [--movie-bytes B] [--thumb-bytes B] [--dir DIR] "
                   "[--keep] [--tool PATH]\n");
      return 2;
    }
  }
  // Ids are cast to int32_t in Generate, so the count stops at 2147483647.
  if (options.games > 0x7FFFFFFF) throw std::runtime_error("--games: too many for a Long id");
  return Parent(options);
}

}  // namespace

int main(int argc, char** argv) {
  // Any exception from Main or the children's work is printed under the name jet_bench, with exit
  // code 1.
  return gamebox_bench::MainReportingErrors("jet_bench", Main, argc, argv);
}
