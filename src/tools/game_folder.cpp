#include "tools/game_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "jet/error.h"
#include "jet/text.h"
#include "tools/manifest.h"

namespace gamebox {
namespace {

constexpr std::string_view kMovieSuffix = ".swf";

// Length of the UTF-8 sequence at text[at], or 0 when none starts there.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<uint8_t>(text[at]);
  if (lead < 0x80) return 1;
  std::size_t length = (lead & 0xE0) == 0xC0   ? 2
                       : (lead & 0xF0) == 0xE0 ? 3
                       : (lead & 0xF8) == 0xF0 ? 4
                                               : 0;
  if (length == 0 || at + length > text.size()) return 0;
  try {
    jet::Utf8ToUtf16(text.substr(at, length));
  } catch (const jet::Error&) {
    return 0;
  }
  return length;
}

class Directory {
 public:
  explicit Directory(DIR* dir) : dir_(dir) {}
  ~Directory() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

}  // namespace

bool IsUtf8(std::string_view text) {
  try {
    jet::Utf8ToUtf16(text);
    return true;
  } catch (const jet::Error&) {
    return false;
  }
}

std::string PrintableName(const std::string& name) {
  std::string out;
  for (std::size_t at = 0; at < name.size();) {
    if (std::size_t length = SequenceLength(name, at); length > 0) {
      out.append(name, at, length);
      at += length;
      continue;
    }
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<uint8_t>(name[at]));
    out += escaped;
    ++at;
  }
  return out;
}

GameFolder::GameFolder(const std::filesystem::path& folder) : path_(folder) {
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    throw std::runtime_error("cannot open folder " + folder.string() + ": " + std::strerror(errno));
  }
  // The folder's name as the user calls it: a link to it keeps its own name, "." gets the name of
  // the current folder.
  std::error_code error;
  std::filesystem::path named = std::filesystem::absolute(folder, error).lexically_normal();
  if (!named.has_filename()) named = named.parent_path();
  name_ = named.filename().string();
  try {
    Scan();
  } catch (const std::exception&) {
    ::close(fd_);
    fd_ = -1;
    throw;
  }
}

void GameFolder::Scan() {
  // Entries are named relative to the folder opened above, whatever happens to its path.
  const int listing = ::dup(fd_);
  Directory dir(listing < 0 ? nullptr : ::fdopendir(listing));
  if (dir.get() == nullptr) {
    if (listing >= 0) ::close(listing);
    throw std::runtime_error("cannot read folder " + path_.string() + ": " + std::strerror(errno));
  }
  // Each entry is classified without following links; a name that fits but is no regular file
  // is left out and reported.
  auto kind = [&](const std::string& name) -> std::optional<mode_t> {
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return st.st_mode & S_IFMT;
    if (errno == ENOENT) return std::nullopt;
    throw std::runtime_error("cannot read " + (path_ / name).string() + ": " +
                             std::strerror(errno));
  };
  for (errno = 0; const dirent* entry = ::readdir(dir.get()); errno = 0) {
    const std::string movie = entry->d_name;
    // As the shell's *.swf: hidden files are not part of it.
    if (movie.starts_with(".") || movie.size() <= kMovieSuffix.size() ||
        !movie.ends_with(kMovieSuffix)) {
      continue;
    }
    if (kind(movie) != S_IFREG) {
      skipped_.push_back(movie);
      continue;
    }
    if (!IsUtf8(movie)) {
      throw std::runtime_error("the name of " + (path_ / PrintableName(movie)).string() +
                               " is not UTF-8 (catalogue titles are)");
    }
    FolderGame game;
    game.movie = movie;
    game.name = movie.substr(0, movie.size() - kMovieSuffix.size());
    // A picture or memo that is there but cannot be used is a mistake to point out, not a
    // reason to quietly take a picture or leave the instructions out.
    auto beside = [&](const char* suffix) {
      const std::string name = game.name + suffix;
      const std::optional<mode_t> found = kind(name);
      if (found && *found != S_IFREG) {
        throw std::runtime_error((path_ / name).string() +
                                 " is not a regular file (links are not followed)");
      }
      return found.has_value();
    };
    game.has_pic = beside(".jpg");
    game.has_memo = beside(".txt");
    games_.push_back(std::move(game));
  }
  if (errno != 0) {
    throw std::runtime_error("cannot read folder " + path_.string() + ": " + std::strerror(errno));
  }
  if (games_.empty()) {
    throw std::runtime_error("no Flash movie (*.swf) in folder " + path_.string());
  }
  std::sort(games_.begin(), games_.end(),
            [](const FolderGame& a, const FolderGame& b) { return a.movie < b.movie; });
  std::sort(skipped_.begin(), skipped_.end());
}

GameFolder::~GameFolder() {
  if (fd_ >= 0) ::close(fd_);
}

jet::Bytes GameFolder::ReadMovie(const FolderGame& game) const { return Read(game.movie); }

jet::Bytes GameFolder::ReadPicture(const FolderGame& game) const {
  return Read(game.name + ".jpg");
}

std::optional<std::string> GameFolder::ReadMemo(const FolderGame& game) const {
  if (!game.has_memo) return std::nullopt;
  const jet::Bytes bytes = Read(game.name + ".txt");
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Windows editors start UTF-8 files with a byte-order mark; it is no part of the text.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (!IsUtf8(text)) {
    throw std::runtime_error((path_ / (game.name + ".txt")).string() +
                             " is not UTF-8 text (save the instructions as UTF-8)");
  }
  return std::string(text);
}

jet::Bytes GameFolder::Read(const std::string& name) const {
  return ReadWholeFileAt(fd_, name, path_ / name);
}

}  // namespace gamebox
