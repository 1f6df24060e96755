// The catalogue's games read as plain values, with no window and no QApplication: the sample
// collection's real catalogue, a catalogue of broken rows made with the project's writer, a real
// Jet file that is no catalogue; a game's movie written to the program's temp folder.
#include "data/game_list_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "common/catalog_password.h"
#include "common/catalog_writer.h"
#include "common/folders.h"
#include "jet/connection.h"
#include "jet/error.h"
#include "test_support.h"

namespace {

using gamebox::CatalogGame;
using gamebox::GameListReader;
using gamebox::GameListRow;
using gamebox::UnlistedRow;

// The program's temp folder and the catalogue password, the machine's own left alone.
class CatalogGamesTest : public ::testing::Test {
 protected:
  // Runs before each test body, so the extracted movie files later land under temp_, settings are
  // looked for under temp_/config, and no catalogue password can come from the
  // GAMEBOX_CATALOG_PASSWORD variable.
  void SetUp() override {
    setenv("TMPDIR", temp_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
    unsetenv("GAMEBOX_CATALOG_PASSWORD");
  }

  // query_ is built on connection_, so Open must come before ReadAll, StoredMovie,
  // ReadCollectionTitle or ExtractGame in every test.
  void Open(const std::filesystem::path& path, const std::string& password) {
    connection_.SetConnectionText(jet::BuildConnectionText(path.string(), password));
    connection_.Open();
  }

  // Drains the reader until Next returns an empty optional, then checks the number gathered
  // against RowCount; since GameListRow also holds UnlistedRow values, RowCount counts rows left
  // out of the list as well as listed games.
  std::vector<GameListRow> ReadAll() {
    std::vector<GameListRow> rows;
    GameListReader reader(query_);
    while (std::optional<GameListRow> row = reader.Next()) rows.push_back(std::move(*row));
    EXPECT_EQ(static_cast<int>(rows.size()), reader.RowCount());
    return rows;
  }

  // The movie blob of the game with id, as the catalogue stores it.
  std::string StoredMovie(int64_t id) {
    jet::Query query(connection_);
    query.SetSql("select * from data where id = ?");
    query.SetParameters({jet::Param(id)});
    query.Open();
    std::string bytes;
    query.AppendBlob("swf", [&bytes](std::span<const uint8_t> piece) {
      bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    });
    return bytes;
  }

  testing_support::TempDir temp_;
  jet::Connection connection_;
  jet::Query query_{connection_};
};

// Every row of the sample catalogue must be a listed game: row numbers run 0, 1, 2… with strictly
// rising ids (last_id starts at 0, so ids must be positive), titles are non-empty and already
// trimmed, thumbnails start with the JPEG start marker and movie names end in .swf.
TEST_F(CatalogGamesTest, ReadsTheSampleCataloguesRowsAndWritesAMovie) {
  Open(GAMEBOX_SAMPLE_CATALOGUE, gamebox::CatalogPasswordSetting());
  EXPECT_FALSE(gamebox::ReadCollectionTitle(query_).isEmpty());
  const std::vector<GameListRow> rows = ReadAll();
  ASSERT_GE(rows.size(), 16u);
  int64_t last_id = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const auto* game = std::get_if<CatalogGame>(&rows[k]);
    ASSERT_NE(game, nullptr) << "row " << k;
    EXPECT_EQ(game->row, static_cast<int>(k));
    EXPECT_GT(game->id, last_id);  // in id order
    last_id = game->id;
    EXPECT_FALSE(game->title.isEmpty());
    EXPECT_EQ(game->title, game->title.trimmed());
    EXPECT_FALSE(game->thumbnail_error) << *game->thumbnail_error;
    EXPECT_TRUE(game->thumbnail.startsWith("\xFF\xD8")) << game->title.toStdString();
    EXPECT_TRUE(game->movie.endsWith(QStringLiteral(".swf"))) << game->movie.toStdString();
  }
  // The first row is played: its movie is written under GetTempDir with the row's movie name as
  // the last path part, holds the stored blob byte for byte, and gets only owner read and write
  // permissions.
  const auto& snake = std::get<CatalogGame>(rows.front());
  const std::optional<gamebox::GameToPlay> played =
      gamebox::ExtractGame(query_, snake.id, snake.title);
  ASSERT_TRUE(played);
  EXPECT_EQ(played->title, snake.title);
  EXPECT_FALSE(played->instructions.isEmpty());
  EXPECT_TRUE(played->movie_path.startsWith(gamebox::GetTempDir()));
  EXPECT_TRUE(played->movie_path.endsWith(QLatin1Char('/') + snake.movie));
  EXPECT_EQ(testing_support::ReadFile(QFile::encodeName(played->movie_path).toStdString()),
            StoredMovie(snake.id));
  EXPECT_EQ(QFile::permissions(played->movie_path),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

// Writes five rows: one whole game with blanks around its title and mixed line endings in its
// memo, one without title, one without id, one with no picture, no memo and a swfname that is only
// a folder, and one with every value NULL.
TEST_F(CatalogGamesTest, RowsThatCannotBeListedOrPlayedAreToldAndTheRestRead) {
  const std::filesystem::path path = temp_ / "data.xyx";
  {
    gamebox::CatalogWriter writer(path.string(), "口令");
    writer.AddTitle("  小游戏合集  ");
    const jet::Bytes movie = {'F',  'W',  'S',  10,   21, 0,    0, 0,
                              0x30, 0x0A, 0x00, 0xA0, 0,  0x18, 1, 0};
    const jet::Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    writer.AddGame({.id = 1,
                    .title = " 贪吃蛇 ",
                    .pic = jpeg,
                    .swf = movie,
                    .swfname = "games\\snake.swf",
                    .memo = "方向键移动\r\n吃到果子\r变长\n"});
    writer.AddGame({.id = 2,
                    .title = std::nullopt,
                    .pic = jpeg,
                    .swf = movie,
                    .swfname = "x.swf",
                    .memo = ""});
    writer.AddGame({.id = std::nullopt,
                    .title = "没有编号",
                    .pic = jpeg,
                    .swf = movie,
                    .swfname = "y.swf",
                    .memo = ""});
    writer.AddGame({.id = 4,
                    .title = "坏名字",
                    .pic = std::nullopt,
                    .swf = movie,
                    .swfname = "games/",
                    .memo = std::nullopt});
    writer.AddGame({.id = std::nullopt,
                    .title = std::nullopt,
                    .pic = std::nullopt,
                    .swf = std::nullopt,
                    .swfname = std::nullopt,
                    .memo = std::nullopt});
    writer.Finish();
  }
  Open(path, "口令");
  EXPECT_EQ(gamebox::ReadCollectionTitle(query_), QStringLiteral("小游戏合集"));
  const std::vector<GameListRow> rows = ReadAll();
  ASSERT_EQ(rows.size(), 5u);
  // Each left-out row is kept only as the first character of its name plus the reason, and both
  // sides are sorted, so the check does not depend on the order the reader returns rows in.
  std::vector<std::pair<QString, QString>> unlisted;  // sorted, as named and why
  std::vector<const CatalogGame*> games;
  for (const GameListRow& row : rows) {
    if (const auto* problem = std::get_if<UnlistedRow>(&row)) {
      // A row with neither title nor id is named by its place.
      const QString name = problem->game.startsWith(QStringLiteral("第"))
                               ? QStringLiteral("第 %1 行").arg(problem->row + 1)
                               : problem->game;
      EXPECT_EQ(problem->game, name);
      unlisted.emplace_back(problem->game.left(1), problem->reason);
    } else {
      games.push_back(&std::get<CatalogGame>(row));
    }
  }
  std::sort(unlisted.begin(), unlisted.end());
  const std::vector<std::pair<QString, QString>> expected_unlisted = {
      {QStringLiteral("没"), QStringLiteral("没有编号，未列入游戏列表")},
      {QStringLiteral("第"), QStringLiteral("没有标题，未列入游戏列表")},
      {QStringLiteral("编"), QStringLiteral("没有标题，未列入游戏列表")},
  };
  std::vector<std::pair<QString, QString>> sorted_expected = expected_unlisted;
  std::sort(sorted_expected.begin(), sorted_expected.end());
  EXPECT_EQ(unlisted, sorted_expected);
  // Only ids 1 and 4 are listed. Game 1's title is trimmed while stored_title keeps the blanks.
  // Game 4's NULL picture gives an empty thumbnail with no thumbnail_error, and its "games/"
  // swfname gives an empty movie name.
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0]->title, QStringLiteral("贪吃蛇"));
  EXPECT_EQ(games[0]->stored_title, QStringLiteral(" 贪吃蛇 "));
  EXPECT_EQ(games[0]->movie, QStringLiteral("snake.swf"));
  EXPECT_EQ(games[0]->thumbnail, QByteArray("\xFF\xD8\xFF\xD9"));
  EXPECT_EQ(games[1]->title, QStringLiteral("坏名字"));
  EXPECT_TRUE(games[1]->movie.isEmpty());  // listed all the same
  EXPECT_TRUE(games[1]->thumbnail.isEmpty());
  EXPECT_FALSE(games[1]->thumbnail_error);

