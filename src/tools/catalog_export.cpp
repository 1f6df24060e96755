/*
 * Unpacks a catalogue into a new folder: it refuses an existing path unless that path is an empty
 * directory, reads the config title, then writes each data row's picture, movie and memo as files
 * inside a files::NewFolder. Names come from the title through SafeFileStem and are made unique
 * while ignoring ASCII case. The manifest is built as ordered JSON alongside the files, written
 * last, and followed by out.Commit. NewFile opens each file relative to the folder's descriptor.
 */
#include "tools/catalog_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <variant>

#include "files/file_services.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/text.h"

namespace gamebox {
namespace {

using nlohmann::ordered_json;

// Counted in UTF-8 bytes, not characters.
constexpr std::size_t kMaxStemBytes = 100;

// Takes the error number as an argument, because errno may change before the message is built.
[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path, int error) {
  throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(error));
}

// A file in the folder being built, never through a link, never over another.
class NewFile {
 public:
  // O_EXCL and O_NOFOLLOW make the open fail when the name already exists or is a link, instead of
  // writing through it or over it.
  NewFile(int folder, const std::string& name, const std::filesystem::path& shown) : shown_(shown) {
    fd_ =
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) Fail("cannot write", shown_, errno);
  }
  // The destructor ignores close errors. Close reports them and clears fd_ first, so a failed
  // close is never repeated by the destructor.
  ~NewFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  void Write(std::span<const uint8_t> bytes) { files::WriteAllOrThrow(fd_, bytes, shown_); }
  void Close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail("cannot write", shown_, errno);
  }

 private:
  std::filesystem::path shown_;
  int fd_ = -1;
};

// Only A to Z are folded. "Éclair" and "éclair" therefore stay distinct names, while "Snake" and
// "snake" collide.
std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// NULL gives nullopt, text passes as it is, and other value types are turned into text by
// jet::ValueToText.
std::optional<std::string> Text(const jet::Value& value) {
  if (jet::IsNull(value)) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return jet::ValueToText(value, "");
}

ordered_json TextJson(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

}  // namespace

// A title that is not valid UTF-8 gives an empty stem, and the caller then uses the game's number.
// For example, "Tom & Jerry: Part 2?" becomes "Tom & Jerry_ Part 2_".
std::string SafeFileStem(const std::string& title) {
  std::u16string units;
  try {
    units = jet::Utf8ToUtf16(title);
  } catch (const jet::Error&) {
    return {};
  }
  std::string stem;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    const bool refused = c < 32 || c == 127 ||
                         std::u32string_view(U"/\\:*?\"<>|").find(c) != std::u32string_view::npos;
    std::string piece;
    jet::AppendUtf8(piece, refused ? U'_' : c);
    // Stops at the first character that would pass the limit. A 3-byte character starting at byte
    // 99 is dropped, along with everything after it.
    if (stem.size() + piece.size() > kMaxStemBytes) break;
    stem += piece;
  }
  // Blanks and dots at the ends mean something else to some systems (hidden files, or nothing).
  const auto edge = [](char c) { return c == ' ' || c == '.'; };
  while (!stem.empty() && edge(stem.front())) stem.erase(stem.begin());
  while (!stem.empty() && edge(stem.back())) stem.pop_back();
  // Names Windows keeps for devices.
  static const std::set<std::string> kDevices = {"con",  "prn",  "aux",  "nul",  "com1", "com2",
                                                 "com3", "com4", "lpt1", "lpt2", "lpt3"};
  // Checked after trimming and ignoring ASCII case, so "CON" becomes "_CON".
  if (kDevices.contains(AsciiLower(stem))) stem = "_" + stem;
  return stem;
}

