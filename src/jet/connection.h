// The connection and the query: the operations the catalogue code relies on, in the shape of an
// OLE DB connection and a client-side static cursor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "jet/database.h"
#include "jet/value.h"

namespace jet {

inline constexpr char kJetProvider[] = "Microsoft.Jet.OLEDB.4.0";

struct ConnectionSettings {
  std::string provider;
  std::string data_source;
  std::string password;
};

// Parses "Provider=...;Data Source=...;Jet OLEDB:Database Password=...;". Keys compare without
// regard to case; a value may be quoted with " or ' (the quote doubled inside) so that it can
// hold ";", "=" and quotes. Unknown keys and providers other than kJetProvider are refused with
// kInvalidArgument. The message never repeats the password.
ConnectionSettings ParseConnectionText(std::string_view text);
// The inverse: quotes a value only where it needs it.
std::string BuildConnectionText(std::string_view data_source, std::string_view password);

class Connection {
 public:
  Connection();
  ~Connection();
  void SetConnectionText(std::string text);
  const std::string& connection_text() const { return text_; }
  // Parses the text and opens the database. Throws Error (bad text, missing file, not a Jet 4
  // database, wrong password, damaged).
  void Open();
  void Close();  // no effect when closed
  bool connected() const { return db_ != nullptr; }
  Database& database();  // throws when closed
  // Changes each time an open database is closed, so a query can tell its rows are stale.
  uint64_t generation() const { return generation_; }

 private:
  std::string text_;
  std::unique_ptr<Database> db_;
  uint64_t generation_ = 0;
};

// A bound parameter value.
using Param = std::variant<std::monostate, int64_t, double, std::string>;

class Query {
 public:
  explicit Query(Connection& connection);
  ~Query();

  void Close();  // discards the result; no effect when closed
  bool active() const;

  // Replaces the statement (the previous one and its parameters are discarded).
  void SetSql(std::string sql);
  const std::string& sql() const { return sql_; }
  // Values bound in order to the statement's "?" markers.
  void SetParameters(std::vector<Param> params);

  // Runs the statement and keeps the positions of its rows, positioned on the first.
  // Throws kSql for a statement outside the supported subset or an unknown table or field.
  void Open();
  // The engine changes nothing through statements: always throws kReadOnly.
  void Execute();

  std::size_t RecordCount() const;
  void First();
  void Next();
  bool Eof() const;

  // The current row's field. Throws kUnknownField for a name the result lacks.
  Value FieldValue(std::string_view name) const;
  // As text: NULL Memo gives "", NULL of any other type throws kConversion.
  std::string FieldAsText(std::string_view name) const;
  // Appends a blob's bytes to out, whole and unchanged; NULL appends nothing.
  // Stored length in bytes of a Memo, OLE or Binary field without reading it; nullopt for NULL.
  std::optional<uint64_t> FieldLength(std::string_view name) const;
  void AppendBlob(std::string_view name,
                  const std::function<void(std::span<const uint8_t>)>& sink) const;

 private:
  struct Result;
  const Column& ResolveField(std::string_view name) const;
  RowId CurrentRow() const;

  Connection& connection_;
  std::string sql_;
  std::vector<Param> params_;
  std::unique_ptr<Result> result_;
};

}  // namespace jet
