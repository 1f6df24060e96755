// gamebox-catalog: builds, lists, dumps and unpacks game catalogues (Jet 4 .mdb files) from the
// command line, through the same engine the player uses, and takes thumbnails of games with the
// player itself. Scripts drive it, so its output formats, exit codes (0 done, 1 failed, 2 misused)
// (3: a catalogue written without some of its games) and one-line error messages are part of
// its interface. Progress goes to the error stream, as one line redrawn in place, only on a
// terminal and only for the commands that play movies.
//
// The tool loads no Qt: pictures are taken and movies played by gamebox-catalog-capture, a helper
// beside it that runs the player's Flash control, started only by the commands that need it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/catalog_password.h"
#include "common/catalog_rules.h"
#include "common/catalog_writer.h"
#include "files/file_services.h"
#include "jet/connection.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/text.h"
#include "tools/capture_client.h"
#include "tools/catalog_check.h"
#include "tools/catalog_edit.h"
#include "tools/catalog_export.h"
#include "tools/game_folder.h"
#include "tools/json_dump.h"
#include "tools/manifest.h"
#include "tools/media_check.h"

namespace {

constexpr char kProgram[] = "gamebox-catalog";

// Text after the usage lines, for every command.
constexpr char kNotes[] =
    "Without --password: $GAMEBOX_CATALOG_PASSWORD, else CatalogPassword in [App] of\n"
    "$XDG_CONFIG_HOME/gamebox/gamebox.ini, else the password of the original collections.\n"
    "--from-folder takes every *.swf in DIR in name order, NAME.jpg beside it as its thumbnail\n"
    "and NAME.txt (UTF-8) as its instructions; the title defaults to DIR's name.\n"
    "A movie the player would not start is left out, and named with why. One that gives no\n"
    "picture is left out too, or with --failed-movies placeholder kept with a plain grey one.\n"
    "create then writes the catalogue of the rest and exits 3. --jobs N plays N movies at once\n"
    "(default: four a processor, at most 16, as memory allows).\n"
    "Thumbnails missing with --from-folder (and, with --capture-missing, those of manifest games\n"
    "that have a movie but no \"pic\") are taken by playing the movie, as thumbnail does. Taking\n"
    "pictures and --play also accept [--size WxH] (default 130x91), [--after-ms N] (how long the\n"
    "movie plays at most before its picture, default 1500; it is taken sooner once the movie\n"
    "shows something and holds still) and [--player DIR] (the player's page and Ruffle; default\n"
    "player/ beside this program, else the build's program folder).\n"
    "check prints one line per problem, ID<TAB>TITLE<TAB>FIELD: PROBLEM, and exits 0 when it\n"
    "finds none, 1 when it finds some, 2 when the catalogue cannot be read.\n"
    "add, remove, set and set-title change the catalogue in place: the new catalogue is written\n"
    "beside it and takes its place only when complete.\n";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Arguments {
  std::string command;
  std::vector<std::string> files;
  std::map<std::string, std::string, std::less<>> options;

  std::optional<std::string> Option(std::string_view name) const {
    auto it = options.find(name);
    if (it == options.end()) return std::nullopt;
    return it->second;
  }
  bool Has(std::string_view name) const { return options.contains(name); }
  std::string Required(std::string_view name) const {
    auto value = Option(name);
    if (!value) throw UsageError(command + " needs --" + std::string(name));
    return *value;
  }
};

using Handler = int (*)(const Arguments&);

struct Option {
  std::string_view name;
  bool flag = false;  // a switch, without a value
};

// The command set: name, its options, how many FILE arguments it takes, its usage lines and
// its handler. The usage text, the parser and the dispatch all come from here.
struct Command {
  std::string_view name;
  std::vector<Option> options;
  std::size_t files;
  std::vector<std::string_view> usage;
  Handler handler;
};

const std::vector<Command>& Commands();

std::string Usage() {
  std::string text = "usage:\n";
  for (const Command& command : Commands()) {
    for (std::string_view line : command.usage) {
      text += "  gamebox-catalog ";
      text += line;
      text += '\n';
    }
  }
  text += "  gamebox-catalog --help\n";
  return text + kNotes;
}

Arguments ParseArguments(const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError("no command given");
  Arguments parsed;
  parsed.command = args[0];
  const auto& commands = Commands();
  auto command = std::find_if(commands.begin(), commands.end(),
                              [&](const Command& c) { return c.name == parsed.command; });
  if (command == commands.end()) throw UsageError("unknown command '" + parsed.command + "'");
  bool options_done = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || !arg.starts_with("-") || arg == "-") {
      parsed.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (!arg.starts_with("--")) throw UsageError("unknown option '" + arg + "'");
    std::string name = arg.substr(2);
    std::optional<std::string> value;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const auto& allowed = command->options;
    auto option = std::find_if(allowed.begin(), allowed.end(),
                               [&](const Option& o) { return o.name == name; });
    if (option == allowed.end()) {
      throw UsageError("unknown option '--" + name + "' for " + parsed.command);
    }
    if (option->flag && value) throw UsageError("--" + name + " takes no value");
    if (option->flag) {
      value = "";
    } else if (!value) {
      if (i + 1 >= args.size()) throw UsageError("--" + name + " needs a value");
      value = args[++i];
    }
    if (!parsed.options.emplace(name, *value).second) {
      throw UsageError("--" + name + " given twice");
    }
  }
  if (parsed.files.size() != command->files) {
    throw UsageError(command->files == 0 ? parsed.command + " takes no file argument"
                                         : parsed.command + " needs exactly one FILE");
  }
  return parsed;
}

