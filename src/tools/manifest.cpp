/*
 * Reads a JSON manifest into a Manifest, and reads the pictures, movies and memo texts it names as
 * whole files. ReadAll loads an open regular file after checking its size against a limit.
 * ReadManifest passes the text to ParseManifest, which hands it to a Parser holding the manifest's
 * folder and display name. Parser checks the top level, then each game in turn, refusing unknown
 * fields and wrong types through Fail, so each message starts "bad manifest NAME:" followed by a
 * path such as "games[2].pic".
 */
#include "tools/manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "files/file_services.h"
#include "jet/error.h"
#include "jet/text.h"

namespace gamebox {
namespace {

using nlohmann::json;

// A Jet 4 file stops at 2 GB, so nothing bigger can go into one; refusing it early avoids
// reading gigabytes only for the writer to turn them down.
constexpr uint64_t kMaxFileBytes = uint64_t{1} << 31;

// Every open failure here reads "cannot open PATH: reason".
[[noreturn]] void FailOpen(const std::filesystem::path& path, const char* reason) {
  throw std::runtime_error("cannot open " + path.string() + ": " + reason);
}

// The whole regular file open at file, named path in messages.
template <typename Container>
Container ReadAll(const files::UniqueFd& file, const std::filesystem::path& path, uint64_t limit) {
  struct stat st {};
  // fstat works on the descriptor already open, so the size limit is checked before any byte is
  // read; exactly 2^31 bytes passes, one more fails.
  if (::fstat(file.get(), &st) != 0) FailOpen(path, std::strerror(errno));
  if (static_cast<uint64_t>(st.st_size) > limit) FailOpen(path, "too large for a catalogue");
  Container data(static_cast<std::size_t>(st.st_size), {});
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::read(file.get(), data.data() + done, data.size() - done);
    // A read interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
    if (n == 0) break;  // shrank while being read
    done += static_cast<std::size_t>(n);
  }
  // A file that shrank is cut to what was read; one that grew keeps only its size at fstat time,
  // since the loop stops at data.size().
  data.resize(done);
  return data;
}

class Parser {
 public:
  Parser(const std::filesystem::path& base_dir, const std::string& name)
      : base_dir_(base_dir), name_(name) {}

  Manifest Parse(std::string_view text) {
    json root;
    try {
      root = json::parse(text);
    } catch (const json::parse_error& e) {
      // A syntax error gets no field path; nlohmann's message itself carries the line and column.
      Fail("", WithoutPrefix(e.what()));
    }
    if (!root.is_object()) Fail("", "the top level must be an object");
    Manifest manifest;
    // Unknown top-level keys are refused first, so a misspelled "game" reports "unknown field"
    // rather than "games: missing".
    for (const auto& [key, value] : root.items()) {
      if (key != "title" && key != "games") Fail(key, "unknown field");
    }
    if (auto it = root.find("title"); it != root.end()) manifest.title = OptionalText(*it, "title");
    auto games = root.find("games");
    if (games == root.end()) Fail("games", "missing");
    if (!games->is_array()) Fail("games", "must be an array");
    manifest.games.reserve(games->size());
    for (std::size_t i = 0; i < games->size(); ++i) {
      // Each game's index goes into its path, so errors name e.g. "games[3].id".
      manifest.games.push_back(ParseGame((*games)[i], "games[" + std::to_string(i) + "]"));
    }
    return manifest;
  }

 private:
  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    // With name "cat.json", where "games[0].title" and what "must be a string or null", this gives
    // "bad manifest cat.json: games[0].title: must be a string or null"; an empty where drops the
    // path part.
    throw std::runtime_error("bad manifest " + name_ + ": " + (where.empty() ? "" : where + ": ") +
                             what);
  }

  // nlohmann's messages open with "[json.exception.parse_error.101] ", which helps nobody.
  static std::string WithoutPrefix(const std::string& what) {
    // Only the bracketed prefix is cut: "[json.exception.parse_error.101] parse error at ..."
    // becomes "parse error at ...".
    if (what.starts_with("[json.exception.")) {
      if (auto end = what.find("] "); end != std::string::npos) return what.substr(end + 2);
    }
    return what;
  }

  std::optional<std::string> OptionalText(const json& value, const std::string& where) const {
    if (value.is_null()) return std::nullopt;
    if (!value.is_string()) Fail(where, "must be a string or null");
    return value.get<std::string>();
  }

