// The statement parser and the connection text: what is understood, what is refused and how.
#include "jet/sql.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "jet/connection.h"
#include "jet/error.h"

namespace {

using jet::ErrorCode;
using jet::SelectStatement;
using jet::SqlOperand;

// These helpers build the parser's expected output. A '?' marker is a parameter with empty text;
// text and numbers keep their value as a string.
SqlOperand Marker() { return {SqlOperand::Kind::kParameter, ""}; }
SqlOperand Text(std::string s) { return {SqlOperand::Kind::kText, std::move(s)}; }
SqlOperand Number(std::string s) { return {SqlOperand::Kind::kNumber, std::move(s)}; }

SelectStatement Select(std::string table) {
  SelectStatement s;
  s.table = std::move(table);
  return s;
}
// Where mirrors the count the parser keeps. parameter_count goes up only for a '?' marker, so it
// is 1 for "title = ?" and 0 for "id = 42".
SelectStatement Where(SelectStatement s, std::string field, SqlOperand v) {
  if (v.kind == SqlOperand::Kind::kParameter) ++s.parameter_count;
  s.where = jet::SqlCondition{std::move(field), std::move(v)};
  return s;
}
// descending is false both for a plain ORDER BY and for an explicit ASC.
SelectStatement OrderBy(SelectStatement s, std::string field, bool descending) {
  s.order_by = jet::SqlOrder{std::move(field), descending};
  return s;
}
SelectStatement Top(SelectStatement s, uint64_t n) {
  s.top = n;
  return s;
}

// The statement text and the exact statement it must parse to. The comparison uses
// SelectStatement's operator==, so the table, condition, order, TOP and parameter count must all
// match.
struct Accepted {
  const char* sql;
  SelectStatement parsed;
};

class AcceptedStatements : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedStatements, ParseToTheirParts) {
  // The SQL text is printed on failure, because the parameterised test's own name does not show
  // which statement differed.
  EXPECT_EQ(jet::ParseSelect(GetParam().sql), GetParam().parsed) << GetParam().sql;
}

// Accepted forms: keywords in any case, and any whitespace including CR, LF and tab. One trailing
// ';' is allowed, and no spaces are needed around '*' or '['. Bracketed names may hold spaces or
// reserved words, and names may be non-ASCII. TOP takes any value up to 2^64−1. Quoted text in
// either quote style uses a doubled quote for a literal one, and keeps ';', '?', '[' and '--' as
// text. Numbers keep their written form, as in -3.50 and .5, but a '+' sign and the space after it
// are dropped.
INSTANTIATE_TEST_SUITE_P(
    Subset, AcceptedStatements,
    ::testing::Values(
        Accepted{"select * from data", Select("data")},
        Accepted{"SeLeCt * FrOm [config];", Select("config")},
        Accepted{"  select\n*\r\nfrom\tdata  ;  ", Select("data")},
        Accepted{"select*from[my table]", Select("my table")},
        Accepted{"select * from 表", Select("表")},
        Accepted{"select * from [order]", Select("order")},
        Accepted{"select top 5 * from data", Top(Select("data"), 5)},
        Accepted{"select top 0 * from data", Top(Select("data"), 0)},
        Accepted{"select top 18446744073709551615 * from data",
                 Top(Select("data"), 18446744073709551615u)},
        Accepted{"select * from data where title = ?", Where(Select("data"), "title", Marker())},
        Accepted{"select * from data where [title]=?;", Where(Select("data"), "title", Marker())},
        Accepted{"select * from data where title = 'it''s'",
                 Where(Select("data"), "title", Text("it's"))},
        Accepted{"select * from data where title = \"say \"\"hi\"\" it's\"",
                 Where(Select("data"), "title", Text("say \"hi\" it's"))},
        Accepted{"select * from data where title = ''", Where(Select("data"), "title", Text(""))},
        Accepted{"select * from data where title = 'a;b = [c] ? -- 漢字'",
                 Where(Select("data"), "title", Text("a;b = [c] ? -- 漢字"))},
        Accepted{"select * from data where id = 42", Where(Select("data"), "id", Number("42"))},
        Accepted{"select * from data where id = -3.50",
                 Where(Select("data"), "id", Number("-3.50"))},
        Accepted{"select * from data where id = + 7", Where(Select("data"), "id", Number("7"))},
        Accepted{"select * from data where id = .5", Where(Select("data"), "id", Number(".5"))},
        Accepted{"select * from data order by id", OrderBy(Select("data"), "id", false)},
        Accepted{"select * from data ORDER  BY [id] ASC", OrderBy(Select("data"), "id", false)},
        Accepted{"select * from data order by id desc;", OrderBy(Select("data"), "id", true)},
        Accepted{"select top 3 * from [data] where [swf name] = ? order by [title] desc",
                 Top(OrderBy(Where(Select("data"), "swf name", Marker()), "title", true), 3)}));

