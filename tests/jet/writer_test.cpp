// The catalogue writer, checked through readers it did not write: mdbtools (mdb-export) and the
// npm package mdb-reader, plus the engine's own reader for a round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/catalog_writer.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/format.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using gamebox::GameRecord;
using jet::ErrorCode;
using nlohmann::json;
using testing_support::Pattern;
using testing_support::Run;
using testing_support::TempDir;
using Text = std::optional<std::string>;

// What one written file should hold: its password, the gametitle values of config and the rows of
// data, each in the order added. Every check compares rows by index, so readers must return rows
// in that order.
struct Catalogue {
  std::string password;
  std::vector<Text> titles;
  std::vector<GameRecord> games;
};

// Writes everything in one CatalogWriter: titles first, then games, then Finish. Nothing is caught
// here, so a thrown jet::Error fails the calling test.
void Write(const fs::path& path, const Catalogue& c) {
  gamebox::CatalogWriter writer(path.string(), c.password);
  for (const auto& t : c.titles) writer.AddTitle(t);
  for (const auto& g : c.games) writer.AddGame(g);
  writer.Finish();
}

std::string Repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Writes two digits per byte, high nibble first; for example, byte 0xAB becomes "ab", or "AB" when
// upper is set. Below, upper case is used for mdb-export's output and lower case for the
// mdb-reader dump.
std::string Hex(const jet::Bytes& b, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(2 * b.size());
  for (uint8_t v : b) {
    out += digits[v >> 4];
    out += digits[v & 15];
  }
  return out;
}

// Compares long strings without printing megabytes when they differ.
void ExpectSameText(const std::optional<std::string>& actual,
                    const std::optional<std::string>& expected, const std::string& where) {
  // Equal values, including two NULLs, pass at once. If only one side is NULL, the message says
  // which side holds a value.
  if (actual == expected) return;
  if (!actual || !expected) {
    ADD_FAILURE() << where << ": " << (actual ? "value" : "NULL") << " where "
                  << (expected ? "a value" : "NULL") << " was written";
    return;
  }
  // When the two lengths sum to under 400, EXPECT_EQ prints both strings in full. Longer ones
  // report only their sizes and the first differing index.
  if (actual->size() + expected->size() < 400) {
    EXPECT_EQ(*actual, *expected) << where;
    return;
  }
  // Because std::mismatch is given both ends, it stops at the shorter string. When one is a prefix
  // of the other, the index reported is the shorter length.
  auto diff = std::mismatch(actual->begin(), actual->end(), expected->begin(), expected->end());
  ADD_FAILURE() << where << ": " << actual->size() << " chars read, " << expected->size()
                << " written, first difference at " << (diff.first - actual->begin());
}

// ---- mdb-reader -----------------------------------------------------------------------------

