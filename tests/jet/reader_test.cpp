// The reader against files written by the Jet engine itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/error.h"
#include "test_support.h"

namespace {

using jet::Database;
using testing_support::RealJetFile;

// Reads one column of every row, in the order ListRows returns them, and turns each value into
// text. This lets a whole column be compared against one expected vector. A NULL becomes the
// marker "<null>", so a NULL and the stored text "<null>" would look the same here.
std::vector<std::string> ColumnAsText(const Database& db, const std::string& table,
                                      const std::string& column) {
  const auto& t = db.GetTable(table);
  const jet::Column* c = t.FindColumn(column);
  // The failure message carries the column name so the failing case can be identified. EXPECT_NE
  // is used because ASSERT_* cannot be used in a function that returns a value.
  EXPECT_NE(c, nullptr) << column;
  std::vector<std::string> out;
  for (auto row : db.ListRows(t)) {
    jet::Value v = db.ReadValue(t, row, *c);
    out.push_back(jet::IsNull(v) ? "<null>" : jet::ValueToText(v, column));
  }
  return out;
}

// One parameter of RealFiles: the test file and the password to open it with, then the table and
// column whose values are read back as text and compared in row order.
struct RealFileCase {
  const char* file;
  const char* password;
  const char* table;
  const char* column;
  std::vector<std::string> values;
};

class RealFiles : public ::testing::TestWithParam<RealFileCase> {};

TEST_P(RealFiles, ReadTheValuesTheJetEngineWrote) {
  const auto& c = GetParam();
  // The password goes to Open unchanged. A case fails here with a thrown jet::Error if the file
  // refuses it, before any column is read.
  auto db = Database::Open(RealJetFile(c.file).string(), c.password);
  EXPECT_EQ(ColumnAsText(*db, c.table, c.column), c.values);
}

// The encrypted file is opened twice, once with "" and once with "any", reading different columns.
// Both must succeed, so reading it must not depend on the password passed in. The Unicode cases
// mix characters from several scripts with control bytes, so both the compressed and the UTF-16
// storage of text are decoded.
INSTANTIATE_TEST_SUITE_P(
    Jet4, RealFiles,
    ::testing::Values(
        RealFileCase{"mdbreader_V2000_with-password.mdb",
                     "password",
                     "Table1",
                     "Data",
                     {"One", "Two", "Three"}},
        RealFileCase{
            "mdbreader_V2003_with-password.mdb", "password", "table1", "ID", {"1", "2", "3"}},
        // Pages RC4-encrypted with the database key.
        RealFileCase{"jackcessencrypt_db-enc.mdb", "", "Table1", "col1", {"hello", "world"}},
        RealFileCase{"jackcessencrypt_db-enc.mdb", "any", "Table1", "col2", {"0", "42"}},
        // Compressed and UTF-16 text, mixed inside one value too.
        RealFileCase{"jackcess_testUnicodeCompV2003.mdb",
                     "",
                     "Table",
                     "Unicode",
                     {"only ascii chars", "ääkkösiä", "Мир", "ϰαὶ τ\u1F79τ' ἐγὼ Κ\u1F7Bϰλωπα",
                      "漢字仮名交じり文",
                      "3L9\x1D"
                      "52\x02_AB(¥\x05!!V",
                      "ümlaut",
                      [] {
                        std::string all;
                        // Builds the last expected value by hand: every code point from U+0001 to
                        // U+00FF, encoded as UTF-8. Below 0x80 it is one byte; otherwise it is
                        // 110xxxxx 10xxxxxx. For example, ch 0xE9 gives 0xC0|(0xE9>>6) = 0xC3,
                        // then 0x80|(0xE9&0x3F) = 0xA9, so the bytes are C3 A9.
                        for (int ch = 1; ch <= 0xFF; ++ch) {
                          if (ch < 0x80) {
                            all += static_cast<char>(ch);
                          } else {
                            all += static_cast<char>(0xC0 | (ch >> 6));
                            all += static_cast<char>(0x80 | (ch & 0x3F));
                          }
                        }
                        return all;
                      }()}},
        // An inline memo and Numeric columns.
        RealFileCase{"jackcess_fixedNumericTestV2000.mdb", "", "test", "col1", {"some data"}},
        RealFileCase{"jackcess_fixedNumericTestV2000.mdb", "", "test", "col6", {"-1"}}));

TEST(Reader, PasswordIsCheckedWhereOneIsSet) {
  for (const char* file :
       {"mdbreader_V2000_with-password.mdb", "mdbreader_V2003_with-password.mdb"}) {
    // Opening with the right password first shows that the file itself reads. Each failure below
    // can then come only from the password check.
    auto db = Database::Open(RealJetFile(file).string(), "password");
    EXPECT_TRUE(db->header().has_password);
    // The wrong candidates are empty, a case change, a trailing space, a prefix and non-ASCII
    // text. All must fail with kWrongPassword, so the comparison is exact in case and in length.
    for (const char* wrong : {"", "Password", "password ", "passwor", "другой"}) {
      try {
        Database::Open(RealJetFile(file).string(), wrong);
        ADD_FAILURE() << file << " opened with '" << wrong << "'";
      } catch (const jet::Error& e) {
        EXPECT_EQ(e.code(), jet::ErrorCode::kWrongPassword);
        EXPECT_STREQ(e.what(), "wrong password");
      }
    }
  }
  // Without a stored password any password opens the file, as with the Jet engine.
  auto open = Database::Open(RealJetFile("jackcess_adox_jet4.mdb").string(), "whatever");
  EXPECT_FALSE(open->header().has_password);
  // This file has no user tables, so the list of table names must be empty.
  EXPECT_TRUE(open->TableNames().empty());
}

TEST(Reader, HeaderOfAnEncryptedFile) {
  auto db = Database::Open(RealJetFile("jackcessencrypt_db-enc.mdb").string(), "");
  // Both values are compared exactly as this file's header stores them; only the reading is
  // checked, not what they stand for.
  EXPECT_EQ(db->header().version, 1);
  EXPECT_EQ(db->header().database_key, 0xa7b773e0u);
  EXPECT_EQ(db->TableNames(), std::vector<std::string>{"Table1"});
}

TEST(Reader, LongValuesInAChainOfPagesAndMemos) {
  auto db = Database::Open(RealJetFile("jackcess_test2V2000.mdb").string(), "");
  const auto& t = db->GetTable("MSP_PROJECTS");
  EXPECT_EQ(t.columns.size(), 74u);  // its definition spans several pages
  auto rows = db->ListRows(t);
  ASSERT_EQ(rows.size(), 1u);
  const jet::Column* blob = t.FindColumn("RESERVED_BINARY_DATA");
  ASSERT_NE(blob, nullptr);
  // The expected bytes come from a separate data file. Its size is asserted first, so a missing or
  // truncated data file fails here rather than as a content mismatch.
  std::string expected = testing_support::ReadFile(RealJetFile("jackcess_test2BinData.dat"));
  ASSERT_EQ(expected.size(), 22970u);

  // The value is read two ways and both must equal the data file. ReadValue returns it whole, and
  // std::get throws if it is not Bytes. ReadLongValue passes it in chunks to the callback, and
  // more than one chunk shows it was followed across several pages.
  auto whole = std::get<jet::Bytes>(db->ReadValue(t, rows[0], *blob));
  EXPECT_EQ(std::string(whole.begin(), whole.end()), expected);
  std::string streamed;
  int chunks = 0;
  EXPECT_TRUE(db->ReadLongValue(t, rows[0], *blob, [&](std::span<const uint8_t> c) {
    streamed.append(c.begin(), c.end());
    ++chunks;
  }));
  EXPECT_EQ(streamed, expected);
  EXPECT_GT(chunks, 1);
  // LongValueLength gives the stored length without collecting the bytes. For a NULL memo below it
  // returns no value at all.
  EXPECT_EQ(db->LongValueLength(t, rows[0], *blob), 22970u);

  // Memo columns: one long, others short or NULL.
  std::size_t longest = 0;
  // Only memo columns are visited. Each must be either NULL with no long-value length, or text;
  // the longest text has 348 characters.
  int nulls = 0;
  for (const auto& c : t.columns) {
    if (c.type != jet::ColumnType::kMemo) continue;
    jet::Value v = db->ReadValue(t, rows[0], c);
    if (jet::IsNull(v)) {
      ++nulls;
      EXPECT_FALSE(db->LongValueLength(t, rows[0], c).has_value());
    } else {
      longest = std::max(longest, std::get<std::string>(v).size());
    }
  }
  EXPECT_EQ(longest, 348u);
  EXPECT_GT(nulls, 0);
}

TEST(Reader, RefusesWhatIsNotAJet4Database) {
  testing_support::TempDir dir;
  // jet3 and ace are copies of a valid Jet 4 file that differ from it only at offset 0x14, so that
  // single byte decides whether the file is refused.
  auto jet3 = testing_support::ReadFile(RealJetFile("jackcess_adox_jet4.mdb"));
  jet3[0x14] = 0;  // Jet 3
  auto ace = jet3;
  ace[0x14] = 2;  // Access 2007
  struct Case {
    const char* name;
    std::string bytes;
    jet::ErrorCode code;
  } cases[] = {
      {"empty", "", jet::ErrorCode::kNotJet},
      {"text", std::string(8192, 'x'), jet::ErrorCode::kNotJet},
      {"jet3", jet3, jet::ErrorCode::kNotJet},
      {"ace", ace, jet::ErrorCode::kNotJet},
  };
  // Each case is written into the temporary directory and opened with an empty password. It must
  // throw jet::Error with the case's code, and the message is printed on a mismatch.
  for (const auto& c : cases) {
    testing_support::WriteFile(dir / c.name, c.bytes);
    try {
      Database::Open((dir / c.name).string(), "");
      ADD_FAILURE() << c.name << " opened";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.code(), c.code) << c.name << ": " << e.what();
    }
  }
  // A file that does not exist is an I/O error rather than kNotJet, and its message must name the
  // path that was tried.
  try {
    Database::Open((dir / "missing.mdb").string(), "");
    ADD_FAILURE() << "a missing file opened";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.code(), jet::ErrorCode::kIo);
    EXPECT_NE(std::string(e.what()).find("missing.mdb"), std::string::npos);
  }
}

}  // namespace
