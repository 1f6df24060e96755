// Connection and Query against real catalogues: what a statement returns, in which order, and
// that long values stay on disk until a field asks for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/catalog_writer.h"
#include "jet/connection.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/source.h"
#include "jet/sql.h"
#include "jet/text.h"
#include "test_support.h"

namespace {

using gamebox::GameRecord;
using jet::Connection;
using jet::ErrorCode;
using jet::Param;
using jet::Query;
using testing_support::TempDir;

// Byte i is seed + 7*i + i/251, cut to 8 bits: seed 1 gives 1, 8, 15, and so on, and at i = 251
// the i/251 term adds one more, so 1 + 1757 + 1 = 1759 wraps to 223. Different seeds give
// different contents at the same length, so a blob read from the wrong row shows up as a mismatch.
jet::Bytes Pattern(std::size_t n, uint8_t seed) {
  jet::Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return b;
}

// The rows of the small catalogue, in stored order. Chosen so that sorting shows stability
// (two ids 20), case folding ("Game 1" / "game 1"), NULL placement and non-ASCII text.
std::vector<GameRecord> SmallCatalogRows() {
  // The writer adds these rows in vector order, which the tests below treat as stored order: a
  // plain select walks ids 30, 10, 20, null, 20, -5.
  std::vector<GameRecord> rows(6);
  // Only this row sets the third field, and its 9000-byte movie is large enough to need more than
  // one chunk.
  rows[0] = {30, "Game 1", jet::Bytes{1, 2, 3}, Pattern(9000, 1), "g1.swf", "memo one"};
  // A four-byte movie and no memo, so FieldAsText("memo") reads "" and AppendBlob("memo") delivers
  // nothing for this row.
  rows[1] = {10,       "It's a game", std::nullopt, jet::Bytes{'C', 'W', 'S', 10},
             "g2.swf", std::nullopt};
  // Non-ASCII title and memo; by code point this title sorts after every ASCII title.
  rows[2] = {20, "ゲーム 漢字", std::nullopt, Pattern(300, 3), "g3.swf", "メモ 漢字"};
  // Null in every field but memo: it supplies the "<null>" id and title that sort at the low end,
  // and the null movie whose FieldLength is nullopt.
  rows[3] = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "four"};
  // Same id as row 2 and the same title as row 0 except for case, which is how equal sort keys are
  // shown to keep stored order.
  rows[4] = {20, "game 1", std::nullopt, Pattern(70, 5), "g5.swf", "five"};
  // The only negative id, so it is first among non-null ids; the 3000-character memo is still
  // matched exactly by a where clause.
  rows[5] = {-5, "Zebra", std::nullopt, Pattern(5000, 6), "g6.swf", std::string(3000, 'z')};
  return rows;
}

// The title goes to the config table as gametitle, and the games follow in the order given, so the
// stored order matches the vector.
void BuildCatalog(const std::string& path, const std::string& password,
                  const std::vector<GameRecord>& rows) {
  gamebox::CatalogWriter writer(path, password);
  writer.AddTitle("Catalogue 漢字");
  for (const auto& r : rows) writer.AddGame(r);
  writer.Finish();
}

// A catalogue from the Python oracle writer; see expected() in mkjet.py for its values.
void BuildOracleCatalog(const std::string& path, const std::string& password, int rows,
                        int swf_size) {
  // The script's exit code is checked with ASSERT, which in a void helper only returns from it;
  // the calling test is marked failed but keeps running.
  auto r = testing_support::Run({"python3",
                                 (testing_support::SourceDir() / "tests/oracles/mkjet.py").string(),
                                 path, "--password", password, "--rows", std::to_string(rows),
                                 "--swf-size", std::to_string(swf_size)});
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// NULL becomes "<null>" so expected row lists can name missing values; other values go through
// ValueToText, so an id prints as plain digits such as "-5".
std::string Show(const jet::Value& v) {
  return jet::IsNull(v) ? "<null>" : jet::ValueToText(v, "field");
}

// One field of every row from the cursor's position on, walking it with Next().
std::vector<std::string> Collect(Query& q, const std::string& field) {
  std::vector<std::string> out;
  // Starts from the current row, not the first, and leaves the query at Eof, so a second Collect
  // returns nothing until First() or Open() rewinds.
  for (; !q.Eof(); q.Next()) out.push_back(Show(q.FieldValue(field)));
  return out;
}

// Returns the code of the jet::Error that f throws, copying its message when asked; other
// exception types pass through. If f throws nothing the test is failed and kIo returned, so the
// failure is recorded even where kIo is the expected code.
template <typename F>
ErrorCode CodeOf(F&& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const jet::Error& e) {
    if (message != nullptr) *message = e.what();
    return e.code();
  }
  ADD_FAILURE() << "no error";
  return ErrorCode::kIo;
}