// A statement and a piece of text its error message must contain. Only that substring is checked,
// so a message may add context around it.
struct Rejected {
  const char* sql;
  const char* message_part;
};

class RejectedStatements : public ::testing::TestWithParam<Rejected> {};

// If parsing succeeds, FAIL ends the test. Any jet::Error must carry kSql; other exception types
// are not caught and fail the test on their own.
TEST_P(RejectedStatements, FailWithAMessageSayingWhy) {
  try {
    jet::ParseSelect(GetParam().sql);
    FAIL() << "accepted: " << GetParam().sql;
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.code(), ErrorCode::kSql) << GetParam().sql;
    EXPECT_NE(std::string(e.what()).find(GetParam().message_part), std::string::npos)
        << GetParam().sql << " -> " << e.what();
  }
}

// Refused forms: every statement other than SELECT, column lists and DISTINCT, several tables or
// joins, and any condition other than a single 'field = value'. Also refused are NULL or a bare
// word as the value, exponents and doubled decimal points, and an ORDER BY that is incomplete, has
// several fields, or comes before WHERE. So are a statement after ';', a second ';', a TOP that is
// missing, signed, fractional or 2^64, and control characters.
INSTANTIATE_TEST_SUITE_P(
    Subset, RejectedStatements,
    ::testing::Values(
        Rejected{"", "unsupported statement: expected SELECT"},
        Rejected{"  ;", "unsupported statement: expected SELECT"},
        Rejected{"insert into data values (1)",
                 "unsupported statement: expected SELECT, got 'insert'"},
        Rejected{"delete from data", "unsupported statement"},
        Rejected{"update data set id = 1", "unsupported statement"},
        Rejected{"select id from data", "only 'select *' is supported"},
        Rejected{"select distinct * from data", "only 'select *' is supported"},
        Rejected{"select *, id from data", "expected FROM"},
        Rejected{"select * data", "expected FROM"},
        Rejected{"select * from", "expected a table name"},
        Rejected{"select * from where", "expected a table name"},
        Rejected{"select * from [data", "unterminated [name]"},
        Rejected{"select * from []", "empty []"}, Rejected{"select * from a, b", "only one table"},
        Rejected{"select * from a join b on a.x = b.x", "only one table"},
        Rejected{"select * from data where", "expected a field name"},
        Rejected{"select * from data where id", "only 'field = value'"},
        Rejected{"select * from data where id > 3", "only 'field = value'"},
        Rejected{"select * from data where id <> 3", "only 'field = value'"},
        Rejected{"select * from data where title like 'a%'", "only 'field = value'"},
        Rejected{"select * from data where id = 1 and title = ?", "only one condition"},
        Rejected{"select * from data where id = 1 or id = 2", "only one condition"},
        Rejected{"select * from data where id = null", "NULL"},
        Rejected{"select * from data where id = other", "expected a value"},
        Rejected{"select * from data where id = ", "expected a value"},
        Rejected{"select * from data where id = - 'x'", "expected a number after the sign"},
        Rejected{"select * from data where title = 'open", "unterminated quoted text"},
        Rejected{"select * from data where id = 1e5", "malformed number '1e5'"},
        Rejected{"select * from data where id = 1.2.3", "malformed number"},
        Rejected{"select * from data order id", "expected BY"},
        Rejected{"select * from data order by", "expected a field name after ORDER BY"},
        Rejected{"select * from data order by id, title", "only one ORDER BY field"},
        Rejected{"select * from data order by id where id = 1", "unexpected 'where'"},
        Rejected{"select * from data group by id", "'group' is not supported"},
        Rejected{"select * from data union select * from config", "'union' is not supported"},
        Rejected{"select * from data; drop table data", "unexpected 'drop'"},
        Rejected{"select * from data;;", "unexpected ';'"},
        Rejected{"select top * from data", "TOP needs a whole number"},
        Rejected{"select top -1 * from data", "TOP needs a whole number"},
        Rejected{"select top 2.5 * from data", "TOP needs a whole number"},
        Rejected{"select top 18446744073709551616 * from data", "too large"},
        Rejected{"select * from data\x01", "control character"}));

// The 5000-character trailing token must be cut short in the message. The 300-byte limit leaves
// room for the wording but not for the whole token.
TEST(ParseSelect, LongTokensAreShortenedInMessages) {
  std::string name(5000, 'x');
  try {
    jet::ParseSelect("select * from data " + name);
    FAIL();
  } catch (const jet::Error& e) {
    EXPECT_LT(std::string(e.what()).size(), 300u) << e.what();
  }
}

// ---- connection text ----

