// The gamebox-catalog tool, run as scripts run it: a separate process, judged by its exit code,
// its output and its one-line error messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing_support::CatalogTool;
using testing_support::CommandResult;
using testing_support::ReadFile;
using testing_support::RealJetFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Each byte becomes two lowercase hex digits, high nibble first, so the byte 0xA5 gives "a5".
// Reading bytes as unsigned char keeps the shift right for values of 0x80 and above. The result
// matches the {"hex": ...} form the tests expect dump to print for binary columns.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0F];
  }
  return out;
}

// Bytes of every value 0..255, repeated, so that any mangling of binary data shows.
std::string BinaryBytes(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  // Byte i is (i * 7 + seed) mod 256. Because 7 is odd, any 256 bytes in a row hold each value
  // exactly once. With seed 1 the bytes run 1, 8, 15, ...; size 1 with seed 200 gives the single
  // byte 200.
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + seed) & 0xFF);
  return out;
}

// The tool reads its password setting from the environment and the user's config folder; each
// test gets a home of its own and nothing configured, and the environment is put back afterwards.
class CatalogToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old values of all three variables are saved before anything is changed. An unset
    // variable is stored as nullopt, so TearDown can unset it again instead of setting it to an
    // empty string.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "GAMEBOX_CATALOG_PASSWORD"}) {
      const char* value = std::getenv(name);
      saved_env_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    // The folder is created before HOME points at it, so the tool's lookup under ~/.config finds
    // an empty home rather than the runner's real one.
    fs::create_directories(dir_ / "home");
    ::setenv("HOME", (dir_ / "home").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("GAMEBOX_CATALOG_PASSWORD");
  }

  void TearDown() override {
    // Tests in this file set GAMEBOX_CATALOG_PASSWORD and XDG_CONFIG_HOME while they run. Without
    // this restore, those values would carry into later tests in the same process.
    for (const auto& [name, value] : saved_env_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  static CommandResult Tool(std::vector<std::string> args) {
    // The tool's own path goes first, as argv[0]. The vector is taken by value, so the caller's
    // list is left as it was. The password-setting tests rely on variables changed with setenv
    // reaching the child process.
    args.insert(args.begin(), CatalogTool().string());
    return testing_support::Run(args);
  }

  // A failure as scripts see it: exit 1 and exactly one line naming the program.
  static void ExpectFailure(const CommandResult& r, const std::string& fragment) {
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("gamebox-catalog: ")) << r.err;
    // This must stop the test before the next check: on an empty string, size() - 1 wraps to the
    // largest size_t and the comparison would mean nothing.
    ASSERT_FALSE(r.err.empty());
    // The first newline is the last character only when the message is exactly one line ending in
    // a newline. For "gamebox-catalog: x\n" the size is 19 and the newline sits at 18.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
    EXPECT_NE(r.err.find(fragment), std::string::npos)
        << "expected '" << fragment << "' in: " << r.err;
  }

  // Writes a manifest and returns its path.
  fs::path WriteManifest(const ordered_json& manifest, const std::string& name = "games.json") {
    // The manifest's file paths, such as "t.jpg", are written relative to this folder. The error
    // expected in ErrorsAreOneLineAndExitOne shows that the tool resolves them against the
    // manifest's folder.
    WriteFile(dir_ / name, manifest.dump(2));
    return dir_ / name;
  }

  fs::path CreateCatalogue(const std::string& password, const std::string& name = "cat.mdb") {
    // The 9-byte thumbnail and the absent movie and memo are why a listing of this catalogue reads
    // "1\ta\t\t9\t0\t0".
    WriteFile(dir_ / "t.jpg", "thumbnail");
    auto manifest = WriteManifest(ordered_json::parse(R"({"title": "T", "games": [
        {"id": 1, "title": "a", "pic": "t.jpg", "swfname": null, "memo": null}]})"));
    auto r = Tool({"create", "--manifest", manifest.string(), "--out", (dir_ / name).string(),
                   "--password", password});
    // EXPECT rather than ASSERT, because ASSERT_* may only be used in functions that return void.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return dir_ / name;
  }

  TempDir dir_;
  // Maps each variable name to its value before the test; nullopt means the variable was unset.
  std::map<std::string, std::optional<std::string>> saved_env_;
};