json DumpWithMdbReader(const fs::path& file) {
  // A node script prints the file's contents as JSON. After a failed run an empty object is
  // returned, so the caller's check for "tables" fails cleanly instead of json::parse throwing on
  // empty output.
  auto script = testing_support::SourceDir() / "tests" / "oracles" / "mdb-reader-dump.mjs";
  auto r = Run({"node", script.string(), file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? json::parse(r.out) : json::object();
}

// A JSON null becomes NULL, and an object is a binary value whose "hex" member holds its bytes.
// Anything else must be a string, or get throws.
std::optional<std::string> JsonText(const json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_object()) return v.at("hex").get<std::string>();
  return v.get<std::string>();
}

std::optional<std::string> HexOf(const std::optional<jet::Bytes>& b, bool upper) {
  if (!b) return std::nullopt;
  return Hex(*b, upper);
}

// Every config and data row is compared by index against the catalogue. The id must be a JSON
// number or null, and pic and swf are compared as lower-case hex.
void ExpectMdbReaderSees(const fs::path& file, const Catalogue& c) {
  json dump = DumpWithMdbReader(file);
  ASSERT_TRUE(dump.contains("tables"));
  const json& config = dump["tables"]["config"];
  ASSERT_EQ(config.size(), c.titles.size());
  for (std::size_t i = 0; i < c.titles.size(); ++i) {
    ExpectSameText(JsonText(config[i]["gametitle"]), c.titles[i],
                   "mdb-reader config row " + std::to_string(i));
  }
  const json& data = dump["tables"]["data"];
  ASSERT_EQ(data.size(), c.games.size());
  for (std::size_t i = 0; i < c.games.size(); ++i) {
    const json& row = data[i];
    const GameRecord& g = c.games[i];
    std::string where = "mdb-reader data row " + std::to_string(i) + " ";
    EXPECT_EQ(row["id"], g.id ? json(*g.id) : json(nullptr)) << where;
    ExpectSameText(JsonText(row["title"]), g.title, where + "title");
    ExpectSameText(JsonText(row["pic"]), HexOf(g.pic, false), where + "pic");
    ExpectSameText(JsonText(row["swf"]), HexOf(g.swf, false), where + "swf");
    ExpectSameText(JsonText(row["swfname"]), g.swfname, where + "swfname");
    ExpectSameText(JsonText(row["memo"]), g.memo, where + "memo");
  }
}

// ---- mdbtools -------------------------------------------------------------------------------

using CsvRow = std::vector<std::optional<std::string>>;

// mdb-export's CSV: a header line, then one line a row; text and binary in double quotes ("" for
// a quote, newlines kept), numbers bare, NULL an empty unquoted field.
std::vector<CsvRow> ParseCsv(const std::string& s) {
  // Walks the text once, one field per step. Each field ends at a ',', a '\n' or the end of the
  // text, and the index is then moved past that separator.
  std::vector<CsvRow> rows;
  CsvRow row;
  std::size_t i = 0;
  while (i < s.size()) {
    // An unquoted field with no characters leaves field empty, which stands for NULL. A quoted
    // field always holds a string, even "", so NULL and empty text stay apart.
    std::optional<std::string> field;
    if (s[i] == '"') {
      field.emplace();
      for (++i; i < s.size(); ++i) {
        // A doubled quote adds one literal quote. A single quote closes the field, and i moves
        // onto the separator after it.
        if (s[i] == '"') {
          if (i + 1 < s.size() && s[i + 1] == '"') {
            *field += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          *field += s[i];
        }
      }
    } else {
      // An unquoted field runs up to the next comma or newline, or to the end of the text.
      std::size_t end = s.find_first_of(",\n", i);
      if (end == std::string::npos) end = s.size();
      if (end > i) field = s.substr(i, end - i);
      i = end;
    }
    row.push_back(field);
    // A newline or the end of the text after a field closes the row, and ++i then skips the
    // separator. For "a,b\n": a is read and i stops on ',' and moves on; b is read and i stops on
    // '\n', so the row is pushed and the loop ends. No empty row is added after a final newline.
    if (i >= s.size() || s[i] == '\n') {
      rows.push_back(std::move(row));
      row.clear();
    }
    ++i;
  }
  return rows;
}

std::vector<CsvRow> ExportWithMdbtools(const fs::path& file, const std::string& table,
                                       const CsvRow& header) {
  // "-b hex" prints binary columns as hex. stderr must also be empty, so warnings from mdb-export
  // fail the test.
  auto r = Run({"mdb-export", "-b", "hex", file.string(), table});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<CsvRow> rows = ParseCsv(r.out);
  if (rows.empty()) {
    ADD_FAILURE() << "mdb-export printed no header for " << table;
    return rows;
  }
  // The first CSV row must be exactly these column names in this order. It is removed so the row
  // indexes match the catalogue.
  EXPECT_EQ(rows.front(), header);
  rows.erase(rows.begin());
  return rows;
}

// Text as mdbtools 1.0 prints it: it cannot tell empty text from NULL, and it turns each half of
// a surrogate pair into '?'.
std::optional<std::string> AsMdbtoolsText(const Text& t) {
  // Empty text is mapped to NULL here, which is how mdb-export shows it.
  if (!t || t->empty()) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < t->size();) {
    auto b = static_cast<uint8_t>((*t)[i]);
    std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    out += n == 4 ? "??" : t->substr(i, n);
    i += n;
  }
  return out;
}

// mdb-export shows ids as decimal text and pic and swf as upper-case hex. Text is compared after
// the AsMdbtoolsText mapping.
void ExpectMdbtoolsSees(const fs::path& file, const Catalogue& c) {
  auto config = ExportWithMdbtools(file, "config", {"gametitle"});
  ASSERT_EQ(config.size(), c.titles.size());
  for (std::size_t i = 0; i < c.titles.size(); ++i) {
    ASSERT_EQ(config[i].size(), 1u);
    ExpectSameText(config[i][0], AsMdbtoolsText(c.titles[i]),
                   "mdbtools config row " + std::to_string(i));
  }
  auto data = ExportWithMdbtools(file, "data", {"id", "title", "pic", "swf", "swfname", "memo"});
  ASSERT_EQ(data.size(), c.games.size());
  for (std::size_t i = 0; i < c.games.size(); ++i) {
    const CsvRow& row = data[i];
    const GameRecord& g = c.games[i];
    std::string where = "mdbtools data row " + std::to_string(i) + " ";
    ASSERT_EQ(row.size(), 6u) << where;
    EXPECT_EQ(row[0], g.id ? Text(std::to_string(*g.id)) : std::nullopt) << where;
    ExpectSameText(row[1], AsMdbtoolsText(g.title), where + "title");
    ExpectSameText(row[2], HexOf(g.pic, true), where + "pic");
    ExpectSameText(row[3], HexOf(g.swf, true), where + "swf");
    ExpectSameText(row[4], AsMdbtoolsText(g.swfname), where + "swfname");
    ExpectSameText(row[5], AsMdbtoolsText(g.memo), where + "memo");
  }
}

// Both readers are run on the same file, so a fault visible to only one of them still fails the
// test.
void ExpectBothReadersSee(const fs::path& file, const Catalogue& c) {
  ExpectMdbReaderSees(file, c);
  ExpectMdbtoolsSees(file, c);
}

// ---- the raw file ---------------------------------------------------------------------------

// Data pages of the user tables (owned by neither MSysObjects, the long values, nor the maps):
// per owning table, its pages, its rows and the most rows one page holds.
struct TablePages {
  // Page numbers in increasing order, because the scan runs forward through the file.
  std::vector<uint32_t> pages;
  // The row counts of all these pages summed, and below it the largest count found on a single
  // page.
  std::size_t rows = 0;
  std::size_t most_rows = 0;
};

// Scans every complete page after page 0, ignoring a partial last page. Only pages whose first
// byte marks a data page count. Those owned by 0, by the catalog's tdef page, or whose bytes from
// offset 4 match kLongValueOwner are skipped. The rest are grouped by owner in a std::map.
std::map<uint32_t, TablePages> UserDataPages(const fs::path& file) {
  std::string bytes = testing_support::ReadFile(file);
  std::map<uint32_t, TablePages> out;
  for (std::size_t p = 1; (p + 1) * jet::kPageSize <= bytes.size(); ++p) {
    const auto* page = reinterpret_cast<const uint8_t*>(bytes.data() + p * jet::kPageSize);
    if (page[0] != jet::kPageData) continue;
    uint32_t owner = jet::Load32(page + jet::kDataOwner);
    if (owner == 0 || owner == jet::kCatalogTdefPage ||
        std::equal(jet::kLongValueOwner.begin(), jet::kLongValueOwner.end(), page + 4)) {
      continue;
    }
    TablePages& t = out[owner];
    t.pages.push_back(static_cast<uint32_t>(p));
    std::size_t rows = jet::Load16(page + jet::kDataRowCount);
    t.rows += rows;
    t.most_rows = std::max(t.most_rows, rows);
  }
  return out;
}

// Lists the file names in a directory, sorted, so the result can be compared with a fixed vector
// whatever order the directory gives.
std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

template <typename F>
jet::Error ErrorOf(F&& f) {
  try {
    f();
  } catch (const jet::Error& e) {
    return e;
  }
  ADD_FAILURE() << "no jet::Error thrown";
  return jet::Error(ErrorCode::kDamaged, "<none>");
}

// ---- catalogues -----------------------------------------------------------------------------

GameRecord FullGame(int32_t id) {
  // Every field is set. pic is 40 bytes and swf 20000, made by Pattern with seeds taken from the
  // id, so different games hold different bytes.
  return {id,
          "Game " + std::to_string(id),
          Pattern(40, static_cast<uint32_t>(id)),
          Pattern(20000, static_cast<uint32_t>(id) + 1000),
          "game" + std::to_string(id) + ".swf",
          "Memo of game " + std::to_string(id)};
}

// Every field kind, each of them NULL in some row, and text that tends to go wrong.
Catalogue SmallCatalogue() {
  Catalogue c;
  c.password = "Secret 7";
  c.titles = {"Probe catalogue 漢字", std::nullopt, "", "It's \"the\" one,\nreally"};
  for (int32_t i = 0; i < 7; ++i) c.games.push_back(FullGame(i + 1));
  // Each of the six fields is NULL in exactly one of the first six games.
  c.games[0].id.reset();
  c.games[1].title.reset();
  c.games[2].pic.reset();
  c.games[3].swf.reset();
  c.games[4].swfname.reset();
  c.games[5].memo.reset();
  c.games.push_back({});                                           // all NULL
  c.games.push_back({7, "", jet::Bytes{}, jet::Bytes{}, "", ""});  // empty, not NULL; id repeats
  // Covers both int32 extremes as ids, a one-byte pic and non-ASCII text in several scripts.
  c.games.push_back({std::numeric_limits<int32_t>::min(), "Spél ゲーム 漢字", jet::Bytes{0},
                     jet::Bytes{'C', 'W', 'S', 10}, "ゲーム.swf", "Мемо: привет, 漢字"});
  // These characters lie outside the BMP, so each takes two UTF-16 units; 127 emoji plus "x" below
  // makes 255 units.
  c.games.push_back({std::numeric_limits<int32_t>::max(), "Emoji 😀 and 𝄞", std::nullopt,
                     Pattern(300, 9), "😀.swf", "Outside the BMP: 😀𝄞🀄 end"});
  c.games.push_back({-1, "Pac-Man's 'Revenge'", std::nullopt, Pattern(70, 10), "o'brien's.swf",
                     "It's a \"quoted\", comma'd\nmulti-line memo"});
  // 255 UTF-16 units each: compressed, CJK, and pairs of units for each emoji.
  c.games.push_back(
      {0, Repeat("é", 255), std::nullopt, std::nullopt, Repeat("漢", 255), Repeat("😀", 127) + "x"});
  // Memos around the length up to which Latin-1 text is stored compressed, and long ones in
  // UTF-16 with characters outside the BMP.
  c.games.push_back({1, "m1", std::nullopt, std::nullopt, "m1", Repeat("é", 1024)});
  // One character longer than the memo above it. Together the two straddle the compression limit.
  c.games.push_back({1, "m2", std::nullopt, std::nullopt, "m2", Repeat("é", 1025)});
  // This memo repeats a character outside the BMP 2000 times, so it cannot be compressed and must
  // use surrogate pairs.
  c.games.push_back({1, "m3", std::nullopt, std::nullopt, "m3", Repeat("été 𝄞 ", 2000)});
  // This memo is 80000 ASCII characters, far past the limit up to which Latin-1 text is
  // compressed.
  c.games.push_back({1, "m4", std::nullopt, std::nullopt, "m4", Repeat("ab", 40000)});
  return c;
}

TEST(CatalogWriter, SmallCatalogueReadsBackThroughBothReaders) {
  TempDir dir;
  Catalogue c = SmallCatalogue();
  Write(dir / "small.mdb", c);
  ExpectBothReadersSee(dir / "small.mdb", c);
  // Only the finished file may remain in the directory, with no temporary file beside it.
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"small.mdb"});
}

