/*
 * Parses one restricted SELECT and runs it against a Database. A Lexer splits the text into words,
 * bracket names, quoted strings, numbers and one-character symbols. The Parser walks these tokens
 * once, left to right, building a SelectStatement and counting '?' markers. RunSelect checks the
 * bound parameters, lists the table's rows, filters them with a Comparand built from the WHERE
 * operand, sorts them stably on the ORDER BY field and cuts the list to TOP. Numbers are compared
 * as exact decimal digit strings, not as doubles.
 */
#include "jet/sql.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <utility>

#include "jet/error.h"

namespace jet {
namespace {

[[noreturn]] void ThrowSql(const std::string& message) { throw Error(ErrorCode::kSql, message); }

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Bytes of multi-byte UTF-8 sequences count as name characters, so names in any script work.
bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

// Words that cannot be bare names here: putting them in [brackets] makes them names.
constexpr std::string_view kReserved[] = {"select", "top",     "from",     "where", "order", "by",
                                          "asc",    "desc",    "and",      "or",    "not",   "null",
                                          "group",  "having",  "union",    "join",  "is",    "like",
                                          "in",     "between", "distinct", "all",   "as",    "on"};

// The match ignores ASCII case, so "Select" and "SELECT" are both reserved.
bool IsReserved(std::string_view word) {
  return std::any_of(std::begin(kReserved), std::end(kReserved),
                     [&](std::string_view r) { return EqualsIgnoringAsciiCase(word, r); });
}

struct Token {
  enum class Kind { kWord, kBracketName, kString, kNumber, kSymbol, kEnd };
  // kEnd is the default, so a Token that Next leaves unset marks the end of the input.
  Kind kind = Kind::kEnd;
  std::string text;
};

// Quotes a piece of the statement for a message, cut short without splitting a character.
std::string Describe(const Token& t) {
  if (t.kind == Token::Kind::kEnd) return "the end of the statement";
  constexpr std::size_t kMax = 40;
  std::string shown = t.text;
  if (t.kind == Token::Kind::kBracketName) shown = "[" + shown + "]";
  if (shown.size() > kMax) {
    // The loop steps back over UTF-8 continuation bytes (10xxxxxx), so the cut lands on a
    // character's first byte. Example: a 2-byte character at bytes 39..40 is cut at 39 and left
    // out whole.
    std::size_t cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown = shown.substr(0, cut) + "...";
  }
  return "'" + shown + "'";
}

class Lexer {
 public:
  explicit Lexer(std::string_view sql) : sql_(sql) {}

  // Skips blanks, then chooses the token kind from its first character. Each branch leaves pos_
  // just past the token it read.
  Token Next() {
    while (pos_ < sql_.size() && IsBlank(sql_[pos_])) ++pos_;
    Token t;
    // Once the text is used up, every further call returns the default kEnd token.
    if (pos_ >= sql_.size()) return t;
    const char c = sql_[pos_];
    if (IsNameStart(c)) {
      std::size_t start = pos_;
      while (pos_ < sql_.size() && IsNameChar(sql_[pos_])) ++pos_;
      t.kind = Token::Kind::kWord;
      t.text = std::string(sql_.substr(start, pos_ - start));
    } else if (c == '[') {
      // Brackets neither nest nor escape: the name runs to the first ']', so it may hold blanks or
      // keywords.
      std::size_t close = sql_.find(']', pos_ + 1);
      if (close == std::string_view::npos) ThrowSql("unterminated [name] in the statement");
      t.kind = Token::Kind::kBracketName;
      t.text = std::string(sql_.substr(pos_ + 1, close - pos_ - 1));
      if (t.text.empty()) ThrowSql("empty [] name in the statement");
      pos_ = close + 1;
    } else if (c == '\'' || c == '"') {
      t.kind = Token::Kind::kString;
      t.text = QuotedText(c);
    } else if (IsDigit(c) || (c == '.' && pos_ + 1 < sql_.size() && IsDigit(sql_[pos_ + 1]))) {
      // A number starts with a digit, or with '.' followed by a digit. So '.5' is a number, and a
      // lone '.' is a symbol.
      std::size_t start = pos_;
      while (pos_ < sql_.size() && IsDigit(sql_[pos_])) ++pos_;
      if (pos_ < sql_.size() && sql_[pos_] == '.') {
        ++pos_;
        while (pos_ < sql_.size() && IsDigit(sql_[pos_])) ++pos_;
      }
      // A letter, digit or second '.' touching the number rejects it, so '1e5', '12abc' and
      // '1.2.3' all fail. '5.' is accepted.
      if (pos_ < sql_.size() && (IsNameChar(sql_[pos_]) || sql_[pos_] == '.')) {
        while (pos_ < sql_.size() && (IsNameChar(sql_[pos_]) || sql_[pos_] == '.')) ++pos_;
        ThrowSql("malformed number '" + std::string(sql_.substr(start, pos_ - start)) +
                 "': only whole and decimal numbers such as 42 or 3.5 are supported");
      }
      t.kind = Token::Kind::kNumber;
      t.text = std::string(sql_.substr(start, pos_ - start));
    } else if (static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F) {
      // Any other printable ASCII character becomes a one-character symbol. Bytes at or above 0x80
      // never reach this branch, because they start names.
      t.kind = Token::Kind::kSymbol;
      t.text = std::string(1, c);
      ++pos_;
    } else {
      // Only control characters and DEL remain here, since blanks were skipped above.
      ThrowSql("unexpected control character (code " +
               std::to_string(static_cast<unsigned char>(c)) + ") at offset " +
               std::to_string(pos_) + " of the statement");
    }
    return t;
  }

