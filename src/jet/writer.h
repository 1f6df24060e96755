// Writing a new catalogue: tables config(gametitle Text) and data(id Long Integer, title Text,
// pic OLE, swf OLE, swfname Text, memo Memo), any number of rows, values of any size, NULLs and a
// database password. The file is built beside its destination and moved into place only by
// Finish(), so a failure never leaves a half-written catalogue behind.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "jet/value.h"

namespace jet {

struct GameRecord {
  std::optional<int32_t> id;
  std::optional<std::string> title;  // UTF-8, at most 255 UTF-16 units
  std::optional<Bytes> pic;
  std::optional<Bytes> swf;
  std::optional<std::string> swfname;  // UTF-8, at most 255 UTF-16 units
  std::optional<std::string> memo;     // UTF-8, any length
};

class CatalogWriter {
 public:
  // password: at most 20 UTF-16 units; empty for none. Throws kIo, kInvalidArgument.
  CatalogWriter(std::string path, std::string_view password);
  ~CatalogWriter();  // without Finish(): removes the partial file
  CatalogWriter(const CatalogWriter&) = delete;
  CatalogWriter& operator=(const CatalogWriter&) = delete;

  // One row of table config. Throws kInvalidArgument for a title too long or not UTF-8.
  void AddTitle(const std::optional<std::string>& gametitle);
  // One row of table data, in the order given. Throws kInvalidArgument, kTooLarge (the file
  // would pass the 2 GB that Jet 4 files can hold).
  void AddGame(const GameRecord& game);
  // Writes the table definitions, usage maps and header, and moves the file into place.
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace jet
