// The games of the collection as the list shows them: one row per game of the catalogue, in id
// order, known everywhere by its id. The list view draws the rows; the filter in front of it lets
// through what the find bar asks for, in the order the user chose. Favourites, recently played
// and the play statistics know a game by its key.
#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <future>
#include <vector>

#include "search/title_search.h"

namespace gamebox {

class ImageList;
struct PlayRecord;

struct ListedGame {
  int64_t id = 0;        // the catalogue's, which a launch finds the game by
  QString stored_title;  // as the catalogue stores it
  QString title;         // trimmed, as every place shows it
  int image = -1;        // its thumbnail in the image list
  // False when the thumbnail could not be read or decoded and a white picture stands in.
  bool has_thumbnail = true;
  // Its movie's file name, which its saves go by; empty when the catalogue names none.
  QString movie;
  // What favourites and recently played keep of it: its title, and for the second and later
  // games of one title the title and the id (lists written when titles alone named games still
  // find the first game of each title).
  QString key;
};

class GameListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    kIdRole = Qt::UserRole + 1,  // qint64
    kFavouriteRole,              // bool
  };

  // images: where each game's thumbnail is; it must outlive the model.
  explicit GameListModel(const ImageList* images, QObject* parent = nullptr);

  // The whole list at once, in list order; the keys are given here.
  void SetGames(std::vector<ListedGame> games);
  const std::vector<ListedGame>& Games() const { return games_; }
  int Count() const { return static_cast<int>(games_.size()); }
  // Null for a row that is no game.
  const ListedGame* Game(int row) const;
  // The row of the game with that id, or -1.
  int RowOfId(int64_t id) const;
  // The row of the game with that key, or -1.
  int RowOfKey(const QString& key) const;
  QStringList Keys() const;

  // Which keys are favourites; the list asks it for every game it draws.
  void SetFavouriteTest(std::function<bool(const QString& key)> test);
  // The favourites changed: the marks are drawn again.
  void FavouritesChanged();
  bool IsFavourite(int row) const;

  // How often and how long a game was played, for its tip; null for a game never played.
  void SetPlayRecords(std::function<const PlayRecord*(const QString& key)> records);

  // The titles, for the find bar.
  TitleSearch& Search() { return search_; }
  // The rows in title order (TitleOrder), worked out on a thread of its own as the games are
  // set, so that the first order by title takes no longer than the next.
  const std::vector<int>& TitleOrder();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  const ImageList* images_;
  std::vector<ListedGame> games_;
  QHash<int64_t, int> rows_by_id_;
  QHash<QString, int> rows_by_key_;
  TitleSearch search_;
  std::function<bool(const QString&)> favourite_;
  std::function<const PlayRecord*(const QString&)> records_;
  std::future<std::vector<int>> title_order_job_;
  std::vector<int> title_order_;
};

// The line a game's tip shows of its play: "玩过 12 次，共 3 小时 20 分，上次 12月17日" (the year
// too when it is not this year's); empty for a game never played.
QString PlayedText(const PlayRecord* record, const QDate& today);

// What the list shows of the model: every game, or the games whose title matches the find bar's
// text, among the user's favourites or recents only when asked.
class GameListFilter : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit GameListFilter(GameListModel* games, QObject* parent = nullptr);

  void ShowAll();
  // keys: when not null, only games with one of these keys.
  void ShowMatches(const QString& query, const QStringList* keys);
  bool Narrowed() const { return narrowed_; }

  // Shows the games in the order of rows (model rows, each once; empty: the model's own).
  void SetOrder(const std::vector<int>& rows);

  // The model row of the game at a row of the list, or -1.
  int GameAt(const QModelIndex& index) const;
  // The list's index of a model row; invalid while the filter hides it.
  QModelIndex IndexOf(int game) const;

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  void BeginFilterChange();
  void EndFilterChange();

  GameListModel* games_;
  bool narrowed_ = false;
  std::vector<char> matches_;  // by model row
  bool limited_ = false;
  QSet<QString> keys_;
  std::vector<int> rank_;  // by model row: its place in the order; empty in the model's order
};

}  // namespace gamebox