 private:
  // A literal in quote q; the quote doubled stands for itself.
  std::string QuotedText(char q) {
    std::string out;
    // Skips the opening quote. The other quote character is ordinary text inside, so 'say "hi"'
    // keeps its double quotes.
    ++pos_;
    for (;;) {
      if (pos_ >= sql_.size()) ThrowSql("unterminated quoted text in the statement");
      char c = sql_[pos_++];
      if (c == q) {
        // A doubled quote becomes one quote character and scanning goes on. Example: 'it''s'
        // yields it's. A single quote ends the literal.
        if (pos_ < sql_.size() && sql_[pos_] == q) {
          out += q;
          ++pos_;
          continue;
        }
        return out;
      }
      out += c;
    }
  }

  std::string_view sql_;
  std::size_t pos_ = 0;
};

class Parser {
 public:
  // The first token is read at once, so tok_ always holds the token under inspection.
  explicit Parser(std::string_view sql) : lexer_(sql) { Advance(); }

  // Clauses must come in the fixed order SELECT, TOP, *, FROM, WHERE, ORDER BY. Each check looks
  // at tok_ and calls Advance only after accepting it.
  SelectStatement Parse() {
    SelectStatement st;
    if (!IsKeyword("select")) {
      ThrowSql("unsupported statement: expected SELECT, got " + Describe(tok_) +
               " (the engine only reads: select [top N] * from T [where F = V] [order by F])");
    }
    Advance();
    if (IsKeyword("top")) {
      Advance();
      st.top = TopCount();
    }
    if (!IsSymbol('*')) {
      ThrowSql("only 'select *' is supported, not " + Describe(tok_) + " after SELECT");
    }
    Advance();
    if (!IsKeyword("from")) ThrowSql("expected FROM after 'select *', got " + Describe(tok_));
    Advance();
    st.table = Name("a table name after FROM");
    // INNER, LEFT, RIGHT and CROSS are not reserved, so they are caught here, right after the
    // table name, rather than by Name.
    if (IsSymbol(',') || IsKeyword("join") || IsKeyword("inner") || IsKeyword("left") ||
        IsKeyword("right") || IsKeyword("cross")) {
      ThrowSql("only one table is supported: joins and table lists are not");
    }
    if (IsKeyword("where")) {
      Advance();
      SqlCondition cond;
      cond.field = Name("a field name after WHERE");
      if (!IsSymbol('=')) {
        ThrowSql("only 'field = value' is supported in WHERE, not " + Describe(tok_));
      }
      Advance();
      // Operand consumes the value token and, for a '?', raises parameter_count. RunSelect later
      // requires exactly that many bound values.
      cond.value = Operand(st.parameter_count);
      if (IsKeyword("and") || IsKeyword("or")) {
        ThrowSql("only one condition is supported in WHERE, not " + Describe(tok_));
      }
      st.where = std::move(cond);
    }
    if (IsKeyword("order")) {
      Advance();
      if (!IsKeyword("by")) ThrowSql("expected BY after ORDER, got " + Describe(tok_));
      Advance();
      SqlOrder order;
      order.field = Name("a field name after ORDER BY");
      if (IsKeyword("asc")) {
        Advance();
      } else if (IsKeyword("desc")) {
        order.descending = true;
        Advance();
      }
      if (IsSymbol(',')) ThrowSql("only one ORDER BY field is supported");
      st.order_by = std::move(order);
    }
    // One trailing ';' is accepted; any token after it is still an error.
    if (IsSymbol(';')) Advance();
    if (tok_.kind != Token::Kind::kEnd) {
      if (IsKeyword("group") || IsKeyword("having") || IsKeyword("union")) {
        ThrowSql(Describe(tok_) + " is not supported: only WHERE and ORDER BY are");
      }
      ThrowSql("unexpected " + Describe(tok_) +
               " (the engine only reads: select [top N] * from T [where F = V] [order by F])");
    }
    return st;
  }