TEST_F(CatalogToolTest, CreateListDumpExtractRoundTrip) {
  fs::create_directories(dir_ / "art");
  // The three sizes cover a thumbnail several pages long, a movie spread over many pages and a
  // one-byte thumbnail.
  const std::string thumb = BinaryBytes(3000, 1);
  const std::string movie = BinaryBytes(70000, 5);  // many pages of long-value chain
  const std::string thumb2 = BinaryBytes(1, 200);
  WriteFile(dir_ / "thumb.jpg", thumb);
  WriteFile(dir_ / "game.swf", movie);
  WriteFile(dir_ / "art" / "t2.jpg", thumb2);
  // The memo is put in after parsing, replacing the "LONG" placeholder, so the raw JSON literal
  // stays short.
  const std::string long_memo(5000, 'm');
  auto manifest = ordered_json::parse(R"({
    "title": "  游戏盒 Collection  ",
    "games": [
      {"id": 7, "title": "星际跳跃 Star", "pic": "thumb.jpg", "swf": "game.swf",
       "swfname": "星际.swf", "memo": "说明: 漢字 😀"},
      {"id": -3, "title": null, "pic": null, "swfname": null, "memo": null},
      {"id": 2147483647, "title": "", "pic": "art/t2.jpg", "swf": "game.swf",
       "swfname": "x.swf", "memo": "LONG"}
    ]})");
  manifest["games"][2]["memo"] = long_memo;
  auto manifest_path = WriteManifest(manifest);
  const auto catalogue = dir_ / "out" / "catalog.mdb";
  fs::create_directories(dir_ / "out");
  // The password holds a non-ASCII letter, so its encoding takes part in the round trip.
  const std::string password = "s3cret-Päss";

  auto created = Tool({"create", "--manifest", manifest_path.string(), "--out", catalogue.string(),
                       "--password", password});
  ASSERT_EQ(created.exit_code, 0) << created.err;
  // A successful create prints nothing on either stream.
  EXPECT_EQ(created.out, "");
  EXPECT_EQ(created.err, "");

  // Each listed line is id, title, swfname, pic size, swf size and memo length, separated by tabs.
  // The header line has the title's outer spaces trimmed. Game 7's memo counts 2+1+1+2+1+2 = 9. A
  // game with all nulls shows empty fields and zeros.
  auto listed = Tool({"list", catalogue.string(), "--password", password});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  // Ordered by id; memo lengths in UTF-16 units (the emoji counts twice).
  EXPECT_EQ(listed.out,
            "游戏盒 Collection\n"
            "-3\t\t\t0\t0\t0\n"
            "7\t星际跳跃 Star\t星际.swf\t3000\t70000\t9\n"
            "2147483647\t\tx.swf\t1\t70000\t5000\n");

  auto dumped = Tool({"dump", catalogue.string(), "--password", password});
  ASSERT_EQ(dumped.exit_code, 0) << dumped.err;
  ordered_json dump = ordered_json::parse(dumped.out);
  // Only the two tables, config and data, may appear; the first 2000 characters of the output help
  // show any other.
  ASSERT_EQ(dump["tables"].size(), 2u) << dumped.out.substr(0, 2000);
  // The dump keeps the title's outer spaces, unlike the list header.
  EXPECT_EQ(dump["tables"]["config"],
            ordered_json::parse(R"([{"gametitle": "  游戏盒 Collection  "}])"));
  const ordered_json& rows = dump["tables"]["data"];
  ASSERT_EQ(rows.size(), 3u);
  auto blob = [](const std::optional<std::string>& bytes) {
    // An absent blob is JSON null. A present one is an object holding its hex text.
    return bytes ? ordered_json{{"hex", Hex(*bytes)}} : ordered_json(nullptr);
  };
  const std::vector<std::optional<std::string>> pics = {thumb, std::nullopt, thumb2};
  const std::vector<std::optional<std::string>> swfs = {movie, std::nullopt, movie};
  // Rows come back in the order they were stored, which is manifest order (7, -3, 2147483647), not
  // the id order that list uses.
  for (std::size_t i = 0; i < 3; ++i) {
    const ordered_json& game = manifest["games"][i];
    ordered_json expected = {{"id", game["id"]},           {"title", game["title"]},
                             {"pic", blob(pics[i])},       {"swf", blob(swfs[i])},
                             {"swfname", game["swfname"]}, {"memo", game["memo"]}};
    // Stored order, columns in definition order: compared as text so key order counts.
    EXPECT_EQ(rows[i].dump(), expected.dump()) << "row " << i;
  }

  auto out = dir_ / "extracted" / "movie.swf";
  fs::create_directories(out.parent_path());
  auto swf = Tool({"extract", catalogue.string(), "--id", "2147483647", "--field", "swf", "--out",
                   out.string(), "--password", password});
  ASSERT_EQ(swf.exit_code, 0) << swf.err;
  EXPECT_EQ(ReadFile(out), movie);
  // The "--id=7" and "--field=pic" spellings are checked alongside the separate-argument form.
  auto pic = Tool({"extract", catalogue.string(), "--id=7", "--field=pic", "--out", out.string(),
                   "--password", password});
  ASSERT_EQ(pic.exit_code, 0) << pic.err;
  EXPECT_EQ(ReadFile(out), thumb) << "an existing file is replaced";

  auto none = Tool({"extract", catalogue.string(), "--id", "-3", "--field", "pic", "--out",
                    (dir_ / "extracted" / "none.jpg").string(), "--password", password});
  // A game whose pic is null fails extraction with exit 1, not with an empty file.
  ExpectFailure(none, "game -3 has no pic");
  // Neither the refused file nor a temporary one is left behind.
  std::vector<std::string> left;
  // The directory listing must hold only the earlier movie.swf: no none.jpg and no temporary file.
  for (const auto& entry : fs::directory_iterator(out.parent_path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"movie.swf"});

  // No output of any command, successful or failed, may echo the password.
  for (const auto& r : {created, listed, dumped, swf, pic, none}) {
    EXPECT_EQ(r.out.find(password), std::string::npos);
    EXPECT_EQ(r.err.find(password), std::string::npos);
  }
}

