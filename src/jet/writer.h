// Writing a new Jet 4 database: tables of columns, then rows of values, any number of rows,
// values of any size, NULLs and a database password. Long values (Memo, OLE) may be handed over
// as a stream of known length, so that copying a catalogue of a gigabyte never holds more than a
// page or two of it. The file is built beside its destination and moved into place only by
// Finish(), so a failure (or the end of the process) at any moment leaves whatever was there.
//
//   DatabaseWriter w(path, password);
//   auto t = w.AddTable("data", {{"id", ColumnType::kLong}, {"title", ColumnType::kText, 510}});
//   w.BeginRow(t); w.SetInteger(0, 1); w.SetText(1, "贪吃蛇"); w.EndRow();
//   w.Finish();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/format.h"
#include "jet/value.h"

namespace jet {

struct ColumnSpec {
  std::string name;  // UTF-8
  ColumnType type{};
  // Text: bytes, two per character (510 for 255 characters); Binary: bytes. Others: ignored.
  uint16_t length = 0;
};

using ChunkSink = std::function<void(std::span<const uint8_t>)>;

// A long value of known length, pushed to the writer in chunks of any size when it is stored.
struct LongValueSource {
  uint64_t length = 0;
  std::function<void(const ChunkSink&)> produce;
};

class DatabaseWriter {
 public:
  // password: at most 20 UTF-16 units; empty for none. Throws kIo, kInvalidArgument.
  DatabaseWriter(std::string path, std::string_view password);
  ~DatabaseWriter();  // without Finish(): removes the partial file
  DatabaseWriter(const DatabaseWriter&) = delete;
  DatabaseWriter& operator=(const DatabaseWriter&) = delete;

  // Every table comes before the first row. Column types: Boolean, Byte, Integer, Long,
  // Currency, Single, Double, DateTime, Text, Binary, Memo, OLE. Returns the table's number.
  // Throws kInvalidArgument (a type, name or count this writer cannot store).
  std::size_t AddTable(std::string name, std::vector<ColumnSpec> columns);

  // One row: every column starts NULL; the setters take the column's position. A setter that
  // throws kInvalidArgument (wrong type, text too long or not UTF-8) leaves the row as it was.
  void BeginRow(std::size_t table);
  void SetNull(std::size_t column);
  void SetBoolean(std::size_t column, bool value);
  void SetInteger(std::size_t column, int64_t value);  // Byte, Integer, Long: range-checked
  void SetDouble(std::size_t column, double value);    // Single, Double, DateTime (OLE days)
  void SetCurrency(std::size_t column, int64_t ten_thousandths);
  // Text and Memo; stored compressed where Jet would. The text must stay valid until EndRow().
  void SetText(std::size_t column, std::string_view utf8);
  // Binary and OLE: the bytes; Memo: its stored bytes, as a reader's ReadLongValue gives them.
  // The bytes must stay valid until EndRow().
  void SetBytes(std::size_t column, std::span<const uint8_t> bytes);
  // Memo (stored bytes) and OLE, streamed when the row ends.
  void SetLongValue(std::size_t column, LongValueSource source);
  // A value as the reader hands it out, for the column's type.
  void SetValue(std::size_t column, const Value& value);
  // Stores the row's long values and the row. Throws kTooLarge (the file would pass the 2 GB a
  // Jet 4 file can hold) before writing anything; an error from a streamed value, or one that
  // pushes another length than announced, loses the file.
  void EndRow();
  void CancelRow();

  // Writes the table definitions, usage maps and header, and moves the file into place.
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace jet