 private:
  void Advance() { tok_ = lexer_.Next(); }
  bool IsKeyword(std::string_view word) const {
    return tok_.kind == Token::Kind::kWord && EqualsIgnoringAsciiCase(tok_.text, word);
  }
  bool IsSymbol(char c) const {
    return tok_.kind == Token::Kind::kSymbol && tok_.text.size() == 1 && tok_.text[0] == c;
  }

  // Accepts a bracket name, or a word that is not reserved. The text is moved out of tok_ before
  // Advance overwrites it.
  std::string Name(const char* what) {
    if (tok_.kind == Token::Kind::kBracketName ||
        (tok_.kind == Token::Kind::kWord && !IsReserved(tok_.text))) {
      std::string name = std::move(tok_.text);
      Advance();
      return name;
    }
    // The hint is shown only when a word was found, that is, a reserved word in a name position
    // such as FROM Order. Writing [Order] avoids the error.
    std::string hint =
        tok_.kind == Token::Kind::kWord ? " (put a name that is a keyword in [brackets])" : "";
    ThrowSql(std::string("expected ") + what + ", got " + Describe(tok_) + hint);
  }

  uint64_t TopCount() {
    // The '-' is consumed only so it can be reported. A negative TOP is always rejected, and so is
    // one with a '.', such as 2.5.
    bool negative = IsSymbol('-');
    if (negative) Advance();
    if (tok_.kind != Token::Kind::kNumber || negative || tok_.text.find('.') != std::string::npos) {
      ThrowSql("TOP needs a whole number of rows that is not negative, got " +
               std::string(negative ? "'-'" : Describe(tok_)));
    }
    uint64_t n = 0;
    const char* end = tok_.text.data() + tok_.text.size();
    auto [ptr, ec] = std::from_chars(tok_.text.data(), end, n);
    // from_chars reports result_out_of_range for values above UINT64_MAX, and these are reported
    // as too large.
    if (ec != std::errc() || ptr != end) ThrowSql("TOP " + tok_.text + " is too large");
    Advance();
    return n;
  }

  // Accepts '?', a quoted string, or a number token with an optional sign. A '+' is dropped, and
  // '- 5' becomes -5 because the lexer skips the blank. The final Advance consumes the value token
  // in every accepted case.
  SqlOperand Operand(std::size_t& parameter_count) {
    SqlOperand v;
    if (IsSymbol('?')) {
      v.kind = SqlOperand::Kind::kParameter;
      ++parameter_count;
    } else if (tok_.kind == Token::Kind::kString) {
      v.kind = SqlOperand::Kind::kText;
      v.text = std::move(tok_.text);
    } else if (IsSymbol('-') || IsSymbol('+') || tok_.kind == Token::Kind::kNumber) {
      std::string sign;
      if (tok_.kind == Token::Kind::kSymbol) {
        sign = tok_.text == "-" ? "-" : "";
        Advance();
        if (tok_.kind != Token::Kind::kNumber) {
          ThrowSql("expected a number after the sign, got " + Describe(tok_));
        }
      }
      v.kind = SqlOperand::Kind::kNumber;
      v.text = sign + tok_.text;
    } else if (IsKeyword("null")) {
      ThrowSql("'= NULL' is not supported: NULL equals nothing, and IS NULL is not supported");
    } else {
      ThrowSql("expected a value after '=' ('?', a quoted text or a number), got " +
               Describe(tok_));
    }
    Advance();
    return v;
  }