TEST(CatalogWriter, SmallCatalogueReadsBackThroughTheEngine) {
  TempDir dir;
  Catalogue c = SmallCatalogue();
  Write(dir / "small.mdb", c);
  // The engine's own reader must accept the file with the password it was written with.
  auto db = jet::Database::Open((dir / "small.mdb").string(), c.password);
  EXPECT_EQ(db->TableNames(), (std::vector<std::string>{"config", "data"}));
  auto text = [](const jet::Value& v) -> Text {
    if (jet::IsNull(v)) return std::nullopt;
    return std::get<std::string>(v);
  };
  const jet::Table& config = db->GetTable("config");
  auto config_rows = db->ListRows(config);
  ASSERT_EQ(config_rows.size(), c.titles.size());
  for (std::size_t i = 0; i < config_rows.size(); ++i) {
    EXPECT_EQ(text(db->ReadValue(config, config_rows[i], *config.FindColumn("gametitle"))),
              c.titles[i]);
  }
  const jet::Table& data = db->GetTable("data");
  auto rows = db->ListRows(data);
  ASSERT_EQ(rows.size(), c.games.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const GameRecord& g = c.games[i];
    auto field = [&](const char* name) {
      return db->ReadValue(data, rows[i], *data.FindColumn(name));
    };
    auto bytes = [](const jet::Value& v) -> std::optional<jet::Bytes> {
      if (jet::IsNull(v)) return std::nullopt;
      return std::get<jet::Bytes>(v);
    };
    jet::Value id = field("id");
    // The id comes back as int64_t and is compared as an optional, so NULL and each value are
    // checked alike.
    EXPECT_EQ(jet::IsNull(id) ? std::nullopt : std::optional<int64_t>(std::get<int64_t>(id)),
              g.id ? std::optional<int64_t>(*g.id) : std::nullopt)
        << "row " << i;
    EXPECT_EQ(text(field("title")), g.title) << "row " << i;
    EXPECT_EQ(bytes(field("pic")), g.pic) << "row " << i;
    EXPECT_EQ(bytes(field("swf")), g.swf) << "row " << i;
    EXPECT_EQ(text(field("swfname")), g.swfname) << "row " << i;
    ExpectSameText(text(field("memo")), g.memo, "memo of row " + std::to_string(i));
  }
  // "secret 7" differs from "Secret 7" only by the case of one letter, so the password check is
  // case-sensitive.
  EXPECT_EQ(ErrorOf([&] { jet::Database::Open((dir / "small.mdb").string(), "secret 7"); }).code(),
            ErrorCode::kWrongPassword);
}

