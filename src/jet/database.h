// Reading a Jet 4 database: header, password, encrypted pages, the table catalogue, table
// definitions, rows and long values. Built for files that may be damaged or hostile: every
// length and pointer is checked against the file, every chain is bounded, and a failure is an
// Error with a message that says what is wrong.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/format.h"
#include "jet/source.h"
#include "jet/value.h"

namespace jet {

struct HeaderInfo {
  uint8_t version = 0;
  uint32_t database_key = 0;  // non-zero: pages are RC4-encrypted
  uint16_t code_page = 0;
  uint16_t sort_order = 0;
  double created = 0;  // OLE date
  bool has_password = false;
};

struct Column {
  std::string name;
  ColumnType type{};
  uint16_t number = 0;        // bit in the row's null mask
  uint16_t var_index = 0;     // among the variable-length columns
  uint16_t fixed_offset = 0;  // among the fixed-length data
  uint16_t length = 0;
  uint8_t flags = 0;
  uint8_t precision = 0;  // Numeric columns
  uint8_t scale = 0;      // Numeric columns
  bool IsFixed() const { return (flags & kColFlagFixed) != 0; }
  bool IsLongValue() const { return type == ColumnType::kMemo || type == ColumnType::kOle; }
};

struct Table {
  std::string name;
  uint32_t tdef_page = 0;
  uint32_t stored_row_count = 0;  // as the definition says; the data pages are what counts
  std::vector<Column> columns;    // in definition order
  // Column names compare without regard to ASCII case, as in Jet. Null when absent.
  const Column* FindColumn(std::string_view name) const;
};

// Where a row lives. A result keeps these, not values, so long values stay on disk until asked.
struct RowId {
  uint32_t page = 0;
  uint16_t row = 0;
  bool operator==(const RowId&) const = default;
};

class Database {
 public:
  // Opens and checks the header and the database password (a file without one opens with any).
  // Throws kIo (missing, unreadable), kNotJet, kWrongPassword, kDamaged.
  static std::unique_ptr<Database> Open(const std::string& path, std::string_view password);
  static std::unique_ptr<Database> Open(std::unique_ptr<ByteSource> source,
                                        std::string_view password);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const HeaderInfo& header() const;
  uint32_t page_count() const;

  // User tables (no system tables), in catalogue order.
  std::vector<std::string> TableNames() const;
  // Table names compare without regard to ASCII case. Throws kSql "no such table 'x'".
  const Table& GetTable(std::string_view name) const;

  // Every live row of the table in stored order.
  std::vector<RowId> ListRows(const Table& table) const;

  // A field of one row. Long values (Memo, OLE) are read whole; prefer the streaming form below
  // for movies.
  Value ReadValue(const Table& table, RowId row, const Column& column) const;

  // Streams a long value's stored bytes in chunks, without holding it whole (OLE: the bytes;
  // Memo: the stored text encoding). NULL calls sink never. Returns false for NULL.
  bool ReadLongValue(const Table& table, RowId row, const Column& column,
                     const std::function<void(std::span<const uint8_t>)>& sink) const;

  // Stored length in bytes of a long value without reading it; nullopt for NULL.
  std::optional<uint64_t> LongValueLength(const Table& table, RowId row,
                                          const Column& column) const;

 private:
  struct Impl;
  explicit Database(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace jet
