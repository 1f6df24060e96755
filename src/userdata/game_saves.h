// The games' saved data (Flash shared objects) of one collection, kept by the program rather than
// by the web engine, so that a save does not hang on where the movie was unpacked, which program
// slot played it or which folder the collection is in (see CollectionIdentity).
//
// One file per game in the collection's saves folder, named after a hash of the movie's file name
// (a catalogue's names are not trusted as file names): {"format": 1, "movie": NAME, "entries":
// {KEY: VALUE, ...}}, the keys and values as the player's page hands them over (see
// TShockwaveFlash). A game is its movie's file name, as it was for Flash Player, whose saves
// hung on the movie's name in one temp folder.
//
// Every change is made under a lock on the folder, to the file as it is then, and the file is
// replaced atomically: two programs playing games of one collection keep each other's saves.
//
// A backup is a zip file a person can open: gamebox-saves.json (what it is, the collection's
// title and movies, its games) and games/N.json per game, the same JSON as the game's file.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <stdexcept>

#include "userdata/collection_identity.h"

namespace gamebox {

// A backup that cannot be made or restored; the message is for the user.
class SavesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GameSaves {
 public:
  // A game's data larger than this is refused: no game of the kind saves that much, and the
  // whole of it travels with every launch.
  static constexpr qint64 kLargestGame = 16 << 20;

  // The saves kept in folder (created when the first save comes).
  explicit GameSaves(const QString& folder);

  const QString& Folder() const { return folder_; }

  // The game's saved entries; empty when it has none or its file cannot be read (a warning). A
  // damaged file is set aside (the user told).
  QJsonObject Entries(const QString& movie) const;
  // Applies changes to the game's entries: a string value sets an entry, null removes it. A
  // change that would take the game past kLargestGame is refused alone (a warning in the log),
  // the others kept. False when not all were kept: the file could not be written (the user
  // told) or a change was refused.
  bool Apply(const QString& movie, const QJsonObject& changes);
  // Adds the entries the game does not have yet; what it has is kept.
  bool AddMissing(const QString& movie, const QJsonObject& entries);

  struct Game {
    QString movie;
    qint64 bytes = 0;   // of its file
    QDateTime written;  // last
  };
  // Every game with saved data.
  QList<Game> Games() const;
  // Removes the game's saves. False when they cannot be removed.
  bool Clear(const QString& movie);

  // Writes every game's saves into a new zip file at path. Throws SavesError.
  void Backup(const QString& path, const CollectionFacts& collection) const;
  // Replaces the saves of every game in the backup at path with what it holds, once the whole
  // file is read and checked; a damaged file, one of another collection or of a newer format
  // changes nothing. Returns how many games it restored. Throws SavesError.
  int Restore(const QString& path, const CollectionFacts& collection);

 private:
  QString FileOf(const QString& movie) const;
  template <typename Change>
  bool ChangeEntries(const QString& movie, Change change);

  QString folder_;  // ends in "/"
};

// Carries saves kept by the web engine before the program kept them (the local storage of the
// player's page: Ruffle's names "localhost/TEMP/gamebox-UID/run-N/MOVIE/NAME", values as they
// are) into saves, for the games of movies. A save the game already has in saves is kept. One
// that no single movie owns (a game that named a folder above its movie) goes to every game with
// saves of its own there, or to every game when none has. Returns how many games got saves.
int ImportWebStorageSaves(GameSaves& saves, const QMap<QString, QString>& storage,
                          const QStringList& movies);

}  // namespace gamebox