// Long values stay in the row up to 64 bytes, take one row of a shared page up to 4064, and
// become chains of 4072-byte pieces beyond that. Every row mixes sizes so values of several
// rows share pages and pages fill up mid-row.
TEST(CatalogWriter, LongValuesAtTheStorageBoundariesReadBack) {
  // 8144 is 2×4072 and 12217 is 3×4072+1. Together with 64/65, 4064/4065 and 4072/4073, each
  // boundary is hit at, just below and just above. swf takes the size five places on, so pic and
  // swf in one row differ.
  const std::size_t kSizes[] = {0,    1,    63,   64,   65,   66,   2000, 4063,
                                4064, 4065, 4072, 4073, 8144, 8145, 12217};
  // Stored sizes: compressed Latin-1 is two bytes plus one a character, other text two a unit.
  const std::string kMemos[] = {Repeat("a", 62),   Repeat("a", 63),   Repeat("Ω", 32),
                                Repeat("Ω", 33),   Repeat("Ω", 2032), Repeat("Ω", 2033),
                                Repeat("Ω", 2036), Repeat("Ω", 2037), Repeat("😀", 1018),
                                Repeat("a", 1024), Repeat("a", 1025)};
  Catalogue c;
  std::size_t n = std::size(kSizes);
  for (std::size_t i = 0; i < n; ++i) {
    auto id = static_cast<int32_t>(i);
    // Ids run from 0 to 14. The memos cycle through all 11, so several rows of different sizes
    // share long-value pages.
    c.games.push_back({id, "row " + std::to_string(i), Pattern(kSizes[i], id),
                       Pattern(kSizes[(i + 5) % n], id + 100), "s", kMemos[i % std::size(kMemos)]});
  }
  TempDir dir;
  Write(dir / "sizes.mdb", c);
  ExpectBothReadersSee(dir / "sizes.mdb", c);
}