// The small catalogue is built once per suite in a shared folder, and each test opens its own
// Connection to it. Tests must leave the file unchanged, as StatementsNeverChangeTheCatalogue
// checks byte for byte.
class QueryTest : public ::testing::Test {
 protected:
  // The folder is allocated here so that it lasts through every test of the suite and is removed
  // only in TearDownTestSuite.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    path_ = (*dir_ / "small.mdb").string();
    BuildCatalog(path_, "s3cret", SmallCatalogRows());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // A fresh connection per test, using the same password the catalogue was built with.
  void SetUp() override {
    conn_.SetConnectionText(jet::BuildConnectionText(path_, "s3cret"));
    conn_.Open();
  }

  // Besides collecting the field, this checks that RecordCount equals the number of rows the
  // cursor walked, so any disagreement fails the statement that caused it.
  std::vector<std::string> Run(const std::string& sql, std::vector<Param> params = {},
                               const std::string& field = "id") {
    Query q(conn_);
    q.SetSql(sql);
    q.SetParameters(std::move(params));
    q.Open();
    std::vector<std::string> out = Collect(q, field);
    EXPECT_EQ(q.RecordCount(), out.size()) << sql;
    return out;
  }

  static TempDir* dir_;
  static std::string path_;
  Connection conn_;
};

TempDir* QueryTest::dir_ = nullptr;
std::string QueryTest::path_;

using Rows = std::vector<std::string>;

// Nulls come first ascending and last descending. In both directions the two rows with id 20 stay
// g3 then g5: descending gives g1 (30), g3, g5 (20, 20), g2 (10), g6 (-5), then the null row.
TEST_F(QueryTest, OrderIsStoredAscendingOrDescendingWithNullsAtTheLowEnd) {
  EXPECT_EQ(Run("select * from data"), (Rows{"30", "10", "20", "<null>", "20", "-5"}));
  // Equal keys keep their stored order, both ways.
  EXPECT_EQ(Run("select * from data order by id", {}, "swfname"),
            (Rows{"<null>", "g6.swf", "g2.swf", "g3.swf", "g5.swf", "g1.swf"}));
  // Bracketed names, upper case, an explicit ASC and a trailing semicolon give the same result as
  // the plain form.
  EXPECT_EQ(Run("SELECT * FROM [DATA] ORDER BY [ID] ASC;", {}, "swfname"),
            (Rows{"<null>", "g6.swf", "g2.swf", "g3.swf", "g5.swf", "g1.swf"}));
  EXPECT_EQ(Run("select * from data order by id desc", {}, "swfname"),
            (Rows{"g1.swf", "g3.swf", "g5.swf", "g2.swf", "g6.swf", "<null>"}));
  // Text: ASCII letters without regard to case, then code points.
  EXPECT_EQ(Run("select * from data order by title", {}, "title"),
            (Rows{"<null>", "Game 1", "game 1", "It's a game", "Zebra", "ゲーム 漢字"}));
  // Descending reverses the text order, but "Game 1" and "game 1" compare equal and so keep their
  // stored order rather than swapping.
  EXPECT_EQ(Run("select * from data order by title desc", {}, "title"),
            (Rows{"ゲーム 漢字", "Zebra", "It's a game", "Game 1", "game 1", "<null>"}));
  // The config table holds the one title written by AddTitle, non-ASCII text included.
  EXPECT_EQ(Run("select * from config", {}, "gametitle"), (Rows{"Catalogue 漢字"}));
}