struct ParsedText {
  // The connection text, then the data source and password it must yield; both are compared as
  // plain strings.
  const char* text;
  const char* data_source;
  const char* password;
};

class ConnectionTextAccepted : public ::testing::TestWithParam<ParsedText> {};

// Whether Provider is missing, as in ";;Data Source=c.mdb;;", or written in lower case, the
// settings must carry the provider spelled exactly this way.
TEST_P(ConnectionTextAccepted, GivesDataSourceAndPassword) {
  jet::ConnectionSettings s = jet::ParseConnectionText(GetParam().text);
  EXPECT_EQ(s.data_source, GetParam().data_source) << GetParam().text;
  EXPECT_EQ(s.password, GetParam().password) << GetParam().text;
  EXPECT_EQ(s.provider, "Microsoft.Jet.OLEDB.4.0");
}

// Keys match in any case, and spaces around keys and unquoted values are trimmed. Empty segments
// are skipped, and a missing or empty password gives "". Values quoted with ' or " keep ';', '='
// and edge spaces, and a doubled quote is one literal quote. Quotes inside an unquoted value are
// literal, an '=' after the first belongs to the value, and a repeated key keeps its last value.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConnectionTextAccepted,
    ::testing::Values(
        ParsedText{"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c.mdb;Jet OLEDB:Database "
                   "Password=pw;",
                   "c.mdb", "pw"},
        ParsedText{"provider = microsoft.jet.oledb.4.0 ; DATA SOURCE =  /a b/c.mdb  ; jet "
                   "oledb:database password=  pw  ",
                   "/a b/c.mdb", "pw"},
        ParsedText{";;Data Source=c.mdb;;", "c.mdb", ""},
        ParsedText{"Data Source=c.mdb;Jet OLEDB:Database Password=", "c.mdb", ""},
        ParsedText{"Data Source=\"a;b=c\";Jet OLEDB:Database Password='it''s \"x\"'", "a;b=c",
                   "it's \"x\""},
        ParsedText{"Data Source=' padded ' ;Jet OLEDB:Database Password=\"\"\"\"", " padded ",
                   "\""},
        ParsedText{"Data Source=a'b\"c;Jet OLEDB:Database Password=x=y", "a'b\"c", "x=y"},
        ParsedText{"Data Source=first.mdb;Data Source=second.mdb", "second.mdb", ""},
        ParsedText{"Data Source=漢字.mdb;Jet OLEDB:Database Password=パス", "漢字.mdb", "パス"}));

// A connection text that must be refused, and a piece of text its error message must contain.
struct RefusedText {
  const char* text;
  const char* message_part;
};

class ConnectionTextRefused : public ::testing::TestWithParam<RefusedText> {};

// Every text holds the password "Sesame7": no message may repeat it, or any piece of it.
TEST_P(ConnectionTextRefused, WithoutRevealingThePassword) {
  // A text that parses makes FAIL end the test. A refusal must be kInvalidArgument, never kSql,
  // because this is argument text rather than a statement.
  try {
    jet::ParseConnectionText(GetParam().text);
    FAIL() << "accepted: " << GetParam().text;
  } catch (const jet::Error& e) {
    std::string what = e.what();
    EXPECT_EQ(e.code(), ErrorCode::kInvalidArgument) << what;
    EXPECT_NE(what.find(GetParam().message_part), std::string::npos) << what;
    // Both checks look for a piece of "Sesame7", one from the start and one ending at its last
    // character. A message that quotes only part of the password, such as the piece left after a
    // ';', is still caught.
    EXPECT_EQ(what.find("Sesame"), std::string::npos) << what;
    EXPECT_EQ(what.find("ame7"), std::string::npos) << what;
  }
}

