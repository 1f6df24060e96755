/*
 * Checks a catalogue database for problems that the game list or the player would meet, and
 * returns how many it found. CheckCatalogue opens the connection and drives one Checker over a
 * single shared query: first the config row's title, then every game row in id order, where each
 * field check reads the current row. Each problem becomes one line on out with three tab-separated
 * columns: id, title and problem. When a CaptureClient is given, each movie that passes the
 * structural check is also written to a scratch file and played by the helper.
 */
#include "tools/catalog_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "common/catalog_rules.h"
#include "files/file_services.h"
#include "jet/connection.h"
#include "jet/error.h"
#include "tools/capture_client.h"
#include "tools/media_check.h"

namespace gamebox {
namespace {

// Tabs and line breaks in the database text would split a report line or add columns, so they
// become spaces.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// Text fields come back as they are, and other value types are rendered as text, so an id of any
// type can be reported.
std::optional<std::string> TextOrNull(const jet::Value& value) {
  if (jet::IsNull(value)) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return jet::ValueToText(value, "");
}

class Checker {
 public:
  Checker(jet::Query& query, Output& out, CaptureClient* player)
      : query_(query), out_(out), player_(player) {}

  // Every call counts one problem. The config check passes an empty id and title.
  void Report(const std::string& id, const std::string& title, const std::string& problem) {
    out_.Write(OneLine(id) + "\t" + OneLine(title) + "\t" + OneLine(problem) + "\n");
    ++problems_;
  }

  std::size_t problems() const { return problems_; }

  void CheckTitle() {
    query_.SetSql("select * from config");
    query_.Open();
    std::optional<std::string> title;
    // An empty config table is treated the same as a NULL title.
    if (!query_.Eof()) title = TextOrNull(query_.FieldValue("gametitle"));
    if (!title || TrimCatalogText(*title).empty()) Report("", "", "config: no catalogue title");
  }

  void CheckGames() {
    query_.SetSql("select * from data order by id");
    query_.Open();
    const std::size_t count = query_.RecordCount();
    std::size_t number = 0;
    for (; !query_.Eof(); query_.Next()) {
      ++number;
      // The id starts as "?" and is read before the title, so a row that fails to read still names
      // as much of itself as could be read.
      std::string id = "?";
      std::string title;
      try {
        id = TextOrNull(query_.FieldValue("id")).value_or("");
        title = TextOrNull(query_.FieldValue("title")).value_or("");
      } catch (const jet::Error& e) {
        Report(id, title, std::string("row: cannot be read: ") + e.what());
        // A row that cannot be read gets this one report and none of the field checks.
        continue;
      }
      // Progress is shown only when movies are played, which is slow, and only on a terminal, so
      // redirected error output stays free of it.
      if (player_ && ::isatty(STDERR_FILENO) == 1) {
        std::fprintf(stderr, "[%zu/%zu] %s\n", number, count, OneLine(title).c_str());
        std::fflush(stderr);
      }
      // Each check runs on its own, so a jet::Error in one field is reported and the remaining
      // fields are still checked.
      Field(id, title, "title", [&] { return TitleProblem(id); });
      Field(id, title, "pic", [&] { return PictureProblem(); });
      Field(id, title, "swf", [&] { return MovieProblem(); });
      Field(id, title, "swfname", [&] { return NameProblem(); });
      Field(id, title, "memo", [&]() -> std::optional<std::string> {
        if (jet::IsNull(query_.FieldValue("memo"))) return "NULL";
        return std::nullopt;
      });
    }
  }

 private:
  // A field's problem; a field the engine cannot read is one too.
  template <typename Check>
  void Field(const std::string& id, const std::string& title, const char* name, Check check) {
    std::optional<std::string> problem;
    try {
      problem = check();
    } catch (const jet::Error& e) {
      problem = std::string("cannot be read: ") + e.what();
    }
    if (problem) Report(id, title, std::string(name) + ": " + *problem);
  }