void ExportCatalogue(const std::string& path, const std::string& password,
                     const std::filesystem::path& folder) {
  const auto db = jet::Database::Open(path, password);
  struct stat st {};
  // lstat does not follow a link, so a link at the path counts as no directory and is refused. If
  // lstat fails, the path is left to files::NewFolder.
  if (::lstat(folder.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode) || !std::filesystem::is_empty(folder)) {
      throw std::runtime_error("cannot export to " + folder.string() +
                               ": it is there already and is no empty folder");
    }
  }
  const jet::Table& config = db->GetTable("config");
  const jet::Table& data = db->GetTable("data");
  auto column = [](const jet::Table& table, const char* name) -> const jet::Column& {
    const jet::Column* c = table.FindColumn(name);
    if (!c) throw std::runtime_error("not a catalogue: table " + table.name + " has no " + name);
    return *c;
  };
  const jet::Column& gametitle = column(config, "gametitle");
  const jet::Column& id = column(data, "id");
  const jet::Column& title = column(data, "title");
  const jet::Column& pic = column(data, "pic");
  const jet::Column& swf = column(data, "swf");
  const jet::Column& swfname = column(data, "swfname");
  const jet::Column& memo = column(data, "memo");

  ordered_json manifest;
  const std::vector<jet::RowId> config_rows = db->ListRows(config);
  if (config_rows.size() != 1) {
    std::fprintf(stderr,
                 "gamebox-catalog: note: table config has %zu rows; the manifest keeps %s\n",
                 config_rows.size(), config_rows.empty() ? "a NULL title" : "the first");
  }
  manifest["title"] = config_rows.empty()
                          ? ordered_json(nullptr)
                          : TextJson(Text(db->ReadValue(config, config_rows[0], gametitle)));
  manifest["games"] = ordered_json::array();

  files::NewFolder out(folder);
  // "manifest" starts out taken, so a game titled "Manifest" gets the stem "Manifest (2)".
  std::set<std::string> taken = {"manifest"};
  std::size_t number = 0;
  for (const jet::RowId row : db->ListRows(data)) {
    ++number;
    const jet::Value id_value = db->ReadValue(data, row, id);
    const std::optional<std::string> game_title = Text(db->ReadValue(data, row, title));
    std::string stem = SafeFileStem(game_title.value_or(""));
    // number counts every data row from 1, so the fifth row with an unusable title is named "game
    // 5".
    if (stem.empty()) stem = "game " + std::to_string(number);
    std::string unique = stem;
    // The second "snake" after "Snake" becomes "snake (2)" and a third "snake (3)"; comparing
    // lowercased names keeps files apart on case-insensitive file systems.
    for (int n = 2; taken.contains(AsciiLower(unique)); ++n) {
      unique = stem + " (" + std::to_string(n) + ")";
    }
    taken.insert(AsciiLower(unique));

    ordered_json game;
    // An id that is neither a whole number nor NULL stops the export before out.Commit is reached.
    if (const auto* number_value = std::get_if<int64_t>(&id_value)) {
      game["id"] = *number_value;
    } else if (jet::IsNull(id_value)) {
      game["id"] = nullptr;
    } else {
      throw std::runtime_error("game " + std::to_string(number) + ": its id is no whole number");
    }
    game["title"] = TextJson(game_title);
    // Blobs stream to their files; the manifest names the files, or null.
    auto blob = [&](const jet::Column& c, const std::string& suffix) -> ordered_json {
      // No length means NULL: the manifest records null and no file is made. A zero-length value
      // still gets an empty file.
      if (!db->LongValueLength(data, row, c)) return nullptr;
      const std::string name = unique + suffix;
      NewFile file(out.fd(), name, folder / name);
      db->ReadLongValue(data, row, c, [&](std::span<const uint8_t> chunk) { file.Write(chunk); });
      file.Close();
      return name;
    };
    game["pic"] = blob(pic, ".jpg");
    game["swf"] = blob(swf, ".swf");
    game["swfname"] = TextJson(Text(db->ReadValue(data, row, swfname)));
    const std::optional<std::string> instructions = Text(db->ReadValue(data, row, memo));
    // An empty memo still gets an empty .txt file; only NULL gives "memo": null.
    if (instructions) {
      const std::string name = unique + ".txt";
      NewFile file(out.fd(), name, folder / name);
      file.Write(
          std::span(reinterpret_cast<const uint8_t*>(instructions->data()), instructions->size()));
      file.Close();
      game["memo_file"] = name;
    } else {
      game["memo"] = nullptr;
    }
    manifest["games"].push_back(std::move(game));
  }
  // The replace handler substitutes invalid UTF-8 in texts instead of throwing. ordered_json keeps
  // keys in insertion order, so "title" comes before "games".
  const std::string text =
      manifest.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // The manifest is written after every game file, and the folder is committed only after that.
  NewFile file(out.fd(), "manifest.json", folder / "manifest.json");
  file.Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  file.Close();
  out.Commit();
}

}  // namespace gamebox