// The expected swfnames are listed in result order, so a case also fixes the order it should
// return.
struct WhereCase {
  const char* sql;
  std::vector<Param> params;
  Rows swfnames;
};

// Text must match exactly: a different case or a trailing space matches nothing. Numbers compare
// by value: 10.0, '30' and "+010.000" match, while "ten", " 10" and 30.25 do not. A NULL parameter
// matches no row.
TEST_F(QueryTest, WhereComparesTextExactlyAndNumbersByValue) {
  const std::vector<WhereCase> cases = {
      {"select * from data where title = ?", {std::string("It's a game")}, {"g2.swf"}},
      {"select * from data where title = ?", {std::string("ゲーム 漢字")}, {"g3.swf"}},
      {"select * from data where title = ?", {std::string("game 1")}, {"g5.swf"}},
      {"select * from data where title = ?", {std::string("game")}, {}},
      {"select * from data where title = ?", {std::string("game 1 ")}, {}},
      {"select * from data where title = ?", {Param{}}, {}},
      {"select * from data where title = 'It''s a game'", {}, {"g2.swf"}},
      {"select * from data where [TITLE] = \"Zebra\"", {}, {"g6.swf"}},
      {"select * from data where title = 'zebra'", {}, {}},
      {"select * from data where memo = ?", {std::string("メモ 漢字")}, {"g3.swf"}},
      {"select * from data where memo = ?", {std::string(3000, 'z')}, {"g6.swf"}},
      {"select * from data where id = 20", {}, {"g3.swf", "g5.swf"}},
      {"select * from data where id = -5", {}, {"g6.swf"}},
      {"select * from data where id = 10.0", {}, {"g2.swf"}},
      {"select * from data where id = 10.5", {}, {}},
      {"select * from data where id = '30'", {}, {"g1.swf"}},
      {"select * from data where id = ?", {int64_t{20}}, {"g3.swf", "g5.swf"}},
      {"select * from data where id = ?", {-5.0}, {"g6.swf"}},
      {"select * from data where id = ?", {30.25}, {}},
      {"select * from data where id = ?", {std::string("10")}, {"g2.swf"}},
      {"select * from data where id = ?", {std::string("+010.000")}, {"g2.swf"}},
      {"select * from data where id = ?", {std::string("ten")}, {}},
      {"select * from data where id = ?", {std::string(" 10")}, {}},
      {"select * from data where id = ?", {Param{}}, {}},
      {"select * from data where id = ? order by title desc", {int64_t{20}}, {"g3.swf", "g5.swf"}},
      {"select * from data where swfname = ? order by id", {std::string("g1.swf")}, {"g1.swf"}},
  };
  // Each case runs through Run on its own Query, so a RecordCount mismatch is also reported under
  // the statement's trace.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Run(c.sql, c.params, "swfname"), c.swfnames);
  }
}

// TOP is applied after filtering and ordering. Without order by, the first id-20 row is the kanji
// one, since g3 is stored before g5. TOP above the row count returns all six rows, and TOP 0
// returns none.
TEST_F(QueryTest, TopKeepsTheFirstRowsOfTheResult) {
  EXPECT_EQ(Run("select top 2 * from data order by id desc"), (Rows{"30", "20"}));
  EXPECT_EQ(Run("select top 1 * from data where id = 20 order by title desc", {}, "title"),
            (Rows{"ゲーム 漢字"}));
  EXPECT_EQ(Run("select top 1 * from data where id = 20", {}, "title"), (Rows{"ゲーム 漢字"}));
  EXPECT_EQ(Run("select top 3 * from data"), (Rows{"30", "10", "20"}));
  EXPECT_EQ(Run("select top 100 * from data").size(), 6u);
  EXPECT_EQ(Run("select top 0 * from data"), Rows{});
}