  const std::optional<gamebox::GameToPlay> snake =
      gamebox::ExtractGame(query_, 1, QStringLiteral("贪吃蛇"));
  ASSERT_TRUE(snake);
  // Both \r\n and the lone \r become \n, and the trailing newline is dropped.
  EXPECT_EQ(snake->instructions, QStringLiteral("方向键移动\n吃到果子\n变长"));
  EXPECT_EQ(testing_support::ReadFile(QFile::encodeName(snake->movie_path).toStdString()),
            StoredMovie(1));
  // An id with no row yields an empty optional rather than an exception.
  EXPECT_FALSE(gamebox::ExtractGame(query_, 99, QStringLiteral("没有的游戏")));
  // Game 4's swfname names no file, so writing its movie must throw a runtime_error whose message
  // carries the game's title.
  try {
    gamebox::ExtractMovieOf(query_, 4, QStringLiteral("坏名字"));
    ADD_FAILURE() << "a movie name that names no file was written";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("坏名字"), std::string::npos) << error.what();
  }
}

// A readable Jet file without the catalogue's tables makes the reader's constructor throw
// jet::Error rather than give an empty list.
TEST_F(CatalogGamesTest, ARealJetFileThatIsNoCatalogueIsAnErrorNotAList) {
  Open(testing_support::RealJetFile("jackcess_test2V2000.mdb"), "");
  EXPECT_THROW(GameListReader reader(query_), jet::Error);
}

}  // namespace
