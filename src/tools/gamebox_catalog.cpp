// gamebox-catalog: builds, lists, dumps and unpacks game catalogues (Jet 4 .mdb files) from the
// command line, through the same engine the player uses, and takes thumbnails of games with the
// player itself. Scripts drive it, so its output formats, exit codes (0 done, 1 failed, 2 misused)
// and one-line error messages are part of its interface. Progress goes to the error stream, one
// line per game, only for the commands that play movies.
//
// The tool loads no Qt: pictures are taken and movies played by gamebox-catalog-capture, a helper
// beside it that runs the player's Flash control, started only by the commands that need it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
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
    "--skip-unplayable leaves out, and names, the movies that cannot be used.\n"
    "Thumbnails missing with --from-folder (and, with --capture-missing, those of manifest games\n"
    "that have a movie but no \"pic\") are taken by playing the movie, as thumbnail does. Taking\n"
    "pictures and --play also accept [--size WxH] (default 130x91), [--after-ms N] (how long the\n"
    "movie plays first, default 1500) and [--player DIR] (the player's page and Ruffle; default\n"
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

// One line per game on the error stream: taking pictures takes a while.
void Progress(std::size_t number, std::size_t count, const std::string& name) {
  std::fprintf(stderr, "[%zu/%zu] %s\n", number, count, OneLineName(name).c_str());
  std::fflush(stderr);
}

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
  // A file that is no movie needs no player to say so; an LZMA body is left to the player.
  gamebox::CheckMovieFile(movie, false);
  try {
    return camera.Capture(movie);
  } catch (const gamebox::MovieRefused& e) {
    throw std::runtime_error(e.what());
  }
}

int CreateFromManifest(const Arguments& args, const std::filesystem::path& manifest_path,
                       gamebox::CaptureClient& camera) {
  const bool capture_missing = args.Has("capture-missing");
  gamebox::Manifest manifest = gamebox::ReadManifest(manifest_path);
  // A missing movie should not surface only after a gigabyte has been written.
  for (const auto& game : manifest.games) {
    for (const auto* file : {&game.pic, &game.swf, &game.memo_file}) {
      if (*file) gamebox::files::OpenRegularFile(**file);
    }
  }
  // Pictures are taken before the catalogue is begun, so that a movie the player cannot show
  // stops the run before anything is written. They are small; the movies are not kept.
  const std::size_t count = manifest.games.size();
  std::vector<std::optional<jet::Bytes>> captured(count);
  if (capture_missing) {
    for (std::size_t i = 0; i < count; ++i) {
      const gamebox::ManifestGame& game = manifest.games[i];
      Progress(i + 1, count, game.title.value_or(game.swf ? game.swf->filename().string() : ""));
      // An explicit null stays NULL: only a game that says nothing of its picture gets one.
      if (game.swf && !game.pic_listed) captured[i] = CapturePicture(camera, *game.swf);
    }
  }

  gamebox::CatalogWriter writer(args.Required("out"), PasswordFor(args));
  writer.AddTitle(manifest.title);
  for (std::size_t i = 0; i < count; ++i) {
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
    AddGame(writer, record, "games[" + std::to_string(i) + "] (" + Describe(game.id) + ")");
  }
  writer.Finish();
  return 0;
}

int CreateFromFolder(const Arguments& args, const std::filesystem::path& folder_path,
                     gamebox::CaptureClient& camera) {
  const bool skip_unplayable = args.Has("skip-unplayable");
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
  // taking pictures; then the pictures, then the catalogue (see CreateFromManifest).
  std::vector<std::optional<std::string>> memos;
  memos.reserve(games.size());
  for (const gamebox::FolderGame& game : games) memos.push_back(folder.ReadMemo(game));
  std::vector<std::optional<jet::Bytes>> captured(games.size());
  std::vector<bool> usable(games.size(), true);
  auto leave_out = [&](std::size_t i, const std::string& why) {
    usable[i] = false;
    std::fprintf(stderr, "%s: left out %s: %s\n", kProgram, OneLineName(games[i].movie).c_str(),
                 OneLineName(WithoutPath(why, folder.path() / games[i].movie)).c_str());
    std::fflush(stderr);
  };
  for (std::size_t i = 0; i < games.size(); ++i) {
    Progress(i + 1, games.size(), games[i].name);
    const std::filesystem::path movie = folder.path() / games[i].movie;
    try {
      // One unusable movie among hundreds need not stop the run; without the switch it does.
      // Checked once: in full when unusable movies are left out, else as the player needs it.
      if (skip_unplayable || !games[i].has_pic) gamebox::CheckMovieFile(movie, skip_unplayable);
      if (!games[i].has_pic) captured[i] = camera.Capture(movie);
    } catch (const gamebox::MovieRefused& e) {
      if (!skip_unplayable) throw std::runtime_error(e.what());
      leave_out(i, e.what());
    } catch (const std::runtime_error& e) {
      // Only a movie's own faults are left out; a missing player stops the run.
      if (!skip_unplayable || !std::string(e.what()).starts_with(movie.string() + ": ")) throw;
      leave_out(i, e.what());
    }
  }

  gamebox::CatalogWriter writer(args.Required("out"), PasswordFor(args));
  writer.AddTitle(title);
  int32_t next_id = 1;
  for (std::size_t i = 0; i < games.size(); ++i) {
    if (!usable[i]) continue;
    const gamebox::FolderGame& game = games[i];
    gamebox::GameRecord record;
    record.id = next_id++;
    record.title = game.name;
    record.swfname = game.movie;
    record.swf = folder.ReadMovie(game);
    record.pic = game.has_pic ? folder.ReadPicture(game) : std::move(*captured[i]);
    record.memo = std::move(memos[i]);
    AddGame(writer, record, (folder.path() / game.movie).string());
  }
  writer.Finish();
  return 0;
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
  gamebox::CaptureClient camera(CaptureSettingsFor(args));  // starts only when used
  return folder ? CreateFromFolder(args, *folder, camera)
                : CreateFromManifest(args, *manifest, camera);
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
             {"skip-unplayable", true}},
            capture),
       0,
       {"create --manifest M.json --out FILE [--capture-missing] [--password PW]",
        "create --from-folder DIR --out FILE [--title TEXT] [--skip-unplayable] [--password PW]"},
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
  } catch (const std::bad_alloc&) {
    ReportError("out of memory");
  } catch (const std::exception& e) {
    ReportError(e.what());
  } catch (...) {
    ReportError("unexpected error");
  }
  return 1;
}
