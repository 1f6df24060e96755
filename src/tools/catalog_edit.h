// Edits in place: the catalogue is copied, table by table and row by row, into a new file beside
// it with the change made on the way, and the new file is renamed over the old one. Long values
// stream from the old file to the new one, so memory stays the same whatever the catalogue's
// size, and a failure or a kill at any moment leaves the old file as it was. The password stays;
// other tables and columns are copied as they are (indexes are not kept: the player needs none).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace gamebox {

// New values for a game's fields; what is not given stays (set) or is NULL (add).
struct GameChange {
  std::optional<std::string> title;
  std::optional<std::string> swfname;
  std::optional<std::string> memo;
  std::optional<std::filesystem::path> pic;  // a JPEG file
  std::optional<std::filesystem::path> swf;  // a Flash movie file
  bool Empty() const { return !title && !swfname && !memo && !pic && !swf; }
};

struct CatalogueEdit {
  enum class Kind { kAdd, kRemove, kSet, kSetTitle } kind{};
  std::optional<int32_t> id;  // kAdd: one more than the largest when not given
  GameChange change;          // kAdd, kSet
  std::string title;          // kSetTitle
};

// Throws std::runtime_error or jet::Error with a one-line message; the file is then unchanged.
// Returns the id the edit touched (kAdd: the new game's).
std::optional<int32_t> EditCatalogue(const std::filesystem::path& path, const std::string& password,
                                     const CatalogueEdit& edit);

}  // namespace gamebox
