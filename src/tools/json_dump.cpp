/*
 * Streams every table of a jet::Database as one JSON document of the form {"tables": {name:
 * [rows]}} through an Output that records the first write error instead of throwing. DumpDatabase
 * emits the document piece by piece, and the caller must call Finish afterwards to flush and raise
 * any failure. Each value is dispatched by its variant alternative, binary data becomes lowercase
 * hex inside {"hex": ...} objects, and OLE columns are streamed chunk by chunk.
 */
#include "tools/json_dump.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <variant>

namespace gamebox {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The buffer holds hex for 4096 bytes, and checking after each two-character pair works because
// 8192 is even, so used lands exactly on the limit. The final write may be empty, which Write
// ignores.
void WriteHex(Output& out, std::span<const uint8_t> bytes) {
  char buffer[8192];
  std::size_t used = 0;
  for (uint8_t b : bytes) {
    buffer[used++] = kHexDigits[b >> 4];
    buffer[used++] = kHexDigits[b & 0x0F];
    if (used == sizeof buffer) {
      out.Write({buffer, used});
      used = 0;
    }
  }
  out.Write({buffer, used});
}

// Numeric's exact text is written as the number it is, but only when it has the form JSON
// allows: a damaged file must not be able to inject anything into the document.
bool IsJsonNumber(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - start;
  };
  if (i < s.size() && s[i] == '-') ++i;
  std::size_t int_start = i;
  std::size_t n = digits();
  // A leading zero is only allowed alone: "0" and "-0.5" pass, but "012" fails. A bare "-" fails
  // because it has no digits.
  if (n == 0 || (n > 1 && s[int_start] == '0')) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  // Anything left over, such as "1x" or "1.5 ", rejects the whole text, so it is written as a
  // quoted string instead.
  return i == s.size();
}

void WriteValue(Output& out, const jet::Value& value) {
  struct Visitor {
    Output& out;
    void operator()(std::monostate) const { out.Write("null"); }
    void operator()(bool b) const { out.Write(b ? "true" : "false"); }
    void operator()(int64_t i) const { out.Write(std::to_string(i)); }
    void operator()(double d) const {
      // JSON has no NaN or infinity; null says "no number" without breaking the document.
      out.Write(std::isfinite(d) ? nlohmann::json(d).dump() : "null");
    }
    void operator()(const jet::Currency& c) const { out.Write(c.ToString()); }
    void operator()(const jet::DateTime& t) const { out.Write(JsonString(t.ToIso8601())); }
    void operator()(const jet::Decimal& n) const {
      out.Write(IsJsonNumber(n.text) ? n.text : JsonString(n.text));
    }
    void operator()(const std::string& s) const { out.Write(JsonString(s)); }
    void operator()(const jet::Bytes& b) const {
      out.Write("{\"hex\": \"");
      WriteHex(out, b);
      out.Write("\"}");
    }
  };
  std::visit(Visitor{out}, value);
}

void WriteField(Output& out, const jet::Database& db, const jet::Table& table, jet::RowId row,
                const jet::Column& column) {
  if (column.type != jet::ColumnType::kOle) {
    WriteValue(out, db.ReadValue(table, row, column));
    return;
  }
  // Movies are streamed: the opening is written only once the value turns out not to be NULL.
  bool opened = false;
  // The callback runs once per chunk, and a false result means the field is NULL.
  bool present = db.ReadLongValue(table, row, column, [&](std::span<const uint8_t> chunk) {
    if (!opened) {
      out.Write("{\"hex\": \"");
      opened = true;
    }
    WriteHex(out, chunk);
  });
  if (!present) {
    out.Write("null");
  } else if (!opened) {
    // If the value is present but no chunk arrived, it is an empty value and still gets a complete
    // hex object.
    out.Write("{\"hex\": \"\"}");
  } else {
    out.Write("\"}");
  }
}

}  // namespace

void Output::Write(std::string_view text) {
  // Once a write has failed, later writes are skipped so that error_ keeps the errno of the first
  // failure.
  if (failed_ || text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    failed_ = true;
    error_ = errno;
  }
}

void Output::Finish() {
  // fwrite may only fill the stdio buffer, so some write errors surface only when it is flushed.
  if (!failed_ && std::fflush(file_) != 0) {
    failed_ = true;
    error_ = errno;
  }
  if (failed_) {
    // errno may not be set by a failed write, so a zero code falls back to a generic message.
    throw std::runtime_error(std::string("cannot write output: ") +
                             (error_ != 0 ? std::strerror(error_) : "write failed"));
  }
}

std::string JsonString(std::string_view text) {
  // The dump is compact, keeps non-ASCII characters unescaped, and replaces invalid UTF-8 with
  // U+FFFD instead of throwing.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void DumpDatabase(const jet::Database& db, Output& out) {
  out.Write("{\"tables\": {");
  bool first_table = true;
  for (const std::string& name : db.TableNames()) {
    const jet::Table& table = db.GetTable(name);
    out.Write(first_table ? "\n" : ",\n");
    first_table = false;
    out.Write(JsonString(table.name));
    out.Write(": [");
    bool first_row = true;
    for (jet::RowId row : db.ListRows(table)) {
      out.Write(first_row ? "\n  {" : ",\n  {");
      first_row = false;
      bool first_column = true;
      for (const jet::Column& column : table.columns) {
        if (!first_column) out.Write(", ");
        first_column = false;
        out.Write(JsonString(column.name));
        out.Write(": ");
        WriteField(out, db, table, row, column);
      }
      out.Write("}");
    }
    // An empty table becomes "[]", while a non-empty one gets its closing bracket on a new line.
    out.Write(first_row ? "]" : "\n]");
  }
  // With no tables at all, the output is {"tables": {}} followed by a newline.
  out.Write(first_table ? "}}\n" : "\n}}\n");
}

}  // namespace gamebox
