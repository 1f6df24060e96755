// What a user keeps of one collection: favourite games and the games played last. Kept in the
// user's XDG folders (favourites with the user's data, recents with the user's state), in the
// collection's folders there (CollectionIdentity). Each change is made under a lock on the file
// it changes, to the list as the file holds it then, and written whole and atomically: two
// programs on one collection lose none of each other's changes. The collection folder itself is
// never written. A file that is missing or damaged counts as an empty list: a damaged one is set
// aside and the user told (user_file.h); one that is there but cannot be read is a warning in
// the log (category "gamebox.state") and is not written over. None stops start-up or a launch.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "userdata/user_file.h"

namespace gamebox {

class CollectionIdentity;

class UserGames {
 public:
  // How many games "recently played" keeps.
  static constexpr int kRecentCount = 10;

  // Lists of the collection, recents under the environment's XDG state folder.
  explicit UserGames(const CollectionIdentity& collection);
  // The same with the state folder given.
  UserGames(const CollectionIdentity& collection, const QString& state_home);

  // Reads both lists, keeping only games of catalogue (titles as the list shows them): a game
  // that has left the catalogue drops out, and out of the files at their next writing.
  void Load(const QStringList& catalogue);

  bool IsFavourite(const QString& title) const { return favourites_.contains(title); }
  // In the order they were added.
  const QStringList& Favourites() const { return favourites_; }
  // Newest first, at most kRecentCount.
  const QStringList& Recent() const { return recent_; }

  // Adds or removes a favourite and writes the list, with whatever another program changed in
  // it meanwhile. False (the user told) when the file could not be written; the list in memory
  // has the change all the same.
  bool SetFavourite(const QString& title, bool favourite);
  // A game launched: first in the recent list, written at once. False as for SetFavourite.
  bool AddPlayed(const QString& title);

  QString FavouritesFile() const { return favourites_file_; }
  QString RecentFile() const { return recent_file_; }

 private:
  // Nothing when the file is there but cannot be read.
  std::optional<QStringList> ReadList(const QString& file) const;
  UserData KindOf(const QString& file) const;
  bool WriteList(const QString& file, const QStringList& games) const;
  // Reads the file's list under its lock, changes it and writes it back; list gets the result.
  template <typename Change>
  bool ChangeList(const QString& file, QStringList& list, Change change);

  QString key_;
  QStringList catalogue_;
  QString favourites_file_;
  QString recent_file_;
  QStringList favourites_;
  QStringList recent_;
};

}  // namespace gamebox
