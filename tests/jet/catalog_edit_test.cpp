// gamebox-catalog check, export and the edits in place, run as scripts run them: a separate
// process judged by its exit code, its output and the catalogue it leaves. Catalogues are made
// by our writer, by tests/oracles/mkjet.py, and read back through our reader, mdbtools and
// mdb-reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/catalog_rules.h"
#include "common/catalog_writer.h"
#include "test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using gamebox::GameRecord;
using nlohmann::json;
using testing_support::CommandResult;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr char kPassword[] = "编辑 pw";

CommandResult Tool(std::vector<std::string> args) {
  args.insert(args.begin(), testing_support::CatalogTool().string());
  return testing_support::Run(args);
}

jet::Bytes Bytes(const std::string& text) { return jet::Bytes(text.begin(), text.end()); }

// A JPEG made by ImageMagick, an encoder that is not ours.
jet::Bytes Jpeg(const fs::path& dir, const std::string& size) {
  const fs::path path = dir / ("picture-" + size + ".jpg");
  const CommandResult r = testing_support::Run(
      {"convert", "-size", size, "xc:#c03020", "-quality", "60", path.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return Bytes(ReadFile(path));
}

// An uncompressed movie whose header announces exactly its length: 20x20 twips stage, one
// frame, the end tag, then padding the player skips.
jet::Bytes Movie(std::size_t length = 64) {
  jet::Bytes movie = {'F',  'W',  'S',  10,   0,    0,    0,    0,    0x50, 0x00,
                      0x0C, 0x80, 0x00, 0x00, 0x0C, 0x01, 0x00, 0x00, 0x00};
  movie.resize(length, 0);
  for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  return movie;
}

// The same movie packed as CWS.
jet::Bytes Packed(const jet::Bytes& movie) {
  uLongf size = compressBound(static_cast<uLong>(movie.size()));
  jet::Bytes packed(8 + size);
  std::copy(movie.begin(), movie.begin() + 8, packed.begin());
  packed[0] = 'C';
  EXPECT_EQ(
      compress(packed.data() + 8, &size, movie.data() + 8, static_cast<uLong>(movie.size() - 8)),
      Z_OK);
  packed.resize(8 + size);
  return packed;
}

// A JPEG followed by bytes that no decoder reads, to length.
jet::Bytes Padded(jet::Bytes jpeg, std::size_t length) {
  jpeg.resize(length, 0);
  return jpeg;
}

struct Catalogue {
  std::optional<std::string> title = "游戏盒";
  std::vector<GameRecord> games;
};

void Write(const fs::path& path, const Catalogue& c, const std::string& password = kPassword) {
  gamebox::CatalogWriter writer(path.string(), password);
  writer.AddTitle(c.title);
  for (const GameRecord& g : c.games) writer.AddGame(g);
  writer.Finish();
}

GameRecord Game(int32_t id, const std::string& title, const jet::Bytes& pic) {
  return {id, title, pic, Movie(), "game" + std::to_string(id) + ".swf", "操作说明：方向键"};
}

json Dump(const fs::path& file, const std::string& password = kPassword) {
  const CommandResult r = Tool({"dump", file.string(), "--password", password});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? json::parse(r.out) : json();
}

json DumpWithMdbReader(const fs::path& file) {
  const auto script = testing_support::SourceDir() / "tests" / "oracles" / "mdb-reader-dump.mjs";
  const CommandResult r = testing_support::Run({"node", script.string(), file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0 ? json::parse(r.out) : json::object();
}

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class CatalogEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("HOME", dir_.path().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("GAMEBOX_CATALOG_PASSWORD");
    pic_ = Jpeg(dir_.path(), "130x91");
  }

  TempDir dir_;
  jet::Bytes pic_;
};

// ---- check ------------------------------------------------------------------------------------

struct Fault {
  const char* name;
  std::function<void(Catalogue&, const jet::Bytes& wide_jpeg)> make;
  std::string line;  // what check prints for it
};

TEST_F(CatalogEditTest, CheckNamesEachFaultOnItsOwnLine) {
  const jet::Bytes wide = Jpeg(dir_.path(), "3000x8");
  constexpr std::size_t kLargest = gamebox::kLargestThumbnailBytes;
  jet::Bytes cut_jpeg = pic_;
  cut_jpeg.resize(40);
  jet::Bytes bad_zlib = Packed(Movie(5000));
  std::fill(bad_zlib.begin() + 10, bad_zlib.end(), 0xEE);
  // Cut off before the stage's size and frame count: the player cannot start it. (Cut off
  // further on, the player plays what there is, and so it is no fault; see below.)
  jet::Bytes cut_zlib = Packed(Movie(5000));
  cut_zlib.resize(11);
  const std::vector<Fault> faults = {
      {"title NULL", [](Catalogue& c, auto&) { c.games[1].title.reset(); },
       "2\t\ttitle: NULL (the game is left out of the list)"},
      {"title empty", [](Catalogue& c, auto&) { c.games[1].title = " \t"; }, "2\t  \ttitle: empty"},
      {"same title as an earlier game", [](Catalogue& c, auto&) { c.games[2].title = "贪吃蛇"; },
       "3\t贪吃蛇\ttitle: the same as game 1's (only the first can be launched)"},
      // The list shows both as 贪吃蛇, and launches the first.
      {"same title as an earlier game with blanks around it",
       [](Catalogue& c, auto&) {
         c.games[0].title = "\t贪吃蛇 ";
         c.games[2].title = "贪吃蛇";
       },
       "3\t贪吃蛇\ttitle: the same as game 1's (only the first can be launched)"},
      {"pic NULL", [](Catalogue& c, auto&) { c.games[1].pic.reset(); }, "2\t打砖块\tpic: NULL"},
      {"pic not a JPEG", [](Catalogue& c, auto&) { c.games[1].pic = Bytes("GIF89a"); },
       "2\t打砖块\tpic: not a JPEG"},
      {"pic cut off", [&](Catalogue& c, auto&) { c.games[1].pic = cut_jpeg; },
       "2\t打砖块\tpic: cannot be decoded: JPEG error #"},
      // Past what the list reads at all, however much of a JPEG it is.
      {"pic absurdly large",
       [&](Catalogue& c, auto&) { c.games[1].pic = Padded(pic_, kLargest + 1); },
       "2\t打砖块\tpic: absurdly large: " + std::to_string(kLargest + 1) + " bytes"},
      {"swf NULL", [](Catalogue& c, auto&) { c.games[1].swf.reset(); }, "2\t打砖块\tswf: NULL"},
      {"swf not a SWF", [](Catalogue& c, auto&) { c.games[1].swf = Bytes("<html>"); },
       "2\t打砖块\tswf: not a Flash movie"},
      {"swf cut off",
       [](Catalogue& c, auto&) {
         c.games[1].swf = Movie(5000);
         c.games[1].swf->resize(12);
       },
       "2\t打砖块\tswf: truncated: it ends inside the movie's header"},
      {"swf of version 0",
       [](Catalogue& c, auto&) {
         c.games[1].swf = Movie(5000);
         (*c.games[1].swf)[3] = 0;
       },
       "2\t打砖块\tswf: damaged: its header gives version 0, which the player refuses"},
      {"packed body that does not unpack", [&](Catalogue& c, auto&) { c.games[1].swf = bad_zlib; },
       "2\t打砖块\tswf: damaged: its compressed data does not unpack"},
      {"packed body cut off", [&](Catalogue& c, auto&) { c.games[1].swf = cut_zlib; },
       "2\t打砖块\tswf: truncated: its compressed data ends inside the movie's header"},
      {"swfname NULL", [](Catalogue& c, auto&) { c.games[1].swfname.reset(); },
       "2\t打砖块\tswfname: NULL"},
      {"swfname naming a folder", [](Catalogue& c, auto&) { c.games[1].swfname = "games\\.. "; },
       "2\t打砖块\tswfname: \"games\\.. \" names no file"},
      {"memo NULL", [](Catalogue& c, auto&) { c.games[1].memo.reset(); }, "2\t打砖块\tmemo: NULL"},
      {"no catalogue title", [](Catalogue& c, auto&) { c.title = "  "; },
       "\t\tconfig: no catalogue title"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    Catalogue c;
    c.games = {Game(1, "贪吃蛇", pic_), Game(2, "打砖块", pic_), Game(3, "2048", pic_)};
    c.games[2].swf = Packed(Movie(900));
    fault.make(c, wide);
    const fs::path file = dir_ / "faulty.mdb";
    Write(file, c);
    const CommandResult r = Tool({"check", file.string(), "--password", kPassword});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with(fault.line)) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  }

  // The same catalogue without a fault: nothing to say. Nor of what the player shows well: a
  // title with blanks around it (listed, found and launched trimmed), a picture wider than the
  // list's (cut) and one just as long as the list reads, movies whose header announces more than
  // they hold or whose packed data breaks off after the movie's header (the player plays them as
  // far as they go).
  Catalogue clean;
  clean.games = {Game(1, "贪吃蛇", pic_), Game(2, " 打砖块\r\n", wide),
                 Game(3, "2048", Padded(pic_, kLargest)), Game(4, "长", pic_), Game(5, "断", pic_)};
  clean.games[1].swf = Packed(Movie(900));
  clean.games[3].swf = Movie(5000);
  clean.games[3].swf->resize(3000);
  clean.games[4].swf = Packed(Movie(5000));
  clean.games[4].swf->resize(clean.games[4].swf->size() - 6);
  Write(dir_ / "clean.mdb", clean);
  const CommandResult r = Tool({"check", (dir_ / "clean.mdb").string(), "--password", kPassword});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(CatalogEditTest, CheckReadsOtherWritersAndTellsUnreadableFilesApart) {
  // mkjet.py's catalogue: a four-byte "CWS" movie in game 3, no memo in game 4.
  const fs::path file = dir_ / "mkjet.mdb";
  const auto script = testing_support::SourceDir() / "tests" / "oracles" / "mkjet.py";
  ASSERT_EQ(testing_support::Run(
                {"python3", script.string(), file.string(), "--rows", "4", "--password", "pw"})
                .exit_code,
            0);
  const CommandResult r = Tool({"check", file.string(), "--password", "pw"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.out.find("20\tGame 3\tswf: truncated: it ends inside the movie's header\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("10\tGame 4\tmemo: NULL\n"), std::string::npos) << r.out;

  WriteFile(dir_ / "text.mdb", std::string(8192, 'x'));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  for (const Case& c :
       std::vector<Case>{{{"check", (dir_ / "missing.mdb").string()}, "No such file or directory"},
                         {{"check", (dir_ / "text.mdb").string()}, "not a Jet 4 database"},
                         {{"check", file.string(), "--password", "wrong"}, "wrong password"}}) {
    const CommandResult unreadable = Tool(c.args);
    EXPECT_EQ(unreadable.exit_code, 2) << unreadable.err;
    EXPECT_TRUE(unreadable.err.starts_with("gamebox-catalog: ")) << unreadable.err;
    EXPECT_NE(unreadable.err.find(c.message), std::string::npos) << unreadable.err;
    EXPECT_EQ(std::count(unreadable.err.begin(), unreadable.err.end(), '\n'), 1);
    EXPECT_EQ(unreadable.out, "");
  }
}

// ---- export -----------------------------------------------------------------------------------

TEST_F(CatalogEditTest, ExportAndCreateGiveTheSameCatalogue) {
  Catalogue c;
  c.title = "  收藏 😀 ";
  c.games = {
      Game(5, "贪吃蛇", pic_),
      {-1, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      Game(5, "贪吃蛇", pic_),  // the same title and id
      {7, "a/b\\c:d*?\"<>|", jet::Bytes{}, Movie(9000), "../../etc/passwd", ""},  // empty values
      {8, "..", pic_, Packed(Movie(300)), "x.swf", std::string(3000, 'm') + "😀"},
      {9, "CON", std::nullopt, Movie(), "con.swf", "第一行\r\n第二行\t😀"},
      {std::nullopt, " 贪吃蛇 ", pic_, Movie(), "\n", "\xEF\xBB\xBF说明"},
      {11, "", pic_, Movie(), "", std::nullopt},
  };
  const fs::path original = dir_ / "original.mdb";
  Write(original, c);
  const fs::path folder = dir_ / "导出";
  const CommandResult exported =
      Tool({"export", original.string(), "--to-folder", folder.string(), "--password", kPassword});
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_EQ(exported.err, "");
  // Names come from titles, made safe and unique; a NULL or empty title gets a number.
  for (const std::string& name : FilesIn(folder)) {
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_FALSE(name.starts_with(".")) << name;
  }
  EXPECT_TRUE(fs::exists(folder / "a_b_c_d______.swf"));
  EXPECT_TRUE(fs::exists(folder / "_CON.swf"));
  EXPECT_TRUE(fs::exists(folder / "贪吃蛇.swf"));
  EXPECT_TRUE(fs::exists(folder / "贪吃蛇 (2).swf"));
  EXPECT_TRUE(fs::exists(folder / "贪吃蛇 (3).swf"));  // the title with blanks around it
  const json manifest = json::parse(ReadFile(folder / "manifest.json"));
  EXPECT_EQ(manifest["games"][1], json::parse(R"({"id": -1, "title": null, "pic": null,
      "swf": null, "swfname": null, "memo": null})"));
  EXPECT_EQ(manifest["games"][4]["swf"], "game 5.swf");  // ".." leaves nothing of a name
  EXPECT_EQ(ReadFile(folder / "_CON.txt"), "第一行\r\n第二行\t😀");

  const fs::path copy = dir_ / "copy.mdb";
  const CommandResult created = Tool({"create", "--manifest", (folder / "manifest.json").string(),
                                      "--out", copy.string(), "--password", kPassword});
  ASSERT_EQ(created.exit_code, 0) << created.err;
  EXPECT_EQ(Dump(copy), Dump(original));

  // The folder must be new or empty; a failed export leaves nothing of its own behind.
  const CommandResult again =
      Tool({"export", original.string(), "--to-folder", folder.string(), "--password", kPassword});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("no empty folder"), std::string::npos) << again.err;
  const CommandResult wrong =
      Tool({"export", original.string(), "--to-folder", (dir_ / "x").string(), "--password", "no"});
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_FALSE(fs::exists(dir_ / "x"));
  for (const std::string& name : FilesIn(dir_.path())) {
    EXPECT_FALSE(name.starts_with(".")) << name;
  }
}

// ---- edits in place ---------------------------------------------------------------------------

TEST_F(CatalogEditTest, EditsReadBackThroughEveryReader) {
  Catalogue c;
  c.games = {Game(1, "贪吃蛇", pic_), Game(2, "打砖块", pic_), Game(3, "2048", pic_)};
  c.games[1].swf = Movie(20000);  // a chain of pages
  const fs::path file = dir_ / "data.xyx";
  Write(file, c);
  const jet::Bytes new_movie = Packed(Movie(70000));
  WriteFile(dir_ / "new.swf", std::string(new_movie.begin(), new_movie.end()));
  WriteFile(dir_ / "new.jpg", std::string(pic_.begin(), pic_.end()));
  WriteFile(dir_ / "memo.txt", "新的说明 😀\n第二行");
  ::chmod(file.c_str(), 0640);

  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin() + 1, file.string());
    args.push_back("--password");
    args.push_back(kPassword);
    const CommandResult r = Tool(args);
    EXPECT_EQ(r.exit_code, 0) << args[0] << ": " << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
  };
  EXPECT_EQ(run({"add", "--title", "迷宫探险 😀", "--swf", (dir_ / "new.swf").string(), "--pic",
                 (dir_ / "new.jpg").string(), "--memo-file", (dir_ / "memo.txt").string()}),
            "4\n");
  run({"set", "--id", "2", "--title", "打砖块 2", "--memo", "", "--swfname", "b.swf"});
  run({"remove", "--id", "1"});
  // Control characters around the title are trimmed as the player trims them.
  run({"set-title", "--title", "\x01新的游戏盒\x1f"});
  EXPECT_TRUE(run({"list"}).starts_with("新的游戏盒\n"));

  json ours = Dump(file);
  const json& data = ours["tables"]["data"];
  ASSERT_EQ(data.size(), 3u) << ours.dump().substr(0, 500);
  EXPECT_EQ(ours["tables"]["config"][0]["gametitle"], "\x01新的游戏盒\x1f");
  EXPECT_EQ(data[0]["title"], "打砖块 2");
  EXPECT_EQ(data[0]["memo"], "");
  EXPECT_EQ(data[0]["swfname"], "b.swf");
  EXPECT_EQ(data[1]["title"], "2048");
  EXPECT_EQ(data[2]["id"], 4);
  EXPECT_EQ(data[2]["title"], "迷宫探险 😀");
  EXPECT_EQ(data[2]["swfname"], "new.swf");
  EXPECT_EQ(data[2]["memo"], "新的说明 😀\n第二行");
  // Untouched values came across byte for byte, new ones are the files' bytes.
  EXPECT_EQ(data[2]["swf"]["hex"].get<std::string>().size(), 2 * new_movie.size());
  EXPECT_EQ(data[0]["swf"]["hex"].get<std::string>().size(), 2 * 20000u);

  // mdb-reader reads the same, and sees the password kept.
  json oracle = DumpWithMdbReader(file);
  EXPECT_EQ(oracle["password"], kPassword);
  EXPECT_EQ(oracle["tables"], ours["tables"]);
  // mdbtools: every row, in order.
  const CommandResult exported =
      testing_support::Run({"mdb-export", "-b", "hex", file.string(), "data"});
  EXPECT_EQ(exported.exit_code, 0) << exported.err;
  std::size_t rows = 0;  // a memo may hold line breaks: rows start with their id
  for (std::size_t at = 0; at != std::string::npos; at = exported.out.find('\n', at + 1)) {
    const std::size_t start = at == 0 ? 0 : at + 1;
    if (start < exported.out.size() &&
        std::isdigit(static_cast<unsigned char>(exported.out[start])))
      ++rows;
  }
  EXPECT_EQ(rows, 3u) << exported.out.substr(0, 300);
  EXPECT_NE(exported.out.find("\"打砖块 2\""), std::string::npos);
  // The catalogue keeps its mode and no temporary file stays.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(FilesIn(dir_.path()), (std::vector<std::string>{"data.xyx", "memo.txt", "new.jpg",
                                                            "new.swf", "picture-130x91.jpg"}));

  // A catalogue without a password stays without one.
  Write(dir_ / "open.mdb", c, "");
  ASSERT_EQ(Tool({"set-title", (dir_ / "open.mdb").string(), "--title", "x", "--password", "any"})
                .exit_code,
            0);
  EXPECT_EQ(DumpWithMdbReader(dir_ / "open.mdb")["password"], nullptr);
}

// Whatever goes wrong, the catalogue is the one that was there, and nothing else is left.
TEST_F(CatalogEditTest, FailedEditsLeaveTheCatalogueAsItWas) {
  Catalogue c;
  c.games = {Game(1, "贪吃蛇", pic_), Game(2, "打砖块", pic_)};
  c.games[0].swf = Movie(300000);
  const fs::path file = dir_ / "data.xyx";
  Write(file, c);
  const std::string before = ReadFile(file);
  WriteFile(dir_ / "text.swf", "not a movie");
  WriteFile(dir_ / "bad.jpg", "\xFF\xD8\xFF junk");
  WriteFile(dir_ / "gb.txt", "\xB2\xD9\xD7\xF7");
  const std::string f = file.string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
    std::string shell;  // run through bash with this in front, for limits
  };
  const std::vector<Case> cases = {
      {{"set", f, "--id", "9", "--title", "x"}, "no game with id 9", ""},
      {{"remove", f, "--id", "9"}, "no game with id 9", ""},
      {{"add", f, "--id", "2", "--title", "x"}, "a game with id 2 is there already", ""},
      {{"set", f, "--id", "1", "--swf", (dir_ / "text.swf").string()},
       "text.swf: not a Flash movie",
       ""},
      {{"set", f, "--id", "1", "--pic", (dir_ / "bad.jpg").string()},
       "bad.jpg: cannot be decoded",
       ""},
      {{"set", f, "--id", "1", "--pic", (dir_ / "none.jpg").string()},
       "none.jpg: No such file",
       ""},
      {{"set", f, "--id", "1", "--memo-file", (dir_ / "gb.txt").string()},
       "gb.txt is not UTF-8",
       ""},
      {{"set", f, "--id", "1", "--title", std::string(256, 't')}, "title is longer than 255", ""},
      {{"set-title", f, "--title", "x", "--password", "wrong"}, "wrong password", ""},
      // The disk fills up halfway: the file size limit makes the writes fail.
      {{"set", f, "--id", "2", "--title", "x"}, "File too large", "trap '' XFSZ; ulimit -f 200; "},
  };
  for (const Case& c_ : cases) {
    SCOPED_TRACE(c_.args[0] + " " + c_.message);
    std::vector<std::string> args = c_.args;
    if (std::find(args.begin(), args.end(), "--password") == args.end()) {
      args.push_back("--password");
      args.push_back(kPassword);
    }
    CommandResult r;
    if (c_.shell.empty()) {
      r = Tool(args);
    } else {
      std::string command = c_.shell + "exec \"$0\" \"$@\"";
      args.insert(args.begin(), testing_support::CatalogTool().string());
      args.insert(args.begin(), {"bash", "-c", command});
      r = testing_support::Run(args);
    }
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("gamebox-catalog: ")) << r.err;
    EXPECT_NE(r.err.find(c_.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(ReadFile(file) == before);
    EXPECT_EQ(FilesIn(dir_.path()), (std::vector<std::string>{"bad.jpg", "data.xyx", "gb.txt",
                                                              "picture-130x91.jpg", "text.swf"}));
  }
}

// Killed while it writes, at any moment, the edit leaves the old catalogue whole and readable.
TEST_F(CatalogEditTest, EditKilledMidwayLeavesTheOldCatalogue) {
  Catalogue c;
  for (int32_t i = 1; i <= 8; ++i) {
    c.games.push_back(Game(i, "游戏 " + std::to_string(i), pic_));
    c.games.back().swf = Movie(2'000'000);
  }
  const fs::path file = dir_ / "data.xyx";
  Write(file, c);
  const std::string before = ReadFile(file);
  auto list = [&] { return Tool({"list", file.string(), "--password", kPassword}); };
  const std::string list_before = list().out;
  const uint64_t size = before.size();
  auto Leftovers = [&] {
    std::vector<std::string> names;
    for (const std::string& name : FilesIn(dir_.path())) {
      if (name.starts_with(".data.xyx.tmp-")) names.push_back(name);
    }
    return names;
  };
  std::set<std::string> left;  // by the killed runs
  // Killed when the new file has reached these parts of the old one's size.
  for (double part : {0.0, 0.3, 0.6, 0.9}) {
    SCOPED_TRACE(part);
    const std::string tool = testing_support::CatalogTool().string();
    std::vector<std::string> args = {tool,      "set", file.string(), "--id",   "5",
                                     "--title", "改",  "--password",  kPassword};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    bool killed = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!killed && std::chrono::steady_clock::now() < deadline) {
      for (const auto& entry : fs::directory_iterator(dir_.path())) {
        std::error_code ignored;
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".data.xyx.tmp-") && left.count(name) == 0 &&
            entry.file_size(ignored) >= static_cast<uint64_t>(part * static_cast<double>(size))) {
          ::kill(pid, SIGKILL);
          killed = true;
          break;
        }
      }
      if (!killed && ::waitpid(pid, &status, WNOHANG) == pid) break;  // finished first
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (killed) ::waitpid(pid, &status, 0);
    ASSERT_TRUE(killed) << "the edit finished before it could be killed";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(ReadFile(file) == before);
    const CommandResult listed = list();
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_EQ(listed.out, list_before);
    // What the killed run left is its own temporary file, never the catalogue's name; the next
    // run clears it away before it begins its own.
    ASSERT_EQ(Leftovers().size(), 1u);
    left.insert(Leftovers().front());
  }
  // An edit run to its end still works on the catalogue they left, and takes their files away.
  ASSERT_EQ(
      Tool({"set", file.string(), "--id", "5", "--title", "改", "--password", kPassword}).exit_code,
      0);
  EXPECT_NE(list().out.find("\n5\t改\t"), std::string::npos);
  EXPECT_EQ(left.size(), 4u);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// What a killed edit leaves goes with the next edit of the same catalogue; what an edit still
// running holds, and whatever is not an edit's, stays.
TEST_F(CatalogEditTest, NextEditRemovesWhatKilledEditsLeft) {
  Catalogue c;
  c.games = {Game(1, "贪吃蛇", pic_), Game(2, "打砖块", pic_)};
  const fs::path file = dir_ / "data.xyx";
  Write(file, c);
  struct Leftover {
    std::string name;
    bool locked;   // as by an edit still running
    bool removed;  // by the next edit
  };
  const std::vector<Leftover> leftovers = {
      {".data.xyx.tmp-a1B2c3", false, true},    {".data.xyx.tmp-Zz9Yy8", true, false},
      {".data.xyx.tmp-toolong1", false, false},  // not mkstemp's pattern
      {".other.xyx.tmp-a1B2c3", false, false},   // another catalogue's
      {"data.xyx.tmp-a1B2c3", false, false},
  };
  std::vector<gamebox::files::UniqueFd> locks;
  for (const Leftover& leftover : leftovers) {
    WriteFile(dir_ / leftover.name, std::string(70000, 'x'));
    if (!leftover.locked) continue;
    locks.emplace_back(::open((dir_ / leftover.name).c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_EQ(::flock(locks.back().get(), LOCK_EX), 0);
  }
  // A link with the pattern's name is left alone, and so is what it points at.
  fs::create_symlink(file, dir_ / ".data.xyx.tmp-LiNk00");

  const CommandResult r =
      Tool({"set", file.string(), "--id", "2", "--title", "改", "--password", kPassword});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const Leftover& leftover : leftovers) {
    EXPECT_EQ(fs::exists(dir_ / leftover.name), !leftover.removed) << leftover.name;
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / ".data.xyx.tmp-LiNk00"));
  EXPECT_NE(Tool({"list", file.string(), "--password", kPassword}).out.find("\n2\t改\t"),
            std::string::npos);
}

// Every place the tool reads a file from refuses a named pipe at once, with an error naming it,
// instead of waiting for a writer that never comes.
TEST_F(CatalogEditTest, NamedPipesAreRefusedWherever) {
  Catalogue c;
  c.games = {Game(1, "贪吃蛇", pic_)};
  const fs::path file = dir_ / "data.xyx";
  Write(file, c);
  const std::string before = ReadFile(file);
  const fs::path pipe = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const jet::Bytes movie = Movie();
  WriteFile(dir_ / "game.swf", std::string(movie.begin(), movie.end()));
  auto manifest_with = [&](const std::string& field) {
    const fs::path manifest = dir_ / ("manifest-" + field + ".json");
    json game = {{"id", 1},           {"title", "贪吃蛇"},     {"pic", nullptr},
                 {"swf", "game.swf"}, {"swfname", "game.swf"}, {"memo", "说明"}};
    if (field == "memo_file") game.erase("memo");
    game[field] = "pipe";
    WriteFile(manifest, json{{"title", "游戏盒"}, {"games", {game}}}.dump());
    return manifest.string();
  };
  const std::string f = file.string();
  const std::string p = pipe.string();
  const std::string out = (dir_ / "out.xyx").string();
  const std::vector<std::vector<std::string>> cases = {
      {"check", p},
      {"list", p},
      {"dump", p},
      {"export", p, "--to-folder", (dir_ / "exported").string()},
      {"set-title", p, "--title", "x"},
      {"set", f, "--id", "1", "--swf", p},
      {"add", f, "--swf", p},
      {"set", f, "--id", "1", "--pic", p},
      {"set", f, "--id", "1", "--memo-file", p},
      {"create", "--manifest", p, "--out", out},
      {"create", "--manifest", manifest_with("swf"), "--out", out},
      {"create", "--manifest", manifest_with("pic"), "--out", out},
      {"create", "--manifest", manifest_with("memo_file"), "--out", out},
  };
  for (std::vector<std::string> args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1] + " " + args.back());
    args.insert(args.begin(), testing_support::CatalogTool().string());
    args.insert(args.end(), {"--password", kPassword});
    const CommandResult r = testing_support::Run(args, std::chrono::seconds(20));
    ASSERT_FALSE(r.timed_out) << "the tool waited on the named pipe";
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find(p + ": a named pipe, not a regular file"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_TRUE(ReadFile(file) == before);
  EXPECT_FALSE(fs::exists(out));

  // A named pipe for the settings file counts as no settings file: the built-in password.
  fs::create_directories(dir_ / ".config" / "gamebox");
  ASSERT_EQ(::mkfifo((dir_ / ".config" / "gamebox" / "gamebox.ini").c_str(), 0600), 0);
  const CommandResult r = testing_support::Run({testing_support::CatalogTool().string(), "list", f},
                                               std::chrono::seconds(20));
  ASSERT_FALSE(r.timed_out) << "the tool waited on the named pipe";
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("wrong password"), std::string::npos) << r.err;
}

