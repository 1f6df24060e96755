// What a user keeps of one collection: favourite games and the games played last. Kept in the
// user's XDG folders (favourites with the user's data, recents with the user's state), one
// folder per collection, named after the collection folder's canonical path; written whole and
// atomically at each change. The collection folder itself is never written. A file that is
// missing, unreadable or damaged counts as an empty list and is reported as a warning in the log
// (category "gamebox.state"): it never stops start-up or a launch.
#pragma once

#include <QString>
#include <QStringList>

namespace gamebox {

class UserGames {
 public:
  // How many games "recently played" keeps.
  static constexpr int kRecentCount = 10;

  // Lists of the collection in collection_folder, in the XDG folders of the environment
  // ($XDG_DATA_HOME and $XDG_STATE_HOME, else ~/.local/share and ~/.local/state).
  explicit UserGames(const QString& collection_folder);
  // The same with the two base folders given.
  UserGames(const QString& collection_folder, const QString& data_home, const QString& state_home);

  // Reads both lists, keeping only games of catalogue (titles as the list shows them): a game
  // that has left the catalogue drops out, and out of the files at their next writing.
  void Load(const QStringList& catalogue);

  bool IsFavourite(const QString& title) const { return favourites_.contains(title); }
  // In the order they were added.
  const QStringList& Favourites() const { return favourites_; }
  // Newest first, at most kRecentCount.
  const QStringList& Recent() const { return recent_; }

  // Adds or removes a favourite and writes the list. False (with a warning in the log) when the
  // file could not be written; the list in memory has the change all the same.
  bool SetFavourite(const QString& title, bool favourite);
  // A game launched: first in the recent list, written at once. False as for SetFavourite.
  bool AddPlayed(const QString& title);

  QString FavouritesFile() const { return favourites_file_; }
  QString RecentFile() const { return recent_file_; }
  // The folder name that stands for a collection: a hash of its canonical path.
  static QString CollectionKey(const QString& collection_folder);

 private:
  QStringList ReadList(const QString& file, const QStringList& catalogue) const;
  bool WriteList(const QString& file, const QStringList& games) const;

  QString collection_;
  QString favourites_file_;
  QString recent_file_;
  QStringList favourites_;
  QStringList recent_;
};

}  // namespace gamebox
