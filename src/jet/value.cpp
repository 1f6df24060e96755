/*
 * Turns each alternative of Value into text. ValueToText dispatches on the variant; DateTime and
 * Currency format themselves, and CivilFromDays turns a day count into year, month and day for
 * ToIso8601.
 */
#include "jet/value.h"

#include <cmath>
#include <cstdio>

#include "jet/error.h"

namespace jet {
namespace {

// Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  // Counts years from March so the leap day is the last day of a year; the era is a 400-year
  // cycle, floored for negative day counts.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the following calendar year in this March-based count.
  if (m <= 2) ++y;
}

}  // namespace

std::string DateTime::ToIso8601() const {
  // NaN, infinities and magnitudes beyond three million days give the text rather than a date.
  if (!std::isfinite(ole_days) || std::fabs(ole_days) > 3.0e6) return "invalid date";
  // OLE dates before 1899-12-30 count the day backwards but the time forwards.
  double day = std::trunc(ole_days);
  // The time is the absolute fraction, e.g. -1.25 gives day -1 and 0.25, so 06:00:00 on the day
  // before the base date.
  double frac = std::fabs(ole_days - day);
  auto seconds = static_cast<int64_t>(std::llround(frac * 86400.0));
  auto days = static_cast<int64_t>(day);
  // A fraction that rounds to a full 86400 seconds carries one day away from zero and leaves
  // 00:00:00.
  if (seconds >= 86400) {
    seconds -= 86400;
    days += ole_days < 0 ? -1 : 1;
  }
  int64_t y;
  unsigned m, d;
  CivilFromDays(days - 25569, y, m, d);  // 25569 days from 1899-12-30 to 1970-01-01
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", static_cast<long long>(y),
                m, d, static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return buf;
}

std::string Currency::ToString() const {
  // Negating in unsigned arithmetic gives the magnitude even for INT64_MIN; e.g. -123400 prints as
  // "-12.3400".
  uint64_t magnitude = ten_thousandths < 0 ? 0 - static_cast<uint64_t>(ten_thousandths)
                                           : static_cast<uint64_t>(ten_thousandths);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%llu.%04llu", ten_thousandths < 0 ? "-" : "",
                static_cast<unsigned long long>(magnitude / 10000),
                static_cast<unsigned long long>(magnitude % 10000));
  return buf;
}

std::string ValueToText(const Value& v, const std::string& field_name) {
  struct Visitor {
    const std::string& name;
    std::string operator()(std::monostate) const {
      // NULL has no text form here; the field name goes into the message.
      throw Error(ErrorCode::kConversion,
                  "field '" + name + "' is NULL and cannot be read as text");
    }
    std::string operator()(bool b) const { return b ? "True" : "False"; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const {
      char buf[32];
      // Fifteen significant digits, in fixed or exponent form as %g chooses, e.g. 0.1 prints as
      // "0.1".
      std::snprintf(buf, sizeof buf, "%.15g", d);
      return buf;
    }
    std::string operator()(const Currency& c) const { return c.ToString(); }
    std::string operator()(const DateTime& t) const { return t.ToIso8601(); }
    std::string operator()(const Decimal& n) const { return n.text; }
    std::string operator()(const std::string& s) const { return s; }
    // The bytes are copied into the string unchanged, whether or not they are UTF-8.
    std::string operator()(const Bytes& b) const { return {b.begin(), b.end()}; }
  };
  return std::visit(Visitor{field_name}, v);
}

}  // namespace jet
