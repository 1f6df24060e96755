// gamebox-catalog: builds, lists, dumps and unpacks game catalogues (Jet 4 .mdb files) from the
// command line, through the same engine the player uses. Scripts drive it, so its output formats,
// exit codes (0 done, 1 failed, 2 misused) and one-line error messages are part of its interface.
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
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "jet/connection.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/text.h"
#include "jet/writer.h"
#include "common/catalog_password.h"
#include "tools/json_dump.h"
#include "tools/manifest.h"

namespace {

constexpr char kProgram[] = "gamebox-catalog";

constexpr char kUsage[] =
    "usage:\n"
    "  gamebox-catalog create --manifest M.json --out FILE [--password PW]\n"
    "  gamebox-catalog dump FILE [--password PW]\n"
    "  gamebox-catalog list FILE [--password PW]\n"
    "  gamebox-catalog extract FILE --id N --field pic|swf --out PATH [--password PW]\n"
    "  gamebox-catalog --help\n"
    "Without --password: $GAMEBOX_CATALOG_PASSWORD, else CatalogPassword in [App] of\n"
    "$XDG_CONFIG_HOME/gamebox/gamebox.ini, else the password of the original collections.\n";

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
  std::string Required(std::string_view name) const {
    auto value = Option(name);
    if (!value) throw UsageError(command + " needs --" + std::string(name));
    return *value;
  }
};

Arguments ParseArguments(const std::vector<std::string>& args) {
  static const std::map<std::string, std::vector<std::string>, std::less<>> kCommands = {
      {"create", {"manifest", "out", "password"}},
      {"dump", {"password"}},
      {"list", {"password"}},
      {"extract", {"id", "field", "out", "password"}},
  };
  static const std::map<std::string, std::size_t, std::less<>> kFileCount = {
      {"create", 0}, {"dump", 1}, {"list", 1}, {"extract", 1}};
  if (args.empty()) throw UsageError("no command given");
  Arguments parsed;
  parsed.command = args[0];
  auto command = kCommands.find(parsed.command);
  if (command == kCommands.end()) throw UsageError("unknown command '" + parsed.command + "'");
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
    const auto& allowed = command->second;
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      throw UsageError("unknown option '--" + name + "' for " + parsed.command);
    }
    if (!value) {
      if (i + 1 >= args.size()) throw UsageError("--" + name + " needs a value");
      value = args[++i];
    }
    if (!parsed.options.emplace(name, *value).second) {
      throw UsageError("--" + name + " given twice");
    }
  }
  std::size_t want = kFileCount.at(parsed.command);
  if (parsed.files.size() != want) {
    throw UsageError(want == 0 ? parsed.command + " takes no file argument"
                               : parsed.command + " needs exactly one FILE");
  }
  return parsed;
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

int Create(const Arguments& args) {
  std::filesystem::path manifest_path = args.Required("manifest");
  std::string out_path = args.Required("out");
  gamebox::Manifest manifest = gamebox::ReadManifest(manifest_path);
  // A missing movie should not surface only after a gigabyte has been written.
  for (const auto& game : manifest.games) {
    for (const auto* file : {&game.pic, &game.swf}) {
      if (!*file) continue;
      struct stat st {};
      if (::stat((*file)->c_str(), &st) != 0) {
        throw std::runtime_error("cannot open " + (*file)->string() + ": " + std::strerror(errno));
      }
    }
  }
  jet::CatalogWriter writer(out_path, PasswordFor(args));
  writer.AddTitle(manifest.title);
  for (std::size_t i = 0; i < manifest.games.size(); ++i) {
    const gamebox::ManifestGame& game = manifest.games[i];
    jet::GameRecord record;
    record.id = game.id;
    record.title = game.title;
    record.swfname = game.swfname;
    record.memo = game.memo;
    if (game.pic) record.pic = gamebox::ReadWholeFile(*game.pic);
    if (game.swf) record.swf = gamebox::ReadWholeFile(*game.swf);
    try {
      writer.AddGame(record);
    } catch (const jet::Error& e) {
      throw jet::Error(e.code(),
                       "games[" + std::to_string(i) + "] (" + Describe(game.id) + "): " + e.what());
    }
  }
  writer.Finish();
  return 0;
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

std::string Trimmed(const std::string& text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  auto begin = text.find_first_not_of(kSpace);
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(kSpace) - begin + 1);
}

int List(const Arguments& args) {
  jet::Connection connection;
  OpenConnection(connection, args);
  jet::Query query(connection);
  query.SetSql("select * from config");
  query.Open();
  std::string title;
  if (!query.Eof()) title = Trimmed(TextOrEmpty(query.FieldValue("gametitle")));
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

// The extracted file appears whole or not at all: it is written under a temporary name in the
// destination's folder and renamed over the destination only once complete.
class AtomicFile {
 public:
  explicit AtomicFile(const std::filesystem::path& destination) : destination_(destination) {
    std::filesystem::path folder = destination.parent_path();
    std::string pattern = (folder.empty() ? std::string(".") : folder.string()) + "/." +
                          destination.filename().string() + ".XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
      throw std::runtime_error("cannot write " + destination.string() + ": " +
                               std::strerror(errno));
    }
    temp_ = pattern;
  }
  ~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void Write(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail();
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
  }

  void Commit() {
    // mkstemp makes the file private; the result should look like any file the user creates.
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0 || ::fsync(fd_) != 0) Fail();
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail();
    if (::rename(temp_.c_str(), destination_.c_str()) != 0) Fail();
    temp_.clear();
  }

 private:
  [[noreturn]] void Fail() const {
    throw std::runtime_error("cannot write " + destination_.string() + ": " + std::strerror(errno));
  }

  std::filesystem::path destination_;
  std::string temp_;
  int fd_ = -1;
};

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
  AtomicFile file(out_path);
  bool wrote = false;
  query.AppendBlob(field, [&](std::span<const uint8_t> chunk) {
    wrote = wrote || !chunk.empty();
    file.Write(chunk);
  });
  // Only an empty result needs telling apart from NULL, and that value is cheap to read whole.
  if (!wrote && jet::IsNull(query.FieldValue(field))) {
    throw std::runtime_error("game " + std::to_string(id) + " has no " + field);
  }
  file.Commit();
  return 0;
}

int RunCommand(const std::vector<std::string>& args) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  Arguments parsed = ParseArguments(args);
  if (parsed.command == "create") return Create(parsed);
  if (parsed.command == "dump") return Dump(parsed);
  if (parsed.command == "list") return List(parsed);
  return Extract(parsed);
}

// Errors come from many places (the engine, the file system, the JSON parser); whatever they say,
// the caller gets one line. None of them quotes a password: the engine promises it, and the
// tool's own messages name files and fields only.
void ReportError(std::string message) {
  for (char& c : message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return RunCommand(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\n%s", kProgram, e.what(), kUsage);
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