TEST(CatalogWriter, MultiMegabyteMovieIsByteExact) {
  Catalogue c;
  c.titles = {"Movies"};
  // A 1 MB pic and a 5 MB swf in one row, followed by a small row. This checks the chains and
  // whatever is written after them.
  c.games.push_back({1, "Big", Pattern(1'000'000, 1), Pattern(5'000'000, 2), "big.swf", "big"});
  c.games.push_back({2, "After", Pattern(100, 3), Pattern(5000, 4), "after.swf", "after"});
  TempDir dir;
  Write(dir / "big.mdb", c);
  ExpectBothReadersSee(dir / "big.mdb", c);
}

// Thousands of games spread the data table's pages over far more than the 512 pages an inline
// usage map covers, and very short config rows would put more than 255 rows on a page.
TEST(CatalogWriter, ThousandsOfRowsSpanManyPages) {
  Catalogue c;
  c.password = "many";
  // Every third title is NULL and the rest are one letter, so rows are tiny. 1000 rows at no more
  // than 255 a page gives 255, 255, 255 and 235, which is four pages.
  for (int i = 0; i < 1000; ++i) {
    if (i % 3 == 0) {
      c.titles.push_back(std::nullopt);
    } else {
      c.titles.push_back(std::string(1, static_cast<char>('a' + i % 26)));
    }
  }
  for (int32_t i = 0; i < 3000; ++i) {
    // Ids repeat every 500 rows. swf sizes vary as i*37 % 5000, and the optional fields are set on
    // every 7th, 11th or 13th game.
    GameRecord g{i % 500,      "Game " + std::to_string(i),
                 std::nullopt, Pattern(static_cast<std::size_t>(i * 37 % 5000), i),
                 std::nullopt, std::nullopt};
    if (i % 7 == 0) g.swfname = "g" + std::to_string(i) + ".swf";
    if (i % 11 == 0) g.pic = Pattern(static_cast<std::size_t>(i % 300), i + 7);
    if (i % 13 == 0) g.memo = "memo " + std::to_string(i);
    c.games.push_back(std::move(g));
  }
  TempDir dir;
  Write(dir / "many.mdb", c);

  std::map<std::size_t, TablePages> by_rows;
  // Grouping by row count tells the two tables apart without knowing their tdef pages. The
  // assertion that there are two groups rules out any other owner.
  for (const auto& [owner, t] : UserDataPages(dir / "many.mdb")) by_rows[t.rows] = t;
  ASSERT_EQ(by_rows.size(), 2u);
  const TablePages& config = by_rows[1000];
  const TablePages& data = by_rows[3000];
  EXPECT_EQ(config.most_rows, 255u);
  EXPECT_EQ(config.pages.size(), 4u);
  EXPECT_LE(data.most_rows, 255u);
  ASSERT_GE(data.pages.size(), 2u);
  // More than 512 pages between the first and last data pages means they span beyond what an
  // inline usage map covers.
  EXPECT_GT(data.pages.back() - data.pages.front(), 512u);
  ExpectBothReadersSee(dir / "many.mdb", c);
}

