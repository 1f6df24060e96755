// Writing a new catalogue: the game schema (tables config(gametitle Text) and data(id Long
// Integer, title Text, pic OLE, swf OLE, swfname Text, memo Memo)) on the engine's writer of
// columns and rows. The file is built beside its destination and moved into place only by
// Finish(), so a failure never leaves a half-written catalogue behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/value.h"
#include "jet/writer.h"

namespace gamebox {

struct GameRecord {
  std::optional<int32_t> id;
  std::optional<std::string> title;  // UTF-8, at most 255 UTF-16 units
  std::optional<jet::Bytes> pic;
  std::optional<jet::Bytes> swf;
  std::optional<std::string> swfname;  // UTF-8, at most 255 UTF-16 units
  std::optional<std::string> memo;     // UTF-8, any length
};

// The columns of the two tables, in their order.
std::vector<jet::ColumnSpec> ConfigColumns();
std::vector<jet::ColumnSpec> DataColumns();
enum DataColumn : std::size_t { kId, kTitle, kPic, kSwf, kSwfname, kMemo };

class CatalogWriter {
 public:
  // password: at most 20 UTF-16 units; empty for none. Throws jet::Error kIo, kInvalidArgument.
  CatalogWriter(std::string path, std::string_view password);

  // One row of table config. Throws kInvalidArgument for a title too long or not UTF-8.
  void AddTitle(const std::optional<std::string>& gametitle);
  // One row of table data, in the order given. Throws kInvalidArgument, kTooLarge (the file
  // would pass the 2 GB that Jet 4 files can hold); a refused game leaves nothing behind.
  void AddGame(const GameRecord& game);
  // Writes the table definitions, usage maps and header, and moves the file into place.
  void Finish();

 private:
  jet::DatabaseWriter writer_;
  std::size_t config_;
  std::size_t data_;
};

}  // namespace gamebox