// Refused texts include a provider other than the Jet one or an empty provider, and any other key,
// even a bare 'Password'. So are a Data Source that is missing or empty, an unterminated quote,
// text after a closing quote, and a segment with no '=' or no key. The last three cases split the
// password at an unquoted ';' into an unknown key or a provider value.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConnectionTextRefused,
    ::testing::Values(
        RefusedText{"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=c.mdb;Jet OLEDB:Database "
                    "Password=Sesame7",
                    "unsupported provider 'Microsoft.ACE.OLEDB.12.0'"},
        RefusedText{"Provider=;Data Source=c.mdb;Jet OLEDB:Database Password=Sesame7",
                    "unsupported provider"},
        RefusedText{"Data Source=c.mdb;User ID=admin;Jet OLEDB:Database Password=Sesame7",
                    "unknown key 'User ID'"},
        RefusedText{"Data Source=c.mdb;Password=Sesame7", "unknown key 'Password'"},
        RefusedText{"Jet OLEDB:Database Password=Sesame7", "no Data Source"},
        RefusedText{"Data Source=;Jet OLEDB:Database Password=Sesame7", "no Data Source"},
        RefusedText{"Data Source=\"c.mdb;Jet OLEDB:Database Password=Sesame7",
                    "unterminated quote"},
        RefusedText{"Data Source=c.mdb;Jet OLEDB:Database Password='Sesame7", "unterminated quote"},
        RefusedText{"Data Source=c.mdb;Jet OLEDB:Database Password='Ses'ame7'", "unexpected text"},
        RefusedText{"Data Source=c.mdb;Sesame7", "no '='"},
        RefusedText{"=x;Data Source=c.mdb;Jet OLEDB:Database Password=Sesame7", "no key"},
        // The password held an unquoted ';': what follows it is a piece of the password.
        RefusedText{"Data Source=c.mdb;Jet OLEDB:Database Password=Ses;ame7=1", "unknown key"},
        RefusedText{"Data Source=c.mdb;Jet OLEDB:Database Password=x;Provider=Sesame7",
                    "unsupported provider"},
        RefusedText{"Data Source=c.mdb;Jet OLEDB:Database Password=Sesame7;Sesame7=1",
                    "unknown key"}));

TEST(BuildConnectionText, QuotesOnlyWhatNeedsIt) {
  // Plain values are written bare, and an empty password still gets its key, as "Password=;".
  EXPECT_EQ(jet::BuildConnectionText("/data/games.mdb", "pw"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/games.mdb;Jet OLEDB:Database "
            "Password=pw;");
  // Spaces and backslashes inside a value do not trigger quoting.
  EXPECT_EQ(jet::BuildConnectionText("C:\\My Games\\g.mdb", ""),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\My Games\\g.mdb;Jet OLEDB:Database "
            "Password=;");
  // A value containing ';' or '"' is put in double quotes, with each inner '"' doubled.
  EXPECT_EQ(jet::BuildConnectionText("a;b", "say \"hi\""),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"a;b\";Jet OLEDB:Database "
            "Password=\"say \"\"hi\"\"\";");
  // Leading spaces and '=' also lead to quoting, since a bare value would be trimmed or read
  // differently.
  EXPECT_EQ(jet::BuildConnectionText(" x", "a=b"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\" x\";Jet OLEDB:Database "
            "Password=\"a=b\";");
}

// The text is built and parsed back. The result must name the Jet provider and return both values
// exactly, byte for byte.
void ExpectRoundTrip(const std::string& data_source, const std::string& password) {
  std::string text = jet::BuildConnectionText(data_source, password);
  jet::ConnectionSettings s = jet::ParseConnectionText(text);
  EXPECT_EQ(s.provider, jet::kJetProvider);
  EXPECT_EQ(s.data_source, data_source) << text;
  EXPECT_EQ(s.password, password) << text;
}

TEST(BuildConnectionText, ParsesBackToTheSameValues) {
  // These values hold every character that means something in the text, including quotes, edge
  // whitespace, control characters and non-ASCII text. They also hold text that looks like further
  // key=value pairs. The embedded NUL string is given its length of 10, otherwise the literal
  // would end at the NUL.
  const std::vector<std::string> values = {"plain",
                                           "with space",
                                           ";",
                                           "a;b",
                                           "=",
                                           "k=v",
                                           "'",
                                           "\"",
                                           "''",
                                           "\"\"",
                                           "it's",
                                           "\"q\"",
                                           " lead",
                                           "trail ",
                                           " both ",
                                           "\t",
                                           "\n",
                                           "'quoted'",
                                           "\"dq\";x=y; 'z'",
                                           "漢字 パス",
                                           std::string("nul\0inside", 10),
                                           "Provider=Other;",
                                           ";Jet OLEDB:Database Password=x"};
  for (const auto& ds : values) {
    for (const auto& pw : values) ExpectRoundTrip(ds, pw);
    // No value in the list is empty, so each data source is also paired with an empty password. An
    // empty data source is not tried, because it is refused with "no Data Source".
    ExpectRoundTrip(ds, "");
  }
  // Random strings over the characters that mean something in the text.
  const std::string alphabet = "ab ;='\"\t\\[]?";
  // The fixed seed 7 gives the same 2000 pairs on every run, so a failure repeats.
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    std::string ds, pw;
    for (auto* s : {&ds, &pw}) {
      // Each random string is 0 to 11 characters long, drawn from the alphabet above.
      std::size_t len = rng() % 12;
      for (std::size_t k = 0; k < len; ++k) *s += alphabet[rng() % alphabet.size()];
    }
    // An empty data source would be refused, so it is replaced by "x". An empty password stays,
    // since it is valid.
    if (ds.empty()) ds = "x";
    ExpectRoundTrip(ds, pw);
  }
}

}  // namespace