TEST(CatalogWriter, EmptyTablesReadBackEmpty) {
  TempDir dir;
  Catalogue nothing;
  // No titles and no games: both tables must exist and read back with zero rows.
  Write(dir / "nothing.mdb", nothing);
  ExpectBothReadersSee(dir / "nothing.mdb", nothing);
  Catalogue titles_only;
  titles_only.titles = {"Only a title"};
  Write(dir / "titles.mdb", titles_only);
  ExpectBothReadersSee(dir / "titles.mdb", titles_only);
}

// Among these, "abcdefghij0123456789" and 10 emoji are each 20 UTF-16 units. Tabs, quotes and
// non-ASCII text are included too.
TEST(CatalogWriter, PasswordReadsBackThroughMdbReader) {
  const std::string kPasswords[] = {
      "", "secret", "abcdefghij0123456789", "pässwörd 漢字", Repeat("😀", 10), "a b\tc'\""};
  for (const auto& password : kPasswords) {
    SCOPED_TRACE(password);
    TempDir dir;
    // A catalogue with this password, the single title "t" and no games. The dump must show the
    // password, or null when it is empty.
    Write(dir / "pw.mdb", {password, {"t"}, {}});
    json dump = DumpWithMdbReader(dir / "pw.mdb");
    EXPECT_EQ(dump["password"], password.empty() ? json(nullptr) : json(password));
  }
}

struct BadInputCase {
  const char* name;
  // The one bad call to make on a writer that already holds a row in each table. code and
  // message_part are what its jet::Error must carry.
  std::function<void(gamebox::CatalogWriter&)> act;
  ErrorCode code;
  const char* message_part;
};

