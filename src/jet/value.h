// One field value as the engine hands it out.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace jet {

using Bytes = std::vector<uint8_t>;

struct DateTime {
  double ole_days = 0;            // days since 1899-12-30, the fraction is the time of day
  std::string ToIso8601() const;  // "2001-02-03T04:05:06"
  bool operator==(const DateTime&) const = default;
};

struct Currency {
  int64_t ten_thousandths = 0;
  std::string ToString() const;  // "-12.3400" style, exact
  double ToDouble() const { return static_cast<double>(ten_thousandths) / 10000.0; }
  bool operator==(const Currency&) const = default;
};

struct Decimal {  // Numeric columns: exact decimal text, e.g. "-123.4500"
  std::string text;
  bool operator==(const Decimal&) const = default;
};

// Null, Boolean, integers (Byte, Integer, Long), floating point (Single, Double), Currency,
// Date/Time, Numeric, text (Text, Memo, GUID as "{...}", UTF-8), binary (Binary, OLE).
using Value = std::variant<std::monostate, bool, int64_t, double, Currency, DateTime, Decimal,
                           std::string, Bytes>;

inline bool IsNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// The value as text, the way a caller reading "as text" sees it: numbers in decimal,
// booleans as "True"/"False" (Jet's spelling), dates as ISO 8601, binary as its raw bytes.
// Throws kConversion for NULL; callers decide where NULL means empty.
std::string ValueToText(const Value& v, const std::string& field_name);

}  // namespace jet