TEST_F(CatalogToolTest, CatalogueWithNoGamesAndNullTitle) {
  auto manifest = WriteManifest(ordered_json::parse(R"({"title": null, "games": []})"));
  auto catalogue = dir_ / "empty.mdb";
  // No --password is given here or at list and dump, so create and read agree on the same built-in
  // default.
  ASSERT_EQ(
      Tool({"create", "--manifest", manifest.string(), "--out", catalogue.string()}).exit_code, 0);
  auto listed = Tool({"list", catalogue.string()});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  // An empty game list with a null title gives a single empty title line and no game lines.
  EXPECT_EQ(listed.out, "\n");
  auto dumped = Tool({"dump", catalogue.string()});
  ASSERT_EQ(dumped.exit_code, 0) << dumped.err;
  // A null title is stored as a null gametitle, not as an empty string, and the data table is
  // present but empty.
  EXPECT_EQ(ordered_json::parse(dumped.out),
            ordered_json::parse(R"({"tables": {"config": [{"gametitle": null}], "data": []}})"));
}

// The password defaults to "x" even for files without one; the tests expect such files to open
// regardless. On output that is not JSON this returns a null value, so the caller's checks fail
// instead of the test aborting.
ordered_json DumpReal(const std::string& name, const std::string& password = "x") {
  auto r = testing_support::Run(
      {CatalogTool().string(), "dump", RealJetFile(name).string(), "--password", password});
  EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
  EXPECT_EQ(r.err, "");
  try {
    return ordered_json::parse(r.out);
  } catch (const std::exception& e) {
    ADD_FAILURE() << name << ": output is not JSON: " << e.what();
    return {};
  }
}

