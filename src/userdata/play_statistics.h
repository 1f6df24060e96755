// How often and how long each game of a collection was played, and when last: kept with the
// user's data beside the favourites ($XDG_DATA_HOME/gamebox/collections/KEY/play-statistics.json),
// one entry per game played, games that left the catalogue dropped at the next writing.
//
// What a session adds is written under the file's lock onto the file as it is then, whole and
// atomically: two programs on one collection add up. A write that fails (a full disk) leaves the
// file as it was and the user told; what it would have added is kept in memory and goes with the
// next write. A damaged file or another collection's is set aside (the user told) and counts as
// no games played; one that is there but cannot be read is not written over.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace gamebox {

class CollectionIdentity;

struct PlayRecord {
  int plays = 0;       // starts
  qint64 seconds = 0;  // time the game was on screen
  QDateTime last;      // the last start, in UTC; invalid when never started
};

class PlayStatistics {
 public:
  explicit PlayStatistics(const CollectionIdentity& collection);

  // Reads the file, keeping only games of catalogue (their keys, as favourites name them).
  void Load(const QStringList& catalogue);

  // Null for a game never played.
  const PlayRecord* Of(const QString& game) const;
  const QHash<QString, PlayRecord>& Records() const { return records_; }

  // Adds plays starts (the last at last, when valid) and seconds on screen to game, and writes
  // the file. False (the user told) when it could not be written; the numbers in memory have it
  // all the same, and the next write that works takes it along.
  bool Add(const QString& game, int plays, qint64 seconds, const QDateTime& last);

  const QString& File() const { return file_; }

 private:
  std::optional<QHash<QString, PlayRecord>> Read() const;
  bool Write(const QHash<QString, PlayRecord>& records) const;

  QString key_;
  QString file_;
  QSet<QString> catalogue_;
  QHash<QString, PlayRecord> records_;
  QHash<QString, PlayRecord> unsaved_;  // added, but not yet on the disk
};

}  // namespace gamebox