// A name or message on one line of the error stream.
std::string OneLineName(std::string name) {
  for (char& c : name) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return name;
}

// Errors come from many places (the engine, the file system, the JSON parser); whatever they say,
// the caller gets one line. None of them quotes a password: the engine promises it, and the
// tool's own messages name files and fields only.
void ReportError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, OneLineName(message).c_str());
}

std::string PasswordFor(const Arguments& args) {
  if (auto given = args.Option("password")) return *given;
  return gamebox::CatalogPasswordSetting();
}

// Writing through the C stream with a large buffer: a dump writes millions of small pieces.
gamebox::Output& StandardOutput() {
  static char buffer[1 << 16];
  static bool configured = false;
  if (!configured) {
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    configured = true;
  }
  static gamebox::Output out(stdout);
  return out;
}

std::string Describe(const std::optional<int32_t>& id) {
  return id ? "id " + std::to_string(*id) : "id null";
}

// A whole number in [low, high], or a usage error naming the option.
int ParseNumber(std::string_view text, std::string_view option, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) {
    throw UsageError("--" + std::string(option) + " must be a whole number from " +
                     std::to_string(low) + " to " + std::to_string(high) + ", not '" +
                     std::string(text) + "'");
  }
  return value;
}

gamebox::CaptureSettings CaptureSettingsFor(const Arguments& args) {
  gamebox::CaptureSettings settings;
  if (auto size = args.Option("size")) {
    constexpr int kLargest = 2000;
    const auto x = size->find('x');
    if (x == std::string::npos) throw UsageError("--size must be WIDTHxHEIGHT, as 130x91");
    settings.width = ParseNumber(std::string_view(*size).substr(0, x), "size", 1, kLargest);
    settings.height = ParseNumber(std::string_view(*size).substr(x + 1), "size", 1, kLargest);
  }
  if (auto after = args.Option("after-ms")) {
    settings.after_ms = ParseNumber(*after, "after-ms", 0, 600000);
  }
  if (auto player = args.Option("player")) settings.player_dir = *player;
  return settings;
}

// Taking pictures of thousands of movies takes minutes: on a terminal one line, redrawn in
// place, tells how far it is (done/total, movies a second, time left). Elsewhere (a script's
// log) only what went wrong is written.
class ProgressLine {
 public:
  explicit ProgressLine(std::size_t total)
      : total_(total), shown_(::isatty(STDERR_FILENO) == 1 && total > 0) {
    start_ = std::chrono::steady_clock::now();
    Draw(true);
  }
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Step() {
    ++done_;
    Draw(done_ == total_);
  }