TEST_F(CatalogToolTest, DumpsRealJetFiles) {
  // What the files hold comes from SOURCES.md and mdbtools' reading of them.
  ordered_json unicode = DumpReal("jackcess_testUnicodeCompV2003.mdb");
  // The unicode table is expected to hold 8 rows; the checks below pick out rows 4 and 2.
  ASSERT_EQ(unicode["tables"]["Table"].size(), 8u);
  EXPECT_EQ(unicode["tables"]["Table"][4],
            ordered_json::parse(R"({"ID": 5, "Unicode": "漢字仮名交じり文"})"));
  EXPECT_EQ(unicode["tables"]["Table"][2]["Unicode"], "Мир");

  ordered_json with_password = DumpReal("mdbreader_V2000_with-password.mdb", "password");
  EXPECT_EQ(with_password, ordered_json::parse(R"({"tables": {"Table1": [
      {"ID": 1, "Data": "One"}, {"ID": 2, "Data": "Two"}, {"ID": 3, "Data": "Three"}]}})"));

  ordered_json numeric = DumpReal("jackcess_fixedNumericTestV2000.mdb");
  EXPECT_EQ(numeric, ordered_json::parse(R"({"tables": {"test": [{"col1": "some data",
      "col2": 1, "col3": 0, "col4": 0, "col5": 4, "col6": -1, "col7": 1}]}})"));

  ordered_json project = DumpReal("jackcess_test2V2000.mdb");
  ASSERT_EQ(project["tables"]["MSP_PROJECTS"].size(), 1u);
  const ordered_json& row = project["tables"]["MSP_PROJECTS"][0];
  // The single project row must carry all 74 of its columns, nulls included.
  EXPECT_EQ(row.size(), 74u);
  // The binary column must match the bytes of the companion .dat file exactly, as hex.
  EXPECT_EQ(row["RESERVED_BINARY_DATA"],
            (ordered_json{{"hex", Hex(ReadFile(RealJetFile("jackcess_test2BinData.dat")))}}));

  // A database with no user tables dumps as an empty tables object.
  EXPECT_EQ(DumpReal("jackcess_adox_jet4.mdb"), ordered_json::parse(R"({"tables": {}})"));
  EXPECT_EQ(DumpReal("jackcessencrypt_db-enc.mdb")["tables"]["Table1"].size(), 2u);
  // The 2003 file with a password holds the same rows as the 2000 one.
  EXPECT_EQ(DumpReal("mdbreader_V2003_with-password.mdb", "password"), with_password);
}

TEST_F(CatalogToolTest, WrongPasswordIsRefusedWithoutShowingAnyPassword) {
  for (const char* command : {"dump", "list"}) {
    auto r = Tool({command, RealJetFile("mdbreader_V2000_with-password.mdb").string(), "--password",
                   "NotThePassword"});
    ExpectFailure(r, "wrong password");
    EXPECT_EQ(r.out.find("NotThePassword"), std::string::npos);
    EXPECT_EQ(r.err.find("NotThePassword"), std::string::npos);
  }

  // The catalogue's password and the environment's password differ, so every call below reads with
  // the wrong one. Create fails on its missing manifest even though its own password is right.
  auto catalogue = CreateCatalogue("Kept-Secret-42");
  ::setenv("GAMEBOX_CATALOG_PASSWORD", "Env-Secret-17", 1);
  std::vector<CommandResult> results = {
      Tool({"list", catalogue.string()}),
      Tool({"dump", catalogue.string()}),
      Tool({"extract", catalogue.string(), "--id", "1", "--field", "pic", "--out",
            (dir_ / "p").string()}),
      Tool({"create", "--manifest", (dir_ / "missing.json").string(), "--out",
            (dir_ / "x.mdb").string(), "--password", "Kept-Secret-42"}),
  };
  // Each call must fail, and neither secret may appear in its output or in its error.
  for (const auto& r : results) {
    EXPECT_EQ(r.exit_code, 1) << r.err;
    for (const char* secret : {"Kept-Secret-42", "Env-Secret-17"}) {
      EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
      EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
    }
  }
}

