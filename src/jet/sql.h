// The statements the engine answers: the one query shape the catalogue code sends,
//   select [top N] * from T [where F = V] [order by F [asc|desc]]
// and nothing else. Parsing is kept apart from running so that running can be measured and
// tested against a Database without a Connection.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/connection.h"
#include "jet/database.h"

namespace jet {

// The right side of "F = V".
struct SqlOperand {
  enum class Kind { kParameter, kText, kNumber };
  Kind kind = Kind::kParameter;
  // kText: the literal with its doubled quotes undone. kNumber: the numeral as written, with
  // its sign, e.g. "-3.50" (kept as text so that no precision is lost before comparing).
  std::string text;
  bool operator==(const SqlOperand&) const = default;
};

struct SqlCondition {
  std::string field;
  SqlOperand value;
  bool operator==(const SqlCondition&) const = default;
};

struct SqlOrder {
  std::string field;
  bool descending = false;
  bool operator==(const SqlOrder&) const = default;
};

struct SelectStatement {
  std::optional<uint64_t> top;
  std::string table;
  std::optional<SqlCondition> where;
  std::optional<SqlOrder> order_by;
  std::size_t parameter_count = 0;  // "?" markers, bound in order
  bool operator==(const SelectStatement&) const = default;
};

// Throws Error(kSql) naming what is not understood or not supported.
SelectStatement ParseSelect(std::string_view sql);

// Runs a parsed statement: the positions of the matching rows, in result order. Reads only the
// fields the condition and the order name. Throws kSql for an unknown table or field, a field
// that cannot be compared or sorted, or a parameter count that differs from the markers.
struct SelectResult {
  const Table* table = nullptr;
  std::vector<RowId> rows;
};
SelectResult RunSelect(const Database& db, const SelectStatement& statement,
                       std::span<const Param> params);

}  // namespace jet