// A rejected call writes nothing: the catalogue finished afterwards holds the rows before it.
TEST(CatalogWriter, RejectsBadInputAndKeepsGoing) {
  // Copies FullGame(5) and applies one change, so each bad game differs from a valid one in a
  // single field.
  auto game = [](auto change) {
    GameRecord g = FullGame(5);
    change(g);
    return g;
  };
  // Titles and swfnames are limited to 255 UTF-16 units; 255 pass in SmallCatalogue and 256 fail
  // here. 128 emoji are 256 units and fail although they are only 128 characters. Invalid UTF-8
  // includes a stray 0xFF, a truncated sequence, an encoded surrogate, and an overlong encoding
  // after 5000 valid bytes, which shows the whole value is checked.
  const BadInputCase kCases[] = {
      {"title of 256 units",
       [&](auto& w) { w.AddGame(game([](auto& g) { g.title = std::string(256, 't'); })); },
       ErrorCode::kInvalidArgument, "title"},
      {"title of 128 emoji, 256 units",
       [&](auto& w) { w.AddGame(game([](auto& g) { g.title = Repeat("😀", 128); })); },
       ErrorCode::kInvalidArgument, "title"},
      {"swfname of 256 units",
       [&](auto& w) { w.AddGame(game([](auto& g) { g.swfname = Repeat("漢", 256); })); },
       ErrorCode::kInvalidArgument, "swfname"},
      {"gametitle of 256 units", [](auto& w) { w.AddTitle(std::string(256, 'g')); },
       ErrorCode::kInvalidArgument, "gametitle"},
      {"title not UTF-8", [&](auto& w) { w.AddGame(game([](auto& g) { g.title = "bad \xff"; })); },
       ErrorCode::kInvalidArgument, "title is not valid UTF-8"},
      {"swfname cut inside a character",
       [&](auto& w) { w.AddGame(game([](auto& g) { g.swfname = "x\xc3"; })); },
       ErrorCode::kInvalidArgument, "swfname is not valid UTF-8"},
      {"short memo with an encoded surrogate",
       [&](auto& w) { w.AddGame(game([](auto& g) { g.memo = "a\xed\xa0\x80"; })); },
       ErrorCode::kInvalidArgument, "memo is not valid UTF-8"},
      {"long memo, bad at its end",
       [&](auto& w) {
         w.AddGame(game([](auto& g) { g.memo = std::string(5000, 'm') + "\xc0\x80"; }));
       },
       ErrorCode::kInvalidArgument, "memo is not valid UTF-8"},
      {"gametitle not UTF-8", [](auto& w) { w.AddTitle("\x80"); }, ErrorCode::kInvalidArgument,
       "gametitle is not valid UTF-8"},
  };
  for (const auto& bad : kCases) {
    SCOPED_TRACE(bad.name);
    TempDir dir;
    // c begins with the rows written before the bad call. The rows written after it are appended,
    // so c ends up describing the finished file.
    Catalogue c{"pw", {"before"}, {FullGame(1)}};
    {
      gamebox::CatalogWriter writer((dir / "c.mdb").string(), c.password);
      writer.AddTitle(c.titles[0]);
      writer.AddGame(c.games[0]);
      jet::Error e = ErrorOf([&] { bad.act(writer); });
      EXPECT_EQ(e.code(), bad.code);
      // The message must name the field that was refused.
      EXPECT_NE(std::string(e.what()).find(bad.message_part), std::string::npos) << e.what();
      c.titles.push_back("after");
      c.games.push_back(FullGame(2));
      writer.AddTitle(c.titles[1]);
      writer.AddGame(c.games[1]);
      // Finish must succeed after a refused call. The file must then hold exactly "before" and
      // "after" and games 1 and 2.
      writer.Finish();
    }
    ExpectMdbReaderSees(dir / "c.mdb", c);
  }
}

TEST(CatalogWriter, RejectsBadPasswordsWithoutCreatingAFile) {
  // The limit is 20 UTF-16 units, counted in units and not characters. The last password is not
  // valid UTF-8.
  const char* kPasswords[] = {"abcdefghij0123456789x",  // 21 units
                              "😀😀😀😀😀😀😀😀😀😀x",            // 11 characters, 21 units
                              "pass\xfe"};
  for (const char* password : kPasswords) {
    SCOPED_TRACE(password);
    TempDir dir;
    jet::Error e = ErrorOf([&] { gamebox::CatalogWriter((dir / "c.mdb").string(), password); });
    EXPECT_EQ(e.code(), ErrorCode::kInvalidArgument);
    EXPECT_NE(std::string(e.what()).find("password"), std::string::npos) << e.what();
    // The message must not echo the password it refused.
    EXPECT_EQ(std::string(e.what()).find(password), std::string::npos) << "message shows it";
    EXPECT_TRUE(FilesIn(dir.path()).empty());
  }
}

TEST(CatalogWriter, LeavesNoFileBehindUnlessFinished) {
  TempDir dir;
  {
    // The writer is destroyed without Finish, and the directory must end up empty, temporary file
    // included.
    gamebox::CatalogWriter writer((dir / "unfinished.mdb").string(), "pw");
    writer.AddTitle("t");
    writer.AddGame(FullGame(1));
  }
  EXPECT_TRUE(FilesIn(dir.path()).empty());

  // The catalogue it replaces stays whole until Finish().
  testing_support::WriteFile(dir / "c.mdb", "previous catalogue");
  Catalogue c{"", {"new"}, {FullGame(1)}};
  {
    gamebox::CatalogWriter writer((dir / "c.mdb").string(), "");
    writer.AddTitle(c.titles[0]);
    writer.AddGame(c.games[0]);
    // While writing is in progress the target keeps its old bytes, so rows go to another file
    // until Finish.
    EXPECT_EQ(testing_support::ReadFile(dir / "c.mdb"), "previous catalogue");
    writer.Finish();
    // Once finished, the writer refuses further rows with kInvalidArgument.
    EXPECT_EQ(ErrorOf([&] { writer.AddTitle("late"); }).code(), ErrorCode::kInvalidArgument);
  }
  // Only c.mdb remains, now holding the new catalogue instead of the old text.
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"c.mdb"});
  ExpectMdbReaderSees(dir / "c.mdb", c);
}