// The order checked is: --password, then the environment, then the ini under XDG_CONFIG_HOME, then
// ~/.config, then the built-in default.
TEST_F(CatalogToolTest, PasswordSettingOrder) {
  // The ini value needs quoting in QSettings' format: it holds ";" and a space.
  const std::string password = "Harbor;=9 x";
  // The [General] entry is a decoy; only the [App] section is read, and its quoted value keeps the
  // ";", the "=" and the space.
  const std::string ini_right =
      "[General]\nCatalogPassword=nope\n[App]\nCatalogPassword=\"Harbor;=9 x\"\n";
  const std::string ini_wrong = "[App]\nCatalogPassword=wrong-one\n";
  auto catalogue = CreateCatalogue(password);
  auto home_ini = dir_ / "home" / ".config" / "gamebox" / "gamebox.ini";
  auto xdg_ini = dir_ / "xdg" / "gamebox" / "gamebox.ini";
  fs::create_directories(home_ini.parent_path());
  fs::create_directories(xdg_ini.parent_path());

  struct Case {
    const char* what;
    std::optional<std::string> env;
    std::optional<std::string> home_ini;  // ~/.config/gamebox/gamebox.ini
    std::optional<std::string> xdg_ini;   // set XDG_CONFIG_HOME and write its gamebox.ini
    bool opens;
  };
  const Case cases[] = {
      {"nothing configured: the default", std::nullopt, std::nullopt, std::nullopt, false},
      {"ini in ~/.config", std::nullopt, ini_right, std::nullopt, true},
      {"wrong ini in ~/.config", std::nullopt, ini_wrong, std::nullopt, false},
      {"XDG_CONFIG_HOME over ~/.config", std::nullopt, ini_wrong, ini_right, true},
      {"XDG_CONFIG_HOME wrong", std::nullopt, ini_right, ini_wrong, false},
      {"environment over ini", password, ini_wrong, std::nullopt, true},
      {"wrong environment over right ini", "wrong-env", ini_right, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both ini files are removed at the start of each case, so no case sees a file left by the one
    // before. fs::remove reports an absent file by returning false, without throwing.
    fs::remove(home_ini);
    fs::remove(xdg_ini);
    if (c.home_ini) WriteFile(home_ini, *c.home_ini);
    ::unsetenv("XDG_CONFIG_HOME");
    if (c.xdg_ini) {
      WriteFile(xdg_ini, *c.xdg_ini);
      ::setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);
    }
    if (c.env) {
      ::setenv("GAMEBOX_CATALOG_PASSWORD", c.env->c_str(), 1);
    } else {
      ::unsetenv("GAMEBOX_CATALOG_PASSWORD");
    }
    auto r = Tool({"list", catalogue.string()});
    if (c.opens) {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.out, "T\n1\ta\t\t9\t0\t0\n");
    } else {
      // A wrong or missing setting must fail with "wrong password", never fall back to a lower
      // source.
      ExpectFailure(r, "wrong password");
    }
    // --password beats every setting.
    EXPECT_EQ(Tool({"list", catalogue.string(), "--password", password}).exit_code, 0);
  }

  // With nothing configured, create and list agree on the default.
  fs::remove(home_ini);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("GAMEBOX_CATALOG_PASSWORD");
  auto manifest = WriteManifest(ordered_json::parse(R"({"title": "D", "games": []})"), "d.json");
  auto default_catalogue = dir_ / "default.mdb";
  // Create runs with every setting cleared, so it must use the same default that list uses next.
  ASSERT_EQ(Tool({"create", "--manifest", manifest.string(), "--out", default_catalogue.string()})
                .exit_code,
            0);
  EXPECT_EQ(Tool({"list", default_catalogue.string()}).out, "D\n");
  // The literal given here is the default the tests expect; any other password is refused.
  EXPECT_EQ(Tool({"list", default_catalogue.string(), "--password", "harbor.5867"}).out, "D\n");
  ExpectFailure(Tool({"list", default_catalogue.string(), "--password", "other"}),
                "wrong password");
}