// A query that was never opened is inactive, at Eof, has no rows, and reading a field from it is
// kSql.
TEST_F(QueryTest, CursorWalksTheResultAndStopsAtTheEnd) {
  Query q(conn_);
  EXPECT_FALSE(q.active());
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.RecordCount(), 0u);
  EXPECT_EQ(CodeOf([&] { q.FieldValue("id"); }), ErrorCode::kSql);

  q.SetSql("select * from data order by id desc");
  q.Open();
  EXPECT_TRUE(q.active());
  EXPECT_EQ(q.RecordCount(), 6u);
  // Open places the cursor on the first row, so no Next() is needed before reading.
  EXPECT_EQ(Show(q.FieldValue("id")), "30");  // on the first row at once
  EXPECT_EQ(Collect(q, "id").size(), 6u);
  EXPECT_TRUE(q.Eof());
  q.Next();  // past the end stays at the end
  EXPECT_TRUE(q.Eof());
  std::string message;
  // A field read after the end is a kSql error whose message says there is no current row.
  EXPECT_EQ(CodeOf([&] { q.FieldValue("id"); }, &message), ErrorCode::kSql);
  EXPECT_NE(message.find("no current row"), std::string::npos) << message;
  // First() rewinds after the end; field names match regardless of case ("ID").
  q.First();
  EXPECT_FALSE(q.Eof());
  EXPECT_EQ(Show(q.FieldValue("ID")), "30");

  // Close returns the query to its unopened state: inactive, Eof, and field reads fail.
  q.Close();
  EXPECT_FALSE(q.active());
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(CodeOf([&] { q.FieldValue("id"); }), ErrorCode::kSql);
  q.Close();  // again: nothing happens

  // An empty result is at Eof at once, and reading a field is kSql rather than a conversion error.
  q.SetSql("select * from data where title = 'none'");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 0u);
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(CodeOf([&] { q.FieldAsText("title"); }), ErrorCode::kSql);
}

// Walks the result in stored order alongside SmallCatalogRows, comparing every field with what was
// written.
TEST_F(QueryTest, FieldsAsTextAndAsBlobs) {
  Query q(conn_);
  q.SetSql("select * from data");
  q.Open();
  const auto rows = SmallCatalogRows();
  for (const auto& r : rows) {
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldAsText("memo"), r.memo.value_or(""));  // NULL Memo reads as ""
    if (r.title) {
      EXPECT_EQ(q.FieldAsText("Title"), *r.title);
    } else {
      // Only row 3 gets here: a null title or id cannot become text, so both throw kConversion,
      // unlike the null memo, which reads as "".
      EXPECT_EQ(CodeOf([&] { q.FieldAsText("title"); }), ErrorCode::kConversion);
      EXPECT_EQ(CodeOf([&] { q.FieldAsText("id"); }), ErrorCode::kConversion);
    }
    if (r.id) {
      EXPECT_EQ(q.FieldAsText("id"), std::to_string(*r.id));
    }

    jet::Bytes swf;
    // The chunks from AppendBlob concatenate to the stored movie. A null movie delivers no chunk,
    // and FieldLength then returns nullopt rather than 0.
    q.AppendBlob("SWF", [&](std::span<const uint8_t> chunk) {
      swf.insert(swf.end(), chunk.begin(), chunk.end());
    });
    EXPECT_EQ(swf, r.swf.value_or(jet::Bytes{}));
    EXPECT_EQ(q.FieldLength("swf"), r.swf ? std::optional<uint64_t>(r.swf->size()) : std::nullopt);
    jet::Bytes memo;
    q.AppendBlob("memo", [&](std::span<const uint8_t> chunk) {
      memo.insert(memo.end(), chunk.begin(), chunk.end());
    });
    // A Memo streams as stored: Jet's text encoding.
    EXPECT_EQ(jet::DecodeText(memo), r.memo.value_or("")) << r.memo.value_or("<null>");
    EXPECT_EQ(memo.empty(), !r.memo.has_value());

    // AppendBlob refuses a numeric field with kConversion.
    EXPECT_EQ(CodeOf([&] { q.AppendBlob("id", [](std::span<const uint8_t>) {}); }),
              ErrorCode::kConversion);
    q.Next();
  }
  EXPECT_TRUE(q.Eof());
}