  // The work is over: the line goes, and nothing draws it again.
  void Done() {
    Clear();
    shown_ = false;
  }

  // A line of its own, above the progress.
  void Note(const std::string& line) {
    Clear();
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    Draw(true);
  }

 private:
  void Clear() {
    if (!shown_ || !drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }

  void Draw(bool now) {
    if (!shown_) return;
    const auto at = std::chrono::steady_clock::now();
    if (!now && at - last_ < std::chrono::milliseconds(200)) return;
    last_ = at;
    const double seconds = std::chrono::duration<double>(at - start_).count();
    std::string line = "[" + std::to_string(done_) + "/" + std::to_string(total_) + "]";
    if (done_ > 0 && seconds > 0) {
      const double rate = static_cast<double>(done_) / seconds;
      char text[96];
      const auto left = static_cast<long>(static_cast<double>(total_ - done_) / rate + 0.5);
      std::snprintf(text, sizeof text, " %.1f movies/s, %ld:%02ld left", rate, left / 60,
                    left % 60);
      line += text;
    }
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }

  std::size_t total_;
  std::size_t done_ = 0;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

void AddGame(gamebox::CatalogWriter& writer, const gamebox::GameRecord& record,
             const std::string& which) {
  try {
    writer.AddGame(record);
  } catch (const jet::Error& e) {
    throw jet::Error(e.code(), which + ": " + e.what());
  }
}

// A message about a file without the file's path in front, for lines that name it already.
std::string WithoutPath(const std::string& message, const std::filesystem::path& path) {
  const std::string prefix = path.string() + ": ";
  return message.starts_with(prefix) ? message.substr(prefix.size()) : message;
}

jet::Bytes CapturePicture(gamebox::CaptureClient& camera, const std::filesystem::path& movie) {
  // A file that is no movie needs no player to say so.
  gamebox::CheckMovieFile(movie);
  try {
    return camera.Capture(movie);
  } catch (const gamebox::MovieRefused& e) {
    throw std::runtime_error(e.what());
  }
}

// What becomes of a game whose movie gives no picture (--failed-movies).
enum class FailedMovies { kLeaveOut, kPlaceholder };

FailedMovies FailedMoviesFor(const Arguments& args) {
  const std::string choice = args.Option("failed-movies").value_or("leave-out");
  if (choice == "leave-out") return FailedMovies::kLeaveOut;
  if (choice == "placeholder") return FailedMovies::kPlaceholder;
  throw UsageError("--failed-movies must be leave-out or placeholder, not '" + choice + "'");
}

std::size_t JobsFor(const Arguments& args) {
  if (auto jobs = args.Option("jobs"))
    return static_cast<std::size_t>(ParseNumber(*jobs, "jobs", 1, 64));
  return gamebox::DefaultCaptureJobs();
}

// Exit status of a catalogue written without some of its games, or with placeholders.
constexpr int kSomeLeftOut = 3;

// The games of a build that the catalogue will not hold as given, told as they are found, and
// in the exit status at the end.
struct BuildReport {
  explicit BuildReport(ProgressLine& progress) : progress(progress) {}

  void LeaveOut(const std::string& which, const std::string& why) {
    ++left_out;
    progress.Note(std::string(kProgram) + ": left out " + OneLineName(which) + ": " +
                  OneLineName(why));
  }
  void Placeholder(const std::string& which, const std::string& why) {
    ++placeholders;
    progress.Note(std::string(kProgram) + ": placeholder thumbnail for " + OneLineName(which) +
                  ": " + OneLineName(why));
  }

  int Finish(std::size_t written) const {
    progress.Done();
    if (left_out == 0 && placeholders == 0) return 0;
    std::fprintf(stderr, "%s: %zu games written, %zu left out, %zu with a placeholder thumbnail\n",
                 kProgram, written, left_out, placeholders);
    return kSomeLeftOut;
  }

  ProgressLine& progress;
  std::size_t left_out = 0;
  std::size_t placeholders = 0;
};

// Takes the pictures of movies (several at once), handing each outcome to done.
void CaptureMovies(const Arguments& args, const std::vector<std::filesystem::path>& movies,
                   ProgressLine& progress,
                   const std::function<void(gamebox::CapturePool::Outcome)>& done) {
  if (movies.empty()) return;
  gamebox::CapturePool pool(CaptureSettingsFor(args), JobsFor(args));
  pool.CaptureAll(movies, [&](gamebox::CapturePool::Outcome outcome) {
    done(std::move(outcome));
    progress.Step();
  });
}

int CreateFromManifest(const Arguments& args, const std::filesystem::path& manifest_path) {
  const bool capture_missing = args.Has("capture-missing");
  const FailedMovies failed = FailedMoviesFor(args);
  const gamebox::CaptureSettings settings = CaptureSettingsFor(args);
  gamebox::Manifest manifest = gamebox::ReadManifest(manifest_path);
  // A missing movie should not surface only after a gigabyte has been written.
  for (const auto& game : manifest.games) {
    for (const auto* file : {&game.pic, &game.swf, &game.memo_file}) {
      if (*file) gamebox::files::OpenRegularFile(**file);
    }
  }
  // Pictures are taken before the catalogue is begun. They are small; the movies are not kept.
  // An explicit null stays NULL: only a game that says nothing of its picture gets one. A
  // manifest's own fields go in as they are given (export and create give the same catalogue
  // back), so only the games whose picture is taken are judged here.
  const std::size_t count = manifest.games.size();
  std::vector<std::optional<jet::Bytes>> captured(count);
  std::vector<bool> usable(count, true);
  std::vector<std::size_t> wanted;
  if (capture_missing) {
    for (std::size_t i = 0; i < count; ++i) {
      if (manifest.games[i].swf && !manifest.games[i].pic_listed) wanted.push_back(i);
    }
  }
  ProgressLine progress(wanted.size());
  BuildReport report(progress);
  auto which = [&](std::size_t i) {
    return "games[" + std::to_string(i) + "] (" + Describe(manifest.games[i].id) + ")";
  };
  auto no_picture = [&](std::size_t i, const std::string& why) {
    if (failed == FailedMovies::kPlaceholder) {
      captured[i] = gamebox::PlaceholderThumbnail(settings.width, settings.height);
      report.Placeholder(which(i), why);
    } else {
      usable[i] = false;
      report.LeaveOut(which(i), why);
    }
  };
  std::vector<std::filesystem::path> movies;
  std::vector<std::size_t> of_movie;
  for (const std::size_t i : wanted) {
    const std::filesystem::path& movie = *manifest.games[i].swf;
    try {
      gamebox::CheckMovieFile(movie);
      movies.push_back(movie);
      of_movie.push_back(i);
    } catch (const std::runtime_error& e) {
      usable[i] = false;
      report.LeaveOut(which(i), e.what());
      progress.Step();
    }
  }
  CaptureMovies(args, movies, progress, [&](gamebox::CapturePool::Outcome outcome) {
    const std::size_t i = of_movie[outcome.index];
    if (outcome.picture) {
      captured[i] = std::move(outcome.picture);
    } else {
      no_picture(i, outcome.refusal);
    }
  });

  gamebox::CatalogWriter writer(args.Required("out"), PasswordFor(args));
  writer.AddTitle(manifest.title);
  std::size_t written = 0;
  for (std::size_t i = 0; i < count; ++i) {
    gamebox::ThrowIfStopped();
    if (!usable[i]) continue;
    const gamebox::ManifestGame& game = manifest.games[i];
    gamebox::GameRecord record;
    record.id = game.id;
    record.title = game.title;
    record.swfname = game.swfname;
    record.memo = game.memo;
    if (game.memo_file) record.memo = gamebox::ReadTextFile(*game.memo_file);
    if (game.pic) record.pic = gamebox::ReadWholeFile(*game.pic);
    if (captured[i]) record.pic = std::move(captured[i]);
    if (game.swf) record.swf = gamebox::ReadWholeFile(*game.swf);
    AddGame(writer, record, which(i));
    ++written;
  }
  writer.Finish();
  return report.Finish(written);
}

int CreateFromFolder(const Arguments& args, const std::filesystem::path& folder_path) {
  const FailedMovies failed = FailedMoviesFor(args);
  const gamebox::CaptureSettings settings = CaptureSettingsFor(args);
  const gamebox::GameFolder folder(folder_path);
  for (const std::string& name : folder.skipped()) {
    std::fprintf(stderr, "%s: left out %s: not a regular file\n", kProgram,
                 OneLineName(gamebox::PrintableName(name)).c_str());
  }
  const std::string title = args.Option("title").value_or(folder.name());
  if (!gamebox::IsUtf8(title)) {
    throw std::runtime_error(
        "the folder's name is not UTF-8: give the catalogue's title with --title");
  }
  const std::vector<gamebox::FolderGame>& games = folder.games();
  // The memos are read before anything else, so that a bad one stops the run before minutes of
  // taking pictures; then the pictures, then the catalogue.
  std::vector<std::optional<std::string>> memos;
  memos.reserve(games.size());
  for (const gamebox::FolderGame& game : games) memos.push_back(folder.ReadMemo(game));

  // Every movie is judged by the player's own rule, with a picture beside it or not; one the
  // player would not start is left out. A picture beside it that the list cannot show is taken
  // anew from the movie.
  std::vector<std::optional<jet::Bytes>> pictures(games.size());
  std::vector<bool> usable(games.size(), true);
  std::vector<std::filesystem::path> movies;
  std::vector<std::size_t> of_movie;
  std::vector<std::string> notes;
  std::vector<std::pair<std::size_t, std::string>> refused;
  for (std::size_t i = 0; i < games.size(); ++i) {
    gamebox::ThrowIfStopped();
    const std::filesystem::path movie = folder.path() / games[i].movie;
    try {
      gamebox::CheckMovieFile(movie);
    } catch (const std::runtime_error& e) {
      refused.emplace_back(i, WithoutPath(e.what(), movie));
      continue;
    }
    if (games[i].has_pic) {
      jet::Bytes picture = folder.ReadPicture(games[i]);
      if (const auto problem = gamebox::ThumbnailProblem(picture)) {
        notes.push_back(std::string(kProgram) + ": " + games[i].name + ".jpg: " + *problem +
                        ": a picture is taken from the movie instead");
      } else {
        pictures[i] = std::move(picture);
        continue;
      }
    }
    movies.push_back(movie);
    of_movie.push_back(i);
  }
  ProgressLine progress(movies.size());
  BuildReport report(progress);
  for (const std::string& note : notes) progress.Note(OneLineName(note));
  for (const auto& [i, why] : refused) {
    usable[i] = false;
    report.LeaveOut(games[i].movie, why);
  }
  CaptureMovies(args, movies, progress, [&](gamebox::CapturePool::Outcome outcome) {
    const std::size_t i = of_movie[outcome.index];
    if (outcome.picture) {
      pictures[i] = std::move(outcome.picture);
      return;
    }
    const std::string why = WithoutPath(outcome.refusal, movies[outcome.index]);
    if (failed == FailedMovies::kPlaceholder) {
      pictures[i] = gamebox::PlaceholderThumbnail(settings.width, settings.height);
      report.Placeholder(games[i].movie, why);
    } else {
      usable[i] = false;
      report.LeaveOut(games[i].movie, why);
    }
  });

  gamebox::CatalogWriter writer(args.Required("out"), PasswordFor(args));
  writer.AddTitle(title);
  int32_t next_id = 1;
  for (std::size_t i = 0; i < games.size(); ++i) {
    gamebox::ThrowIfStopped();
    if (!usable[i]) continue;
    const gamebox::FolderGame& game = games[i];
    gamebox::GameRecord record;
    record.id = next_id++;
    record.title = game.name;
    record.swfname = game.movie;
    record.swf = folder.ReadMovie(game);
    record.pic = std::move(pictures[i]);
    // A game without instructions shows none: an empty text, which the player shows as it
    // shows NULL, and which check takes for what it is.
    record.memo = std::move(memos[i]).value_or(std::string());
    AddGame(writer, record, (folder.path() / game.movie).string());
  }
  writer.Finish();
  return report.Finish(static_cast<std::size_t>(next_id - 1));
}

int Create(const Arguments& args) {
  const auto manifest = args.Option("manifest");
  const auto folder = args.Option("from-folder");
  if (manifest.has_value() == folder.has_value()) {
    throw UsageError("create needs either --manifest or --from-folder");
  }
  if (folder && args.Has("capture-missing")) {
    throw UsageError("--capture-missing goes with --manifest (--from-folder always takes them)");
  }
  if (manifest && args.Has("title")) {
    throw UsageError("--title goes with --from-folder (a manifest holds its title)");
  }
  if (manifest && args.Has("skip-unplayable")) {
    throw UsageError("--skip-unplayable goes with --from-folder");
  }
  args.Required("out");
  FailedMoviesFor(args);
  gamebox::StopOnSignals();
  return folder ? CreateFromFolder(args, *folder) : CreateFromManifest(args, *manifest);
}

int Dump(const Arguments& args) {
  auto db = jet::Database::Open(args.files[0], PasswordFor(args));
  gamebox::Output& out = StandardOutput();
  gamebox::DumpDatabase(*db, out);
  out.Finish();
  return 0;
}

void OpenConnection(jet::Connection& connection, const Arguments& args) {
  connection.SetConnectionText(jet::BuildConnectionText(args.files[0], PasswordFor(args)));
  connection.Open();
}

// One game per line, fields split by tabs: a tab or line break inside a title would split it.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

std::string TextOrEmpty(const jet::Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (jet::IsNull(value)) return {};
  return jet::ValueToText(value, "");
}

int List(const Arguments& args) {
  jet::Connection connection;
  OpenConnection(connection, args);
  jet::Query query(connection);
  query.SetSql("select * from config");
  query.Open();
  std::string title;
  if (!query.Eof()) title = gamebox::TrimCatalogText(TextOrEmpty(query.FieldValue("gametitle")));
  query.Close();

  gamebox::Output& out = StandardOutput();
  out.Write(OneLine(title) + "\n");
  query.SetSql("select * from data order by id");
  query.Open();
  for (; !query.Eof(); query.Next()) {
    auto blob_size = [&](std::string_view field) { return query.FieldLength(field).value_or(0); };
    std::string line = TextOrEmpty(query.FieldValue("id"));
    line += '\t';
    line += OneLine(TextOrEmpty(query.FieldValue("title")));
    line += '\t';
    line += OneLine(TextOrEmpty(query.FieldValue("swfname")));
    line += '\t';
    line += std::to_string(blob_size("pic"));
    line += '\t';
    line += std::to_string(blob_size("swf"));
    line += '\t';
    line += std::to_string(jet::Utf16Length(TextOrEmpty(query.FieldValue("memo"))));
    line += '\n';
    out.Write(line);
  }
  out.Finish();
  return 0;
}

// An extracted file or a picture appears whole or not at all: it is written beside its
// destination and renamed over it once complete.
void WriteWhole(
    const std::filesystem::path& destination,
    const std::function<void(const std::function<void(std::span<const uint8_t>)>&)>& produce) {
  gamebox::files::ReplacementFile file(destination);
  produce([&](std::span<const uint8_t> chunk) {
    gamebox::files::WriteAllOrThrow(file.fd(), chunk, destination);
  });
  file.Commit(gamebox::files::ModeForNew(0666));
}

int32_t ParseId(const std::string& text) {
  int32_t id = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, id);
  if (text.empty() || ec != std::errc() || ptr != end) {
    throw UsageError("--id must be an integer in Long range, not '" + text + "'");
  }
  return id;
}

int Extract(const Arguments& args) {
  int32_t id = ParseId(args.Required("id"));
  std::string field = args.Required("field");
  std::filesystem::path out_path = args.Required("out");
  if (field != "pic" && field != "swf") {
    throw std::runtime_error("unknown field '" + field + "' (use pic or swf)");
  }
  jet::Connection connection;
  OpenConnection(connection, args);
  jet::Query query(connection);
  query.SetSql("select * from data where id = ?");
  query.SetParameters({int64_t{id}});
  query.Open();
  if (query.Eof()) throw std::runtime_error("no game with id " + std::to_string(id));
  WriteWhole(out_path, [&](const auto& write) {
    bool wrote = false;
    query.AppendBlob(field, [&](std::span<const uint8_t> chunk) {
      wrote = wrote || !chunk.empty();
      write(chunk);
    });
    // Only an empty result needs telling apart from NULL, and that value is cheap to read whole.
    if (!wrote && jet::IsNull(query.FieldValue(field))) {
      throw std::runtime_error("game " + std::to_string(id) + " has no " + field);
    }
  });
  return 0;
}

int Thumbnail(const Arguments& args) {
  const std::filesystem::path movie = args.Required("swf");
  const std::filesystem::path out_path = args.Required("out");
  gamebox::StopOnSignals();
  jet::Bytes picture;
  {
    // The player ends here, before the file is written.
    gamebox::CaptureClient camera(CaptureSettingsFor(args));
    picture = CapturePicture(camera, movie);
  }
  WriteWhole(out_path, [&](const auto& write) { write(picture); });
  return 0;
}

// Exit 2 for a catalogue that cannot be read: scripts tell it apart from one with problems.
int Check(const Arguments& args) {
  std::optional<gamebox::CaptureClient> player;
  if (args.Has("play")) {
    gamebox::StopOnSignals();
    player.emplace(CaptureSettingsFor(args));
  } else if (args.Has("size") || args.Has("after-ms") || args.Has("player")) {
    throw UsageError("--size, --after-ms and --player go with --play");
  }
  gamebox::Output& out = StandardOutput();
  std::size_t problems = 0;
  try {
    problems =
        gamebox::CheckCatalogue(args.files[0], PasswordFor(args), out, player ? &*player : nullptr);
  } catch (const gamebox::CatalogueUnreadable& e) {
    out.Finish();
    ReportError(e.what());
    return 2;
  }
  out.Finish();
  return problems == 0 ? 0 : 1;
}

int Export(const Arguments& args) {
  gamebox::ExportCatalogue(args.files[0], PasswordFor(args), args.Required("to-folder"));
  return 0;
}

// The fields of add and set as options.
gamebox::GameChange ChangeFrom(const Arguments& args) {
  gamebox::GameChange change;
  change.title = args.Option("title");
  change.swfname = args.Option("swfname");
  if (args.Has("memo") && args.Has("memo-file")) {
    throw UsageError("--memo and --memo-file go one without the other");
  }
  change.memo = args.Option("memo");
  if (auto file = args.Option("memo-file")) change.memo = gamebox::ReadTextFile(*file);
  if (auto pic = args.Option("pic")) change.pic = *pic;
  if (auto swf = args.Option("swf")) change.swf = *swf;
  return change;
}

int32_t ParseId(const std::string& text);

int Edit(const Arguments& args, gamebox::CatalogueEdit edit) {
  gamebox::EditCatalogue(args.files[0], PasswordFor(args), edit);
  return 0;
}

int Add(const Arguments& args) {
  gamebox::CatalogueEdit edit{
      gamebox::CatalogueEdit::Kind::kAdd, std::nullopt, ChangeFrom(args), {}};
  if (auto id = args.Option("id")) edit.id = ParseId(*id);
  // A movie names its own file unless told otherwise.
  if (edit.change.swf && !edit.change.swfname) {
    edit.change.swfname = edit.change.swf->filename().string();
  }
  // A game without instructions shows none: an empty text, which check takes for what it is.
  if (!edit.change.memo) edit.change.memo = std::string();
  const std::optional<int32_t> added =
      gamebox::EditCatalogue(args.files[0], PasswordFor(args), edit);
  std::printf("%d\n", added.value_or(0));
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int Remove(const Arguments& args) {
  return Edit(args, {gamebox::CatalogueEdit::Kind::kRemove, ParseId(args.Required("id")), {}, {}});
}

int Set(const Arguments& args) {
  gamebox::CatalogueEdit edit{
      gamebox::CatalogueEdit::Kind::kSet, ParseId(args.Required("id")), ChangeFrom(args), {}};
  if (edit.change.Empty()) {
    throw UsageError("set needs at least one of --title, --pic, --swf, --swfname, --memo");
  }
  return Edit(args, edit);
}

int SetTitle(const Arguments& args) {
  return Edit(args,
              {gamebox::CatalogueEdit::Kind::kSetTitle, std::nullopt, {}, args.Required("title")});
}

const std::vector<Command>& Commands() {
  const Option password{"password"};
  const std::vector<Option> capture = {{"size"}, {"after-ms"}, {"player"}};
  auto with = [](std::vector<Option> options, const std::vector<Option>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
  };
  const std::vector<Option> fields = {{"title"}, {"pic"},       {"swf"}, {"swfname"},
                                      {"memo"},  {"memo-file"}, password};
  static const std::vector<Command> kCommands = {
      {"create",
       with({{"manifest"},
             {"from-folder"},
             {"out"},
             {"title"},
             password,
             {"capture-missing", true},
             {"skip-unplayable", true},
             {"failed-movies"},
             {"jobs"}},
            capture),
       0,
       {"create --manifest M.json --out FILE [--capture-missing] [--password PW]",
        "create --from-folder DIR --out FILE [--title TEXT] [--password PW]",
        "       [--failed-movies leave-out|placeholder] [--jobs N]"},
       Create},
      {"thumbnail",
       with({{"swf"}, {"out"}}, capture),
       0,
       {"thumbnail --swf MOVIE.swf --out PIC.jpg"},
       Thumbnail},
      {"check",
       with({password, {"play", true}}, capture),
       1,
       {"check FILE [--play] [--password PW]"},
       Check},
      {"export",
       {{"to-folder"}, password},
       1,
       {"export FILE --to-folder DIR [--password PW]"},
       Export},
      {"add",
       with({{"id"}}, fields),
       1,
       {"add FILE [--id N] [--title TEXT] [--pic PIC.jpg] [--swf MOVIE.swf] [--swfname NAME]\n"
        "      [--memo TEXT | --memo-file TEXT.txt] [--password PW]"},
       Add},
      {"remove", {{"id"}, password}, 1, {"remove FILE --id N [--password PW]"}, Remove},
      {"set",
       with({{"id"}}, fields),
       1,
       {"set FILE --id N [--title TEXT] [--pic PIC.jpg] [--swf MOVIE.swf] [--swfname NAME]\n"
        "      [--memo TEXT | --memo-file TEXT.txt] [--password PW]"},
       Set},
      {"set-title",
       {{"title"}, password},
       1,
       {"set-title FILE --title TEXT [--password PW]"},
       SetTitle},
      {"dump", {password}, 1, {"dump FILE [--password PW]"}, Dump},
      {"list", {password}, 1, {"list FILE [--password PW]"}, List},
      {"extract",
       {{"id"}, {"field"}, {"out"}, password},
       1,
       {"extract FILE --id N --field pic|swf --out PATH [--password PW]"},
       Extract},
  };
  return kCommands;
}

int RunCommand(const std::vector<std::string>& args) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    std::fputs(Usage().c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  const Arguments parsed = ParseArguments(args);
  for (const Command& command : Commands()) {
    if (command.name == parsed.command) return command.handler(parsed);
  }
  return 2;  // ParseArguments knows only the commands of the table
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return RunCommand(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\n%s", kProgram, e.what(), Usage().c_str());
    return 2;
  } catch (const gamebox::Stopped& e) {
    // Everything the run made has gone on the way here; the caller learns of the signal.
    ::signal(e.signal, SIG_DFL);
    ::raise(e.signal);
    return 128 + e.signal;
  } catch (const std::bad_alloc&) {
    ReportError("out of memory");
  } catch (const std::exception& e) {
    ReportError(e.what());
  } catch (...) {
    ReportError("unexpected error");
  }
  return 1;
}