TEST_F(CatalogToolTest, ErrorsAreOneLineAndExitOne) {
  auto catalogue = CreateCatalogue("pw");
  // A catalogue cut short in the middle of its data.
  std::string whole = ReadFile(RealJetFile("jackcess_test2V2000.mdb"));
  // A third of a real file plus 100 bytes keeps the header but cuts the data partway through,
  // which should give "damaged at page" rather than "not a Jet 4 database".
  WriteFile(dir_ / "truncated.mdb", whole.substr(0, whole.size() / 3 + 100));
  // Two pages of 'x' with no valid header must be refused as not a Jet 4 database.
  WriteFile(dir_ / "text.mdb", std::string(8192, 'x'));
  WriteFile(dir_ / "syntax.json", "{\"title\": \"x\",\n \"games\": [,]}");
  // A string id is a type error, reported with its JSON path.
  WriteFile(dir_ / "type.json", R"({"title": "x", "games": [{"id": "1", "title": null,
      "swfname": null, "memo": null}]})");
  // 2147483648 is one past the largest 32-bit signed value, so it is outside the Long range.
  WriteFile(dir_ / "range.json", R"({"title": "x", "games": [{"id": 2147483648, "title": null,
      "swfname": null, "memo": null}]})");
  WriteFile(dir_ / "nothumb.json", R"({"title": "x", "games": [{"id": 1, "title": null,
      "pic": "nothere.jpg", "swfname": null, "memo": null}]})");
  // Every case writes to this one path, and none of them may leave it behind.
  const std::string out = (dir_ / "new.mdb").string();

  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"list", (dir_ / "missing.mdb").string()},
       "cannot open " + (dir_ / "missing.mdb").string() + ": No such file or directory"},
      {{"dump", (dir_ / "text.mdb").string()}, "not a Jet 4 database"},
      {{"dump", (dir_ / "truncated.mdb").string()}, "damaged at page"},
      {{"list", catalogue.string(), "--password", "wrong"}, "wrong password"},
      {{"create", "--manifest", (dir_ / "syntax.json").string(), "--out", out},
       "bad manifest " + (dir_ / "syntax.json").string() + ": parse error at line 2"},
      {{"create", "--manifest", (dir_ / "type.json").string(), "--out", out}, "games[0].id"},
      {{"create", "--manifest", (dir_ / "range.json").string(), "--out", out}, "Long range"},
      {{"create", "--manifest", (dir_ / "nothumb.json").string(), "--out", out},
       "cannot open " + (dir_ / "nothere.jpg").string() + ": No such file or directory"},
      {{"create", "--manifest", (dir_ / "absent.json").string(), "--out", out},
       "absent.json: No such file or directory"},
      {{"extract", catalogue.string(), "--password", "pw", "--id", "1", "--field", "memo", "--out",
        out},
       "unknown field 'memo'"},
      {{"extract", catalogue.string(), "--password", "pw", "--id", "99", "--field", "pic", "--out",
        out},
       "no game with id 99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ExpectFailure(Tool(c.args), c.message);
    // A failed command must not leave its output file.
    EXPECT_FALSE(fs::exists(out)) << "a failed command left its output";
  }
  // Only the pieces written by the tests remain: no half-written catalogue under another name.
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    // A name containing "new.mdb" would be a leftover partial or temporary output.
    EXPECT_FALSE(entry.path().filename().string().find("new.mdb") != std::string::npos)
        << entry.path();
  }
}

TEST_F(CatalogToolTest, UsageErrorsExitTwo) {
  // The cases cover: no arguments, an unknown command, a missing file, two files, an unknown
  // option, an option without its value, create without --manifest, an id that is not a number,
  // and a repeated --id.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"list"},
      {"list", "a.mdb", "b.mdb"},
      {"list", "a.mdb", "--bogus", "1"},
      {"dump", "a.mdb", "--password"},
      {"create", "--out", "x.mdb"},
      {"extract", "a.mdb", "--id", "twelve", "--field", "pic", "--out", "x"},
      {"extract", "a.mdb", "--id", "1", "--id", "2", "--field", "pic", "--out", "x"},
  };
  for (const auto& args : cases) {
    auto r = Tool(args);
    // Usage errors exit with 2, which keeps them apart from the exit 1 of run-time errors.
    EXPECT_EQ(r.exit_code, 2) << (args.empty() ? "(none)" : args[0]) << ": " << r.err;
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
    EXPECT_EQ(r.out, "");
  }
  // --help succeeds with exit 0 and prints its usage to standard output, not to the error stream.
  auto help = Tool({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("gamebox-catalog extract FILE --id N"), std::string::npos);
  EXPECT_EQ(help.err, "");
}

}  // namespace