  // The list shows and launches a game by its trimmed title: blanks around it change nothing,
  // but two games whose titles trim alike are one to the player.
  std::optional<std::string> TitleProblem(const std::string& id) {
    const std::optional<std::string> title = TextOrNull(query_.FieldValue("title"));
    if (!title) return "NULL (the game is left out of the list)";
    const std::string listed = TrimCatalogText(*title);
    // The title is recorded before the empty test, so the first game keeps the entry. For example,
    // " Pac " and then "Pac" both trim to "Pac", and the second game is reported as the same as
    // the first game's id.
    auto [earlier, fresh] = titles_.emplace(listed, id);
    if (listed.empty()) return "empty";
    if (!fresh) {
      return "the same as game " + earlier->second + "'s (only the first can be launched)";
    }
    return std::nullopt;
  }

  std::optional<std::string> PictureProblem() {
    // No length means the field is NULL.
    const std::optional<uint64_t> length = query_.FieldLength("pic");
    if (!length) return "NULL";
    // As the list: a blob past the limit is not even read.
    if (std::optional<std::string> problem = ThumbnailLengthProblem(*length)) return problem;
    jet::Bytes picture;
    query_.AppendBlob("pic", [&](std::span<const uint8_t> chunk) {
      picture.insert(picture.end(), chunk.begin(), chunk.end());
    });
    return ThumbnailProblem(picture);
  }

  std::optional<std::string> MovieProblem() {
    if (!query_.FieldLength("swf")) return "NULL";
    SwfCheck check;
    // The blob is streamed through SwfCheck in chunks, then streamed again in WriteMovie only when
    // it must be played.
    query_.AppendBlob("swf", [&](std::span<const uint8_t> chunk) { check.Feed(chunk); });
    if (std::optional<std::string> problem = check.Finish()) return problem;
    if (!player_) return std::nullopt;
    // Played from a file, as the player plays it.
    if (!scratch_) scratch_.emplace("gamebox-check");
    const std::filesystem::path movie = scratch_->path() / "movie.swf";
    WriteMovie(movie);
    std::optional<std::string> refused = player_->Play(movie);
    std::filesystem::remove(movie);
    if (refused) return "the player cannot start it: " + *refused;
    return std::nullopt;
  }

  void WriteMovie(const std::filesystem::path& path) {
    files::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
      throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    query_.AppendBlob("swf", [&](std::span<const uint8_t> chunk) {
      files::WriteAllOrThrow(fd.get(), chunk, path);
    });
    // The descriptor is released before closing, so a failed close is reported here and UniqueFd
    // does not close it a second time.
    if (::close(fd.release()) != 0) {
      throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    }
  }

  std::optional<std::string> NameProblem() {
    const std::optional<std::string> name = TextOrNull(query_.FieldValue("swfname"));
    if (!name) return "NULL";
    if (!MovieFileName(*name)) {
      return "\"" + *name + "\" names no file (the player refuses to launch the game)";
    }
    return std::nullopt;
  }

  jet::Query& query_;
  Output& out_;
  CaptureClient* player_;
  std::size_t problems_ = 0;
  std::map<std::string, std::string> titles_;  // trimmed title: the id of the first game
  std::optional<files::TempFolder> scratch_;
};

}  // namespace

std::size_t CheckCatalogue(const std::string& path, const std::string& password, Output& out,
                           CaptureClient* player) {
  jet::Connection connection;
  try {
    connection.SetConnectionText(jet::BuildConnectionText(path, password));
    connection.Open();
  } catch (const jet::Error& e) {
    // A catalogue that cannot be opened becomes CatalogueUnreadable, which keeps it apart from
    // problems found within it.
    throw CatalogueUnreadable(e.what());
  }
  jet::Query query(connection);
  Checker checker(query, out, player);
  // Field errors are caught inside the checks, so only failures of the queries themselves reach
  // here. Other exceptions, such as Stopped or the helper's errors, pass through unchanged.
  try {
    checker.CheckTitle();
    checker.CheckGames();
  } catch (const jet::Error& e) {
    // The tables themselves cannot be read: nothing the player could show either.
    throw CatalogueUnreadable(e.what());
  }
  return checker.problems();
}

}  // namespace gamebox
