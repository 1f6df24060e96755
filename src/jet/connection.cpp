/*
 * Reads and writes the "key=value;" connection text of a Jet database, runs read-only SELECT
 * queries over an open connection, and walks their rows. ParseConnectionText splits the text with
 * quoting rules, takes the password first so that no error message repeats it, and checks the
 * provider and data source; BuildConnectionText writes the same form back with values quoted where
 * needed. Connection opens a Database from the parsed settings and counts a generation that rises
 * each time an open database is closed. Query parses its SQL, runs it against the connection's
 * database and keeps the matching row ids and a position; every field read first checks that the
 * connection is still at the generation the query ran in, since the table and rows belong to that
 * database.
 */
#include "jet/connection.h"

#include <algorithm>
#include <utility>

#include "jet/error.h"
#include "jet/sql.h"

namespace jet {
namespace {

// Keys are matched ignoring ASCII case, so "data source=" counts as Data Source.
constexpr std::string_view kProviderKey = "Provider";
constexpr std::string_view kDataSourceKey = "Data Source";
constexpr std::string_view kPasswordKey = "Jet OLEDB:Database Password";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Only A to Z are folded; any other byte, including those of UTF-8 text, must match exactly, and
// strings of different lengths never match.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// Every fault in the connection text is reported as kInvalidArgument.
[[noreturn]] void ThrowBadText(const std::string& message) {
  throw Error(ErrorCode::kInvalidArgument, message);
}

struct Entry {
  std::string key;  // trimmed, as written
  std::string value;
  // Set on every entry that follows a password entry; the password entry itself keeps false.
  bool after_password = false;  // may be the tail of a password that held an unquoted ';'
};

// Splits "key=value;..." honouring quoted values. Nothing of a value reaches a message here.
std::vector<Entry> SplitEntries(std::string_view text) {
  std::vector<Entry> entries;
  bool seen_password = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of(";=", pos);
    // No '=' before the next ';' (or none at all): the segment is a stray piece. Blank segments,
    // as in ";;" or a trailing ';', are skipped; any other text is an error.
    if (end == std::string_view::npos || text[end] == ';') {
      std::size_t stop = end == std::string_view::npos ? text.size() : end;
      if (!Trim(text.substr(pos, stop - pos)).empty()) {
        // Not echoed: after a password it may well be a piece of it.
        ThrowBadText("an entry of the connection text has no '=' (quote a value that holds ';')");
      }
      // This may step one past the end of text, which just ends the loop.
      pos = stop + 1;
      continue;
    }
    Entry entry;
    entry.key = std::string(Trim(text.substr(pos, end - pos)));
    entry.after_password = seen_password;
    if (entry.key.empty()) ThrowBadText("an entry of the connection text has no key before '='");
    const bool known_key = EqualsIgnoringAsciiCase(entry.key, kProviderKey) ||
                           EqualsIgnoringAsciiCase(entry.key, kDataSourceKey) ||
                           EqualsIgnoringAsciiCase(entry.key, kPasswordKey);
    // Only the three known key names are ever echoed; any other key text may be a piece of a
    // password.
    const std::string key_shown = known_key ? "'" + entry.key + "'" : "an entry";
    pos = end + 1;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    // A quoted value may use either quote character, and blanks before it are skipped. A doubled
    // quote inside stands for one: "a""b" gives a"b.
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
      const char quote = text[pos++];
      for (;;) {
        if (pos >= text.size()) {
          ThrowBadText("unterminated quote in the value of " + key_shown +
                       " in the connection text");
        }
        char c = text[pos++];
        if (c == quote) {
          if (pos < text.size() && text[pos] == quote) {
            entry.value += quote;
            ++pos;
            continue;
          }
          break;
        }
        entry.value += c;
      }
      while (pos < text.size() && IsBlank(text[pos])) ++pos;
      // After the closing quote only blanks may follow before the ';' or the end; "x"y is an
      // error.
      if (pos < text.size() && text[pos] != ';') {
        ThrowBadText("unexpected text after the quoted value of " + key_shown +
                     " in the connection text");
      }
      // Steps over the ';', or one past the end, which ends the loop.
      ++pos;
    } else {
      // An unquoted value runs to the next ';' and is trimmed, so it may hold '=': "Data
      // Source=a=b" gives a=b. npos from find is clamped to the text's size.
      std::size_t stop = std::min(text.find(';', pos), text.size());
      entry.value = std::string(Trim(text.substr(pos, stop - pos)));
      pos = stop + 1;
    }
    // Set after after_password was filled in, so only the entries after this one are marked.
    if (EqualsIgnoringAsciiCase(entry.key, kPasswordKey)) seen_password = true;
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool NeedsQuotes(std::string_view value) {
  // An empty value is written bare, so an empty password appears as "Jet OLEDB:Database
  // Password=;" and parses back to empty.
  if (value.empty()) return false;
  // Leading or trailing blanks would be trimmed from a bare value, so they force quotes.
  if (IsBlank(value.front()) || IsBlank(value.back())) return true;
  return value.find_first_of(";\"'=") != std::string_view::npos;
}

// Always double quotes, with each '"' doubled: a;"b becomes "a;""b", which SplitEntries reads back
// as a;"b.
std::string QuoteValue(std::string_view value) {
  if (!NeedsQuotes(value)) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

ConnectionSettings ParseConnectionText(std::string_view text) {
  std::vector<Entry> entries = SplitEntries(text);
  ConnectionSettings settings;
  for (Entry& e : entries) {
    // A first pass takes the password, the last one written when it is repeated, so every check
    // below can keep it out of messages.
    if (EqualsIgnoringAsciiCase(e.key, kPasswordKey)) settings.password = std::move(e.value);
  }
  // A key or provider is repeated in a message only when it cannot be part of the password.
  auto may_show = [&](const Entry& e, const std::string& s) {
    // Hidden when the entry follows a password entry or when the password occurs inside the text;
    // an empty password hides nothing by itself.
    return !e.after_password &&
           (settings.password.empty() || s.find(settings.password) == std::string::npos);
  };
  for (Entry& e : entries) {
    if (EqualsIgnoringAsciiCase(e.key, kProviderKey)) {
      // Any spelling of kJetProvider that differs only in ASCII case is accepted.
      if (!EqualsIgnoringAsciiCase(e.value, kJetProvider)) {
        ThrowBadText("unsupported provider " +
                     (may_show(e, e.value) ? "'" + e.value + "'" : std::string("(not shown)")) +
                     ": only " + kJetProvider + " is supported");
      }
    } else if (EqualsIgnoringAsciiCase(e.key, kDataSourceKey)) {
      // When Data Source is repeated, the last one wins.
      settings.data_source = std::move(e.value);
    } else if (!EqualsIgnoringAsciiCase(e.key, kPasswordKey)) {
      ThrowBadText("unknown key " +
                   (may_show(e, e.key) ? "'" + e.key + "'"
                                       : std::string("(not shown: it may be part of the password; "
                                                     "quote a password that holds ';')")) +
                   " in the connection text; known keys: Provider, Data Source, " +
                   std::string(kPasswordKey));
    }
  }
  settings.provider = kJetProvider;  // the one provider there is, in its usual spelling
  // A missing Data Source and an empty one are both errors, raised after the keys were checked.
  if (settings.data_source.empty()) ThrowBadText("the connection text names no Data Source");
  return settings;
}

std::string BuildConnectionText(std::string_view data_source, std::string_view password) {
  // Key names are written in their fixed spelling, and the text ends with ';', which SplitEntries
  // skips as a blank segment.
  return std::string("Provider=") + kJetProvider + ";Data Source=" + QuoteValue(data_source) +
         ";Jet OLEDB:Database Password=" + QuoteValue(password) + ";";
}

Connection::Connection() = default;
Connection::~Connection() = default;

void Connection::SetConnectionText(std::string text) { text_ = std::move(text); }

void Connection::Open() {
  // Closing first means a text that fails to parse, or a database that fails to open, leaves the
  // connection closed.
  Close();
  ConnectionSettings settings = ParseConnectionText(text_);
  db_ = Database::Open(settings.data_source, settings.password);
}

void Connection::Close() {
  // The generation rises only when an open database goes, so a result from before no longer
  // matches after a close or reopen.
  if (db_ != nullptr) ++generation_;
  db_.reset();
}

Database& Connection::database() {
  // Every use of the database without an open connection is an error, not a null.
  if (db_ == nullptr) throw Error(ErrorCode::kInvalidArgument, "the connection is not open");
  return *db_;
}

// db and table are borrowed from the connection's database and may be used only while generation
// still matches the connection's.
struct Query::Result {
  const Database* db = nullptr;
  uint64_t generation = 0;  // of the connection when the query ran
  const Table* table = nullptr;
  std::vector<RowId> rows;
  std::size_t position = 0;
};

Query::Query(Connection& connection) : connection_(connection) {}
Query::~Query() = default;

void Query::Close() { result_.reset(); }

bool Query::active() const { return result_ != nullptr; }

void Query::SetSql(std::string sql) {
  Close();
  // Parameters are cleared with the SQL, so SetParameters must come after SetSql.
  sql_ = std::move(sql);
  params_.clear();
}

void Query::SetParameters(std::vector<Param> params) { params_ = std::move(params); }

void Query::Open() {
  // A parse or run that throws leaves the query closed, since the result is assigned only once
  // complete.
  Close();
  SelectStatement statement = ParseSelect(sql_);
  const Database& db = connection_.database();
  SelectResult selected = RunSelect(db, statement, params_);
  auto result = std::make_unique<Result>();
  result->db = &db;
  // Captured here so later field reads can tell the database has since been closed or reopened.
  result->generation = connection_.generation();
  result->table = selected.table;
  result->rows = std::move(selected.rows);
  result_ = std::move(result);
}

void Query::Execute() {
  // Every statement run this way fails: the catalogue can only be read.
  throw Error(ErrorCode::kReadOnly, "the catalogue is read-only: statements cannot change it");
}

std::size_t Query::RecordCount() const { return result_ ? result_->rows.size() : 0; }

void Query::First() {
  if (result_) result_->position = 0;
}

void Query::Next() {
  // Stops at rows.size(), the end position at which Eof is true.
  if (result_ && result_->position < result_->rows.size()) ++result_->position;
}

// A query that is not open counts as at its end.
bool Query::Eof() const { return !result_ || result_->position >= result_->rows.size(); }

const Column& Query::ResolveField(std::string_view name) const {
  // Checked in order: the query is open, the connection is still at its generation, then the
  // column exists.
  if (!result_) throw Error(ErrorCode::kSql, "the query is not open: no current row");
  // The result's table and rows belong to the database the query ran on; once the connection
  // closed or reopened they point nowhere.
  if (!connection_.connected() || connection_.generation() != result_->generation) {
    throw Error(ErrorCode::kSql, "the connection was closed after the query was opened");
  }
  const Column* column = result_->table->FindColumn(name);
  if (column == nullptr) {
    throw Error(ErrorCode::kUnknownField, "no field '" + std::string(name) + "' in the result");
  }
  return *column;
}

RowId Query::CurrentRow() const {
  if (!result_) throw Error(ErrorCode::kSql, "the query is not open: no current row");
  // Position equal to the row count is the end, where no row can be read.
  if (result_->position >= result_->rows.size()) {
    throw Error(ErrorCode::kSql, "no current row: the query is at its end");
  }
  return result_->rows[result_->position];
}

Value Query::FieldValue(std::string_view name) const {
  // Resolving the field first makes a closed connection fail before any row is touched.
  const Column& column = ResolveField(name);
  return result_->db->ReadValue(*result_->table, CurrentRow(), column);
}

std::string Query::FieldAsText(std::string_view name) const {
  const Column& column = ResolveField(name);
  Value v = result_->db->ReadValue(*result_->table, CurrentRow(), column);
  // A null Memo reads as empty text; other nulls go to ValueToText like any value.
  if (IsNull(v) && column.type == ColumnType::kMemo) return {};
  return ValueToText(v, column.name);
}

std::optional<uint64_t> Query::FieldLength(std::string_view name) const {
  const Column& column = ResolveField(name);
  const RowId row = CurrentRow();
  // A long value's length is taken from the database; otherwise the value is read: null gives no
  // length, bytes give their size, and any other type is an error.
  if (column.IsLongValue()) return result_->db->LongValueLength(*result_->table, row, column);
  Value v = result_->db->ReadValue(*result_->table, row, column);
  if (IsNull(v)) return std::nullopt;
  if (const auto* bytes = std::get_if<Bytes>(&v)) return bytes->size();
  throw Error(ErrorCode::kConversion,
              "field '" + column.name + "' is not a Binary, OLE or Memo field");
}

void Query::AppendBlob(std::string_view name,
                       const std::function<void(std::span<const uint8_t>)>& sink) const {
  const Column& column = ResolveField(name);
  const RowId row = CurrentRow();
  // A long value streams through sink in whatever pieces ReadLongValue hands over; a Binary field
  // goes in one call, and a null or empty one never calls sink.
  if (column.IsLongValue()) {
    result_->db->ReadLongValue(*result_->table, row, column, sink);
    return;
  }
  if (column.type != ColumnType::kBinary) {
    throw Error(ErrorCode::kConversion,
                "field '" + column.name + "' is not a Binary, OLE or Memo field");
  }
  Value v = result_->db->ReadValue(*result_->table, row, column);
  if (const auto* bytes = std::get_if<Bytes>(&v); bytes != nullptr && !bytes->empty()) {
    sink(*bytes);
  }
}

}  // namespace jet
