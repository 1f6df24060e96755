// A folder of Flash games as people keep them: NAME.swf movies, each with NAME.jpg (its thumbnail)
// and NAME.txt (its instructions) beside it when it has them. Only the folder's own regular files
// count: no subfolders, and no links, which could lead out of it. Files are read one at a time,
// through the folder opened once, when the catalogue is written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/value.h"

namespace gamebox {

struct FolderGame {
  std::string movie;  // "snake.swf"
  std::string name;   // "snake": the game's title, and the name of its picture and memo
  bool has_pic = false;
  bool has_memo = false;
};

class GameFolder {
 public:
  // Finds the movies (every "*.swf" but hidden files) in byte order of their UTF-8 names. Throws
  // std::runtime_error for a folder that cannot be read, holds no movie, or a name that is not
  // UTF-8, and for a NAME.jpg or NAME.txt that is there but no regular file.
  explicit GameFolder(const std::filesystem::path& folder);
  ~GameFolder();
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder's own name, the catalogue's title unless another is given.
  const std::string& name() const { return name_; }
  const std::vector<FolderGame>& games() const { return games_; }
  // Entries named like movies that were left out (links, folders), for telling the user.
  const std::vector<std::string>& skipped() const { return skipped_; }

  jet::Bytes ReadMovie(const FolderGame& game) const;
  jet::Bytes ReadPicture(const FolderGame& game) const;
  // The memo as UTF-8 text without a byte-order mark; NULL when there is no NAME.txt. Throws
  // std::runtime_error naming the file when it is not UTF-8.
  std::optional<std::string> ReadMemo(const FolderGame& game) const;

 private:
  void Scan();
  jet::Bytes Read(const std::string& name) const;

  std::filesystem::path path_;
  std::string name_;
  int fd_ = -1;
  std::vector<FolderGame> games_;
  std::vector<std::string> skipped_;
};

// Whether text is well-formed UTF-8, as the catalogue's texts must be.
bool IsUtf8(std::string_view text);
// name as it can be shown: bytes that are not UTF-8 appear as "\xNN".
std::string PrintableName(const std::string& name);

}  // namespace gamebox