  std::optional<std::filesystem::path> OptionalPath(const json& value,
                                                    const std::string& where) const {
    auto text = OptionalText(value, where);
    if (!text) return std::nullopt;
    // An empty name is refused rather than resolved to the manifest's folder itself.
    if (text->empty()) Fail(where, "empty file name");
    std::filesystem::path path(*text);
    // "pics/a.jpg" with base "/data" gives "/data/pics/a.jpg"; an empty base_dir_, as for a
    // manifest named without a folder, leaves the path relative.
    return path.is_absolute() || base_dir_.empty() ? path : base_dir_ / path;
  }

  std::optional<int32_t> OptionalId(const json& value, const std::string& where) const {
    if (value.is_null()) return std::nullopt;
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    // nlohmann keeps non-negative integers as unsigned, so both kinds are checked; a
    // floating-point value such as 3.0 matches neither branch and fails.
    if (value.is_number_unsigned()) {
      auto v = value.get<uint64_t>();
      if (v <= static_cast<uint64_t>(kMax)) return static_cast<int32_t>(v);
    } else if (value.is_number_integer()) {
      auto v = value.get<int64_t>();
      if (v >= kMin && v <= kMax) return static_cast<int32_t>(v);
    }
    Fail(where, "not an integer in Long range (" + std::to_string(kMin) + " to " +
                    std::to_string(kMax) + ")");
  }

  ManifestGame ParseGame(const json& game, const std::string& where) const {
    if (!game.is_object()) Fail(where, "must be an object");
    for (const auto& [key, value] : game.items()) {
      if (key != "id" && key != "title" && key != "pic" && key != "swf" && key != "swfname" &&
          key != "memo" && key != "memo_file") {
        Fail(where + "." + key, "unknown field");
      }
    }
    // "id", "title", "swfname" and, without memo_file, "memo" must be present even when null;
    // "pic" and "swf" may be left out.
    auto required = [&](const char* key) -> const json& {
      auto it = game.find(key);
      if (it == game.end()) Fail(where + "." + key, "missing (use null for none)");
      return *it;
    };
    ManifestGame result;
    result.id = OptionalId(required("id"), where + ".id");
    result.title = OptionalText(required("title"), where + ".title");
    result.swfname = OptionalText(required("swfname"), where + ".swfname");
    // The instructions are in the manifest, or in a UTF-8 text file that it names.
    if (auto file = game.find("memo_file"); file != game.end()) {
      if (game.contains("memo")) Fail(where + ".memo_file", "goes without \"memo\"");
      result.memo_file = OptionalPath(*file, where + ".memo_file");
      // OptionalPath gives nullopt only for null, so "memo_file": null is refused here.
      if (!result.memo_file) Fail(where + ".memo_file", "must name a file (use \"memo\": null)");
    } else {
      result.memo = OptionalText(required("memo"), where + ".memo");
    }
    if (auto it = game.find("pic"); it != game.end()) {
      result.pic = OptionalPath(*it, where + ".pic");
      // pic_listed tells "pic": null from an absent "pic", which both leave pic empty.
      result.pic_listed = true;
    }
    if (auto it = game.find("swf"); it != game.end())
      result.swf = OptionalPath(*it, where + ".swf");
    return result;
  }

  std::filesystem::path base_dir_;
  std::string name_;
};

}  // namespace

Manifest ParseManifest(std::string_view text, const std::filesystem::path& base_dir,
                       const std::string& display_name) {
  return Parser(base_dir, display_name).Parse(text);
}

Manifest ReadManifest(const std::filesystem::path& path) {
  auto text = ReadAll<std::string>(files::OpenRegularFile(path), path, kMaxFileBytes);
  // The manifest's full path names it in messages, and its folder resolves the files it names.
  return ParseManifest(text, path.parent_path(), path.string());
}

jet::Bytes ReadWholeFile(const std::filesystem::path& path) {
  return ReadAll<jet::Bytes>(files::OpenRegularFile(path), path, kMaxFileBytes);
}

std::string ReadTextFile(const std::filesystem::path& path) {
  auto text = ReadAll<std::string>(files::OpenRegularFile(path), path, kMaxFileBytes);
  try {
    // The converted text is discarded: the conversion only serves to reject bytes that are not
    // UTF-8, and the text is returned as read.
    jet::Utf8ToUtf16(text);
  } catch (const jet::Error&) {
    throw std::runtime_error(path.string() + " is not UTF-8 text");
  }
  return text;
}

jet::Bytes ReadWholeFileAt(int folder, const std::string& name,
                           const std::filesystem::path& shown) {
  // The name is opened relative to the folder descriptor with links refused, and shown stands for
  // it in every message.
  return ReadAll<jet::Bytes>(files::OpenRegularFileAt(folder, name, shown, files::Links::kRefuse),
                             shown, kMaxFileBytes);
}

}  // namespace gamebox