// Each bad statement fails in Open with kSql and a message naming the problem, and leaves the
// query inactive. Memo and OLE fields cannot be sorted, and an OLE field cannot be compared.
TEST_F(QueryTest, UnknownNamesAndUnsupportedUsesAreErrors) {
  struct Case {
    const char* sql;
    std::vector<Param> params;
    ErrorCode code;
    const char* message_part;
  };
  const std::vector<Case> cases = {
      {"select * from nothere", {}, ErrorCode::kSql, "no such table 'nothere'"},
      {"select * from data where nope = 1", {}, ErrorCode::kSql, "'nope'"},
      {"select * from data order by nope", {}, ErrorCode::kSql, "'nope'"},
      {"select * from data order by memo", {}, ErrorCode::kSql, "Memo field 'memo'"},
      {"select * from data order by swf", {}, ErrorCode::kSql, "OLE field 'swf'"},
      {"select * from data where pic = 'x'", {}, ErrorCode::kSql, "OLE field 'pic'"},
      {"select * from data where id = ?", {}, ErrorCode::kSql, "1 parameter marker"},
      {"select * from data where id = ?", {int64_t{1}, int64_t{2}}, ErrorCode::kSql, "2 value"},
      {"select * from data where id = 1", {int64_t{1}}, ErrorCode::kSql, "0 parameter marker"},
      {"update data set id = 1", {}, ErrorCode::kSql, "unsupported statement"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    Query q(conn_);
    q.SetSql(c.sql);
    q.SetParameters(c.params);
    std::string message;
    EXPECT_EQ(CodeOf([&] { q.Open(); }, &message), c.code);
    EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
    EXPECT_FALSE(q.active());
  }

  Query q(conn_);
  q.SetSql("select * from data");
  q.Open();
  // Names must match a result field exactly apart from case: an unknown, empty or space-padded
  // name fails the same way in all three accessors.
  for (auto name : {"nope", "", "id "}) {
    std::string message;
    EXPECT_EQ(CodeOf([&] { q.FieldValue(name); }, &message), ErrorCode::kUnknownField);
    EXPECT_EQ(message, "no field '" + std::string(name) + "' in the result");
    EXPECT_EQ(CodeOf([&] { q.FieldAsText(name); }), ErrorCode::kUnknownField);
    EXPECT_EQ(CodeOf([&] { q.AppendBlob(name, [](std::span<const uint8_t>) {}); }),
              ErrorCode::kUnknownField);
  }
}

// Execute refuses every statement with kReadOnly, even a select or an empty one, and the file's
// bytes stay as they were.
TEST_F(QueryTest, StatementsNeverChangeTheCatalogue) {
  const std::string before = testing_support::ReadFile(path_);
  for (const char* sql : {"delete from data", "select * from data", ""}) {
    Query q(conn_);
    q.SetSql(sql);
    std::string message;
    EXPECT_EQ(CodeOf([&] { q.Execute(); }, &message), ErrorCode::kReadOnly);
    EXPECT_EQ(message, "the catalogue is read-only: statements cannot change it");
  }
  EXPECT_EQ(testing_support::ReadFile(path_), before);
}

TEST_F(QueryTest, NewStatementDropsTheResultAndTheParameters) {
  Query q(conn_);
  q.SetSql("select * from data where id = ?");
  q.SetParameters({int64_t{10}});
  q.Open();
  EXPECT_EQ(q.RecordCount(), 1u);
  // Opening again reruns the statement, with the same parameters, from its first row.
  q.Open();  // reopening runs again from the first row
  EXPECT_EQ(q.RecordCount(), 1u);
  // SetSql closes the query and drops the old parameters, so Open fails until new ones are set;
  // the text "20" then matches both id-20 rows.
  q.SetSql("select * from data where id = ?");
  EXPECT_FALSE(q.active());
  EXPECT_EQ(CodeOf([&] { q.Open(); }), ErrorCode::kSql);  // the value went with the old text
  q.SetParameters({std::string("20")});
  q.Open();
  EXPECT_EQ(q.RecordCount(), 2u);
}

// Once the connection is closed, an open query can no longer read fields (kSql) and cannot be
// reopened (kInvalidArgument).
TEST_F(QueryTest, ClosingTheConnectionStrandsItsQueries) {
  Query q(conn_);
  q.SetSql("select * from data");
  q.Open();
  conn_.Close();
  EXPECT_FALSE(conn_.connected());
  EXPECT_EQ(CodeOf([&] { q.FieldValue("id"); }), ErrorCode::kSql);
  EXPECT_EQ(CodeOf([&] { q.Open(); }), ErrorCode::kInvalidArgument);
}

TEST(Connection, OpensWithTheRightPasswordOnly) {
  TempDir dir;
  // A path and a password that need quoting in the connection text.
  const std::string path = (dir / "a;b 'c'=d.mdb").string();
  const std::string password = "p\"w;='x";
  BuildCatalog(path, password, SmallCatalogRows());

  Connection conn;
  EXPECT_FALSE(conn.connected());
  // database() on a connection that is not open is kInvalidArgument.
  EXPECT_EQ(CodeOf([&] { conn.database(); }), ErrorCode::kInvalidArgument);
  conn.Close();  // closed already: nothing happens

  conn.SetConnectionText(jet::BuildConnectionText(path, password));
  conn.Open();
  EXPECT_TRUE(conn.connected());
  std::vector<std::string> tables = conn.database().TableNames();
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, (std::vector<std::string>{"config", "data"}));
  conn.Open();  // again: the old database is closed first
  EXPECT_TRUE(conn.connected());

  // The wrong passwords include an empty one and one that differs only in the case of its last
  // character. The message must contain neither the right password nor the wrong one.
  for (const std::string wrong : {"", "p\"w;='X", "Wrong-Password"}) {
    conn.SetConnectionText(jet::BuildConnectionText(path, wrong));
    std::string message;
    EXPECT_EQ(CodeOf([&] { conn.Open(); }, &message), ErrorCode::kWrongPassword) << wrong;
    EXPECT_FALSE(conn.connected());
    EXPECT_EQ(message.find(password), std::string::npos) << message;
    if (!wrong.empty()) EXPECT_EQ(message.find(wrong), std::string::npos) << message;
  }

  // Connection text not built by BuildConnectionText is kInvalidArgument, a missing file is kIo,
  // and after either the connection stays closed.
  conn.SetConnectionText("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + path);
  EXPECT_EQ(CodeOf([&] { conn.Open(); }), ErrorCode::kInvalidArgument);
  conn.SetConnectionText(jet::BuildConnectionText((dir / "missing.mdb").string(), ""));
  EXPECT_EQ(CodeOf([&] { conn.Open(); }), ErrorCode::kIo);
  EXPECT_FALSE(conn.connected());
}

// The oracle's catalogue: ids (rows - i) * 10, so ordering by id reverses the stored order.
TEST(OracleCatalog, QueriesReturnWhatTheOracleWrote) {
  TempDir dir;
  const std::string path = (dir / "oracle.mdb").string();
  constexpr int kRows = 9;
  BuildOracleCatalog(path, "Oracle pw", kRows, 20000);
  Connection conn;
  conn.SetConnectionText(jet::BuildConnectionText(path, "Oracle pw"));
  conn.Open();

  Query q(conn);
  q.SetSql("select * from data order by id");
  q.Open();
  ASSERT_EQ(q.RecordCount(), static_cast<std::size_t>(kRows));
  for (int k = 0; k < kRows; ++k, q.Next()) {
    // k counts result rows and n is the stored row. Since ids fall as stored order rises,
    // ascending id walks the stored rows from last to first: with k = 0, n = 9 and the id is (9 -
    // 8) * 10 = 10.
    const int n = kRows - k;  // the n-th stored row
    SCOPED_TRACE(n);
    EXPECT_EQ(q.FieldAsText("id"), std::to_string((kRows - (n - 1)) * 10));
    EXPECT_EQ(q.FieldAsText("swfname"), "game" + std::to_string(n) + ".swf");
    // Row 2's title is checked through the parameter query at the end.
    if (n != 2) EXPECT_EQ(q.FieldAsText("title"), "Game " + std::to_string(n));
    // Every fourth row's memo reads as "".
    if (n % 4 == 0) EXPECT_EQ(q.FieldAsText("memo"), "");
    std::size_t swf_size = 0;
    q.AppendBlob("swf", [&](std::span<const uint8_t> c) { swf_size += c.size(); });
    // Rows whose n divides by 3 (3, 6 and 9) hold a four-byte movie; the rest hold the full 20000
    // bytes.
    EXPECT_EQ(swf_size, n % 3 ? 20000u : 4u);
  }
  EXPECT_TRUE(q.Eof());

  q.SetSql("select * from data where title = ?");
  q.SetParameters({std::string("Spél ゲーム")});
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1u);
  EXPECT_EQ(q.FieldAsText("swfname"), "game2.swf");
}