  Lexer lexer_;
  Token tok_;
};

// An exact decimal number: comparing digits avoids the rounding a conversion to double would
// bring to Currency and Numeric values.
struct Number {
  bool negative = false;
  std::string whole;     // no leading zeros
  std::string fraction;  // no trailing zeros
  // Member-wise equality is equality of value, because ParseNumber trims both parts and stores
  // zero without a sign.
  bool operator==(const Number&) const = default;
};

// Strict: optional sign, digits, optional '.' and digits; no blanks, no exponent.
std::optional<Number> ParseNumber(std::string_view s) {
  // Example: "-007.50" gives negative, whole "7" and fraction "5". ".5" and "5." parse; "." and ""
  // fail; "-0.0" becomes unsigned zero.
  Number n;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) n.negative = s[i++] == '-';
  std::size_t start = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  n.whole = std::string(s.substr(start, i - start));
  if (i < s.size() && s[i] == '.') {
    start = ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    n.fraction = std::string(s.substr(start, i - start));
  }
  if (i != s.size() || (n.whole.empty() && n.fraction.empty())) return std::nullopt;
  // find_first_not_of returns npos for an all-zero string; clamping it to size erases every digit.
  n.whole.erase(0, std::min(n.whole.find_first_not_of('0'), n.whole.size()));
  // For an all-zero or empty fraction, npos + 1 wraps to 0, so the whole fraction is erased.
  n.fraction.erase(n.fraction.find_last_not_of('0') + 1);
  if (n.whole.empty() && n.fraction.empty()) n.negative = false;
  return n;
}

// The shortest text that reads back as the same value, so 0.1 stays 0.1.
template <typename Float>
std::optional<Number> NumberFromFloat(Float f) {
  if (!std::isfinite(f)) return std::nullopt;
  // to_chars with a format and no precision writes the shortest text that round-trips. Any finite
  // double in fixed notation, from about 1e308 down to subnormals, fits in 400 characters.
  char buf[400];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
  if (ec != std::errc()) return std::nullopt;
  return ParseNumber(std::string_view(buf, static_cast<std::size_t>(ptr - buf)));
}

int CompareNumbers(const Number& a, const Number& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int magnitude = 0;
  if (a.whole.size() != b.whole.size()) {
    magnitude = a.whole.size() < b.whole.size() ? -1 : 1;
  } else if (int c = a.whole.compare(b.whole); c != 0) {
    magnitude = c < 0 ? -1 : 1;
  } else if (int f = a.fraction.compare(b.fraction); f != 0) {
    magnitude = f < 0 ? -1 : 1;
  }
  return a.negative ? -magnitude : magnitude;
}

// A field's value as a number, for the field types that are numbers.
std::optional<Number> NumberOf(const Value& v, ColumnType type) {
  if (const auto* b = std::get_if<bool>(&v)) return ParseNumber(*b ? "-1" : "0");  // Jet's True
  if (const auto* i = std::get_if<int64_t>(&v)) return ParseNumber(std::to_string(*i));
  if (const auto* d = std::get_if<double>(&v)) {
    // A Single widened to double would show digits the stored value never had.
    if (type == ColumnType::kSingle) return NumberFromFloat(static_cast<float>(*d));
    return NumberFromFloat(*d);
  }
  // Currency and Decimal are parsed from their text, so no binary rounding enters. A text
  // ParseNumber rejects yields no number.
  if (const auto* c = std::get_if<Currency>(&v)) return ParseNumber(c->ToString());
  if (const auto* n = std::get_if<Decimal>(&v)) return ParseNumber(n->text);
  // A date compares as its OLE day count, so = 36525.5 matches that exact instant.
  if (const auto* t = std::get_if<DateTime>(&v)) return NumberFromFloat(t->ole_days);
  return std::nullopt;
}

// The value a row is compared with. Text and number are both kept where both make sense:
// text fields compare as text, number fields as numbers.
struct Comparand {
  bool matches_nothing = false;  // NULL, or a number that has no value (NaN)
  // Set only for a quoted literal or a text parameter.
  std::optional<std::string> text;
  // Set whenever the operand, or its text, parses as a number.
  std::optional<Number> number;
};

// next_param chooses the bound value a '?' takes. RunSelect has already made params.size() equal
// to the marker count, so the index is in range.
Comparand MakeComparand(const SqlOperand& operand, std::span<const Param> params,
                        std::size_t& next_param) {
  Comparand c;
  switch (operand.kind) {
    case SqlOperand::Kind::kText:
      c.text = operand.text;
      // A quoted operand also keeps a number reading, so WHERE Amount = '12.50' still matches 12.5
      // in a number field.
      c.number = ParseNumber(operand.text);
      break;
    case SqlOperand::Kind::kNumber:
      c.number = ParseNumber(operand.text);
      break;
    case SqlOperand::Kind::kParameter: {
      const Param& p = params[next_param++];
      // An empty (monostate) parameter stands for NULL and matches no row.
      if (std::holds_alternative<std::monostate>(p)) {
        c.matches_nothing = true;
      } else if (const auto* i = std::get_if<int64_t>(&p)) {
        c.number = ParseNumber(std::to_string(*i));
      } else if (const auto* d = std::get_if<double>(&p)) {
        c.number = NumberFromFloat(*d);
        // NaN or infinity gives no number, so the comparand matches nothing.
        c.matches_nothing = !c.number;
      } else {
        // The remaining case is read as text, with its number reading too, so a bound "42" matches
        // a number field.
        c.text = std::get<std::string>(p);
        c.number = ParseNumber(*c.text);
      }
      break;
    }
  }
  return c;
}

// Dispatches on the stored value's type. Text fields use the operand's text when it has one, dates
// use ISO text when the operand is text, and everything else compares as exact numbers.
bool Matches(const Value& v, const Column& column, const Comparand& c) {
  if (c.matches_nothing || IsNull(v)) return false;
  if (const auto* s = std::get_if<std::string>(&v)) {
    // Text compares byte for byte here, so case matters in WHERE even though ORDER BY ignores
    // ASCII case.
    if (c.text) return *s == *c.text;
    // A number operand against a text field matches by value: = 42 matches '42' and '042' but not
    // '42 ' or 'abc'.
    auto n = ParseNumber(*s);
    return n && c.number && *n == *c.number;
  }
  // A text operand against a date compares with the date's ISO 8601 text. A number operand falls
  // through to the day count below.
  if (const auto* t = std::get_if<DateTime>(&v); t != nullptr && c.text) {
    return t->ToIso8601() == *c.text;
  }
  // Booleans compare as -1 and 0 here, so = -1 matches True.
  auto n = NumberOf(v, column.type);
  return n && c.number && *n == *c.number;
}

// Jet's order for text: ASCII letters without regard to case, everything else by code point
// (UTF-8 bytes compare in code point order).
int CompareText(std::string_view a, std::string_view b) {
  // Example: 'apple' sorts before 'Banana' because 'a' < 'b' after lowering. 'ab' sorts before
  // 'abc' because a prefix comes first.
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(LowerAscii(a[i]));
    auto y = static_cast<unsigned char>(LowerAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <typename T>
int Compare3(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareDoubles(double a, double b) {
  // NaN is kept after every number so that the order stays a strict weak order.
  bool an = std::isnan(a), bn = std::isnan(b);
  if (an || bn) return an == bn ? 0 : (an ? 1 : -1);
  return Compare3(a, b);
}

// NULL first; values of one column share a type.
int CompareValues(const Value& a, const Value& b) {
  // NULL sorts before any value, and two NULLs tie.
  if (IsNull(a) || IsNull(b)) return IsNull(a) == IsNull(b) ? 0 : (IsNull(a) ? -1 : 1);
  // Values of different alternatives order by variant index, so the comparator stays total across
  // alternatives.
  if (a.index() != b.index()) return Compare3(a.index(), b.index());
  if (const auto* x = std::get_if<bool>(&a)) {
    bool y = std::get<bool>(b);
    // True sorts before False, matching -1 < 0.
    return *x == y ? 0 : (*x ? -1 : 1);  // True is -1 in Jet
  }
  if (const auto* x = std::get_if<int64_t>(&a)) return Compare3(*x, std::get<int64_t>(b));
  if (const auto* x = std::get_if<double>(&a)) return CompareDoubles(*x, std::get<double>(b));
  if (const auto* x = std::get_if<Currency>(&a)) {
    return Compare3(x->ten_thousandths, std::get<Currency>(b).ten_thousandths);
  }
  if (const auto* x = std::get_if<DateTime>(&a)) {
    return CompareDoubles(x->ole_days, std::get<DateTime>(b).ole_days);
  }
  if (const auto* x = std::get_if<Decimal>(&a)) {
    const std::string& y = std::get<Decimal>(b).text;
    // Decimals compare numerically when both texts parse, and otherwise fall back to plain string
    // order.
    auto nx = ParseNumber(x->text), ny = ParseNumber(y);
    if (nx && ny) return CompareNumbers(*nx, *ny);
    return Compare3(x->text, y);
  }
  if (const auto* x = std::get_if<std::string>(&a))
    return CompareText(*x, std::get<std::string>(b));
  return Compare3(std::get<Bytes>(a), std::get<Bytes>(b));
}

// Only Memo, OLE and Binary get a name; every other type gives an empty string in the message.
const char* TypeName(ColumnType type) {
  switch (type) {
    case ColumnType::kMemo:
      return "Memo";
    case ColumnType::kOle:
      return "OLE";
    case ColumnType::kBinary:
      return "Binary";
    default:
      return "";
  }
}

// Throws kSql, naming both the field and the table, when FindColumn finds no such field.
const Column& FieldOf(const Table& table, const std::string& name) {
  const Column* column = table.FindColumn(name);
  if (column == nullptr) ThrowSql("no field '" + name + "' in table '" + table.name + "'");
  return *column;
}

}  // namespace

// Parse failures throw Error(kSql) with a message that quotes the offending token.
SelectStatement ParseSelect(std::string_view sql) { return Parser(sql).Parse(); }

SelectResult RunSelect(const Database& db, const SelectStatement& statement,
                       std::span<const Param> params) {
  // Counting happens here because parsing alone cannot know the bound values. Example: one '?'
  // with two values bound is rejected before any table is read.
  if (params.size() != statement.parameter_count) {
    ThrowSql("the statement has " + std::to_string(statement.parameter_count) +
             " parameter marker(s) '?' but " + std::to_string(params.size()) +
             " value(s) are bound");
  }
  SelectResult result;
  const Table& table = db.GetTable(statement.table);
  result.table = &table;

  const Column* where_column = nullptr;
  Comparand comparand;
  if (statement.where) {
    where_column = &FieldOf(table, statement.where->field);
    // Only OLE and Binary fields are refused here; every other type goes through Matches.
    if (where_column->type == ColumnType::kOle || where_column->type == ColumnType::kBinary) {
      ThrowSql(std::string("cannot compare the ") + TypeName(where_column->type) + " field '" +
               where_column->name + "' in WHERE");
    }
    std::size_t next_param = 0;
    comparand = MakeComparand(statement.where->value, params, next_param);
  }
  const Column* order_column = nullptr;
  if (statement.order_by) {
    order_column = &FieldOf(table, statement.order_by->field);
    if (order_column->IsLongValue()) {
      ThrowSql(std::string("cannot sort on the ") + TypeName(order_column->type) + " field '" +
               order_column->name + "'");
    }
  }

  const uint64_t limit = statement.top.value_or(UINT64_MAX);
  // TOP 0 returns an empty row list before any row is listed or read.
  if (limit == 0) return result;
  // Without ORDER BY, the order of this list is the order of the result.
  std::vector<RowId> rows = db.ListRows(table);
  if (where_column != nullptr) {
    // Without an order the first matches are the result, so the scan can stop there.
    const bool stop_early = order_column == nullptr;
    std::vector<RowId> kept;
    for (const RowId& row : rows) {
      // A comparand that matches nothing, from a NULL or NaN parameter, leaves kept empty without
      // reading any value.
      if (comparand.matches_nothing) break;
      if (Matches(db.ReadValue(table, row, *where_column), *where_column, comparand)) {
        kept.push_back(row);
        // Example: TOP 3 without ORDER BY stops the scan right after the third match.
        if (stop_early && kept.size() >= limit) break;
      }
    }
    rows = std::move(kept);
  }
  if (order_column != nullptr) {
    // Each key is read once, up front, so the sort never reads from the database again.
    std::vector<Value> keys;
    keys.reserve(rows.size());
    for (const RowId& row : rows) keys.push_back(db.ReadValue(table, row, *order_column));
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const bool descending = statement.order_by->descending;
    // stable_sort keeps ListRows order among equal keys. With DESC, c > 0 reverses the order, so
    // NULLs come last while ties still keep scan order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      int c = CompareValues(keys[x], keys[y]);
      return descending ? c > 0 : c < 0;
    });
    std::vector<RowId> sorted;
    sorted.reserve(rows.size());
    for (std::size_t i : order) sorted.push_back(rows[i]);
    rows = std::move(sorted);
  }
  // The cut comes after sorting, so TOP takes the first rows of the sorted order. Without WHERE,
  // this cut also trims the full row list.
  if (rows.size() > limit) rows.resize(static_cast<std::size_t>(limit));
  result.rows = std::move(rows);
  return result;
}

}  // namespace jet
