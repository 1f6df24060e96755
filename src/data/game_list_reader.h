// The catalogue's games as plain values, read with no window: the collection's title, the rows of
// the game list, one game as a launch needs it (its movie written to the program's temp folder).
// The windows fill their widgets from these; the tests read a catalogue through them alone.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "jet/connection.h"

namespace gamebox {

// One game of the list, as its row gives it.
struct CatalogGame {
  int row = 0;           // its place among the rows, in id order, from 0
  int64_t id = 0;        // which a launch finds it by
  QString stored_title;  // as the catalogue stores it
  QString title;         // trimmed, as every place shows it
  // Its thumbnail's bytes as stored (a JPEG); empty when it has none or it cannot be read, and
  // then thumbnail_error says why.
  QByteArray thumbnail;
  std::optional<std::string> thumbnail_error;
  // Its movie's file name; empty when its swfname names no file (it lists all the same, and
  // says so when launched).
  QString movie;
};

// A row that cannot be listed: without a title (which names a game everywhere) or an id (which a
// launch finds it by).
struct UnlistedRow {
  int row = 0;
  QString game;    // its title, else its id, else its place ("第 3 行")
  QString reason;  // in the user's words
};

// The catalogue's title (table config), trimmed; empty when it has none.
QString ReadCollectionTitle(jet::Query& query);

// One row of the game list: a game, or why the row cannot be listed.
using GameListRow = std::variant<CatalogGame, UnlistedRow>;

// Reads the rows of the game list in id order, one at a time, so that the caller lists each
// game while the rows after it are still being read. A row that cannot be read whole never
// keeps the rows after it from the list. Uses query (closed when the reader goes) alone.
class GameListReader {
 public:
  // Runs the statement; its errors pass to the caller.
  explicit GameListReader(jet::Query& query);
  ~GameListReader();
  GameListReader(const GameListReader&) = delete;
  GameListReader& operator=(const GameListReader&) = delete;

  // How many rows the list has.
  int RowCount() const { return count_; }
  // The next row; nothing after the last.
  std::optional<GameListRow> Next();

 private:
  jet::Query& query_;
  int count_ = 0;
  int index_ = 0;
};

// A game ready to play: its movie written to the program's temp folder, its texts.
struct GameToPlay {
  QString movie_path;    // the movie's file in the program's temp folder
  QString title;         // the row's title, trimmed
  QString instructions;  // its memo, trimmed, one "\n" ending each line
};

// The memo's lines as the instructions show them: CR LF, CR and LF each end a line.
QString InstructionLines(const QString& text);

// Finds the game with this id and writes its movie into the program's temp folder, made again
// first if it has gone. title names the game in the messages. Nothing when no row has the id.
// Throws std::runtime_error with a message for the user, naming the game, when the movie has no
// name of its own, cannot be read from the catalogue or cannot be written.
std::optional<GameToPlay> ExtractGame(jet::Query& query, int64_t id, const QString& title);
// The same for the movie alone (a game that plays, started again after its file went).
std::optional<QString> ExtractMovieOf(jet::Query& query, int64_t id, const QString& title);

}  // namespace gamebox