// Counts what the database reads, to show which statements touch the movies.
class CountingSource : public jet::ByteSource {
 public:
  CountingSource(std::unique_ptr<jet::ByteSource> inner, uint64_t* count)
      : inner_(std::move(inner)), count_(count) {}
  uint64_t Size() const override { return inner_->Size(); }
  void ReadAt(uint64_t offset, std::span<uint8_t> out) const override {
    *count_ += out.size();
    inner_->ReadAt(offset, out);
  }

 private:
  std::unique_ptr<jet::ByteSource> inner_;
  uint64_t* count_;
};

TEST(OracleCatalog, SortingReadsTheKeysAndNotTheMovies) {
  TempDir dir;
  const std::string path = (dir / "movies.mdb").string();
  constexpr int kRows = 12;
  constexpr int kSwfSize = 400000;
  BuildOracleCatalog(path, "", kRows, kSwfSize);
  uint64_t read = 0;
  auto db =
      jet::Database::Open(std::make_unique<CountingSource>(jet::OpenFileSource(path), &read), "");

  // Zeroed after Open, so only what RunSelect reads is counted.
  read = 0;
  jet::SelectResult result =
      jet::RunSelect(*db, jet::ParseSelect("select * from data order by id"), {});
  const uint64_t sort_read = read;
  ASSERT_EQ(result.rows.size(), static_cast<std::size_t>(kRows));

  // The control: streaming the movies does read them.
  read = 0;
  uint64_t movie_bytes = 0;
  const jet::Column& swf = *result.table->FindColumn("swf");
  for (auto row : result.rows) {
    db->ReadLongValue(*result.table, row, swf,
                      [&](std::span<const uint8_t> c) { movie_bytes += c.size(); });
  }
  // Four of the twelve rows (n = 3, 6, 9, 12) hold four bytes: 8 * 400000 + 4 * 4 = 3200016.
  EXPECT_EQ(movie_bytes, static_cast<uint64_t>(kRows - kRows / 3) * kSwfSize + 4 * (kRows / 3));
  // Every byte delivered came through the source, so the count is at least the movie size.
  EXPECT_GE(read, movie_bytes);
  // Here the sort may read at most 160000 bytes, since 160001 * 20 already exceeds 3200016.
  EXPECT_LT(sort_read * 20, movie_bytes) << "opening read " << sort_read << " bytes";
  // Printed only for information; nothing checks this output.
  std::printf("order by id read %llu bytes; the movies hold %llu\n",
              static_cast<unsigned long long>(sort_read),
              static_cast<unsigned long long>(movie_bytes));
}

}  // namespace