// ---- create --skip-unplayable, and the tool itself ---------------------------------------------

// A movie the player starts is taken, also one cut off after its header (the player plays what
// there is); one it refuses is left out, named with why, and the exit status says so.
TEST_F(CatalogEditTest, SkipUnplayableLeavesOutBadMoviesAndWritesTheRest) {
  const fs::path folder = dir_ / "games";
  fs::create_directory(folder);
  auto put = [&](const std::string& name, const jet::Bytes& movie) {
    WriteFile(folder / (name + ".swf"), std::string(movie.begin(), movie.end()));
    WriteFile(folder / (name + ".jpg"), std::string(pic_.begin(), pic_.end()));
  };
  jet::Bytes cut = Movie(5000);
  cut.resize(100);
  put("a 好", Movie());
  put("b 坏", cut);
  put("c", Bytes("<html>"));
  put("d", Packed(Movie(900)));
  const fs::path out = dir_ / "games.mdb";
  const CommandResult r = Tool({"create", "--from-folder", folder.string(), "--out", out.string(),
                                "--skip-unplayable", "--password", kPassword});
  ASSERT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(r.err,
            "gamebox-catalog: left out c.swf: not a Flash movie (an SWF file starts with FWS, CWS "
            "or ZWS)\ngamebox-catalog: 3 games written, 1 left out, 0 with a placeholder "
            "thumbnail\n");
  const json dump = Dump(out);
  ASSERT_EQ(dump["tables"]["data"].size(), 3u);
  EXPECT_EQ(dump["tables"]["data"][0]["title"], "a 好");
  EXPECT_EQ(dump["tables"]["data"][1]["title"], "b 坏");
  EXPECT_EQ(dump["tables"]["data"][2]["title"], "d");
  EXPECT_EQ(dump["tables"]["data"][2]["id"], 3);
  // check says of it what create did: nothing.
  const CommandResult checked = Tool({"check", out.string(), "--password", kPassword});
  EXPECT_EQ(checked.exit_code, 0) << checked.out;
}

// The commands that take no pictures start without Qt: the tool does not even link it.
TEST_F(CatalogEditTest, ToolLinksNoQt) {
  const CommandResult r = testing_support::Run({"ldd", testing_support::CatalogTool().string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.find("libQt"), std::string::npos) << r.out;
}

}  // namespace