TEST(CatalogWriter, FileErrorsNameThePath) {
  TempDir dir;
  auto missing = dir / "no-such-folder" / "c.mdb";
  // A writer in a folder that does not exist fails at once with kIo. The message holds both the
  // path and the system's error text.
  jet::Error e = ErrorOf([&] { gamebox::CatalogWriter(missing.string(), ""); });
  EXPECT_EQ(e.code(), ErrorCode::kIo);
  EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
  EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();

  // A folder where the catalogue should go: everything works until it is moved into place.
  fs::create_directory(dir / "taken.mdb");
  testing_support::WriteFile(dir / "taken.mdb" / "inside", "x");
  {
    // Construction and AddGame succeed because they write elsewhere. Only Finish, which has to put
    // the file in place of a non-empty folder, fails.
    gamebox::CatalogWriter writer((dir / "taken.mdb").string(), "");
    writer.AddGame(FullGame(1));
    e = ErrorOf([&] { writer.Finish(); });
    EXPECT_EQ(e.code(), ErrorCode::kIo);
    EXPECT_NE(std::string(e.what()).find((dir / "taken.mdb").string()), std::string::npos)
        << e.what();
  }
  // After the failed Finish the folder and its file are untouched, and no temporary file is left
  // beside it.
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"taken.mdb"});
  EXPECT_EQ(FilesIn(dir / "taken.mdb"), std::vector<std::string>{"inside"});
}

// Needs about 1.5 GB of memory for the values themselves; the writer checks sizes before it
// writes or encodes anything.
TEST(CatalogWriter, RefusesToPassTwoGigabytes) {
  TempDir dir;
  Catalogue c{"", {}, {FullGame(1)}};
  gamebox::CatalogWriter writer((dir / "c.mdb").string(), "");
  writer.AddGame(c.games[0]);
  auto temp_size = [&] {
    auto names = FilesIn(dir.path());
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? 0 : fs::file_size(dir / names[0]);
  };
  // Taken after one good game. Every refused call below must leave the temporary file at this
  // size.
  std::uintmax_t size_before = temp_size();

  // One memo beyond what a long value's 30-bit length holds: 2^29 characters, stored in UTF-16.
  GameRecord g{2, "huge", std::nullopt, std::nullopt, "huge.swf", std::string(1u << 29, 'a')};
  // 2^29 'a' characters are past the compression limit and stored as UTF-16, which is 2^30 bytes.
  // That is one more than a 30-bit length can hold.
  jet::Error e = ErrorOf([&] { writer.AddGame(g); });
  EXPECT_EQ(e.code(), ErrorCode::kTooLarge);
  EXPECT_NE(std::string(e.what()).find("memo"), std::string::npos) << e.what();

  // Two values that fit one by one but not together in 2 GB.
  g.memo->pop_back();
  g.pic.emplace();
  g.pic->reserve(jet::kLongValueLengthMask + 1);
  // Each value now fits on its own, but together they pass 2 GB.
  g.pic->resize(jet::kLongValueLengthMask);
  e = ErrorOf([&] { writer.AddGame(g); });
  EXPECT_EQ(e.code(), ErrorCode::kTooLarge);
  EXPECT_NE(std::string(e.what()).find("2 GB"), std::string::npos) << e.what();

  g.memo.reset();
  // With the memo gone, pic alone is one byte past the largest length. The message must name pic.
  g.pic->push_back(0);
  e = ErrorOf([&] { writer.AddGame(g); });
  EXPECT_EQ(e.code(), ErrorCode::kTooLarge);
  EXPECT_NE(std::string(e.what()).find("pic"), std::string::npos) << e.what();

  EXPECT_EQ(temp_size(), size_before);
  writer.Finish();
  // The finished file holds only game 1, showing that the refused games left nothing behind.
  ExpectMdbReaderSees(dir / "c.mdb", c);
}

}  // namespace
