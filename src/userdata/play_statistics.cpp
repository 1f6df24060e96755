/*
 * Counts plays, seconds on screen and the last start per catalogue game, in memory and in one JSON
 * file. Load must come first: it sets catalogue_, which Read filters by and Add checks, then fills
 * records_ from the file and adds what unsaved_ still holds. Add puts each session into unsaved_,
 * then under the lock re-reads the file, adds all of unsaved_ onto it, takes the result as
 * records_ and writes it. unsaved_ is cleared only after a write that worked, so a session is
 * never counted twice and never lost while the program runs.
 */
#include "userdata/play_statistics.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <algorithm>
#include <cerrno>
#include <limits>

#include "userdata/collection_identity.h"
#include "userdata/json_file.h"

namespace gamebox {

namespace {

Q_LOGGING_CATEGORY(lcStatistics, "gamebox.state", QtInfoMsg)

// Far past anything a person plays; a hand-edited number beyond is taken as this.
constexpr qint64 kMostSeconds = qint64{100} * 366 * 24 * 3600;
constexpr int kMostPlays = std::numeric_limits<int>::max();

void AddTo(PlayRecord& record, const PlayRecord& more) {
  // The sum is taken in 64 bits before capping, so kMostPlays plus one stays kMostPlays instead of
  // wrapping negative.
  record.plays =
      static_cast<int>(std::min<qint64>(qint64{record.plays} + more.plays, qint64{kMostPlays}));
  // Both sides are already at most kMostSeconds, so the sum cannot overflow before the cap.
  record.seconds = std::min(record.seconds + more.seconds, kMostSeconds);
  // The later valid time wins; an invalid more.last leaves the record's last start as it was.
  if (more.last.isValid() && (!record.last.isValid() || more.last > record.last)) {
    record.last = more.last;
  }
}

// {"collection": "KEY", "games": {"贪吃蛇": {"plays": 12, "seconds": 12000,
// "last": "2026-12-17T09:30:00Z"}, ...}}
QString CheckFile(const QJsonObject& root, const QString& key) {
  // A foreign key is refused first and an empty root passes; after that "games" must hold objects
  // with numeric plays and seconds, while "last" goes unchecked and a bad one reads as invalid.
  if (const QString other = OfCollection(key)(root); !other.isEmpty()) return other;
  if (root.isEmpty()) return {};
  if (!root.value(QStringLiteral("games")).isObject()) return QStringLiteral("内容已损坏");
  const QJsonObject games = root.value(QStringLiteral("games")).toObject();
  for (auto game = games.begin(); game != games.end(); ++game) {
    if (!game.value().isObject()) return QStringLiteral("内容已损坏");
    const QJsonObject record = game.value().toObject();
    if (!record.value(QStringLiteral("plays")).isDouble() ||
        !record.value(QStringLiteral("seconds")).isDouble()) {
      return QStringLiteral("内容已损坏");
    }
  }
  return {};
}

}  // namespace

PlayStatistics::PlayStatistics(const CollectionIdentity& collection)
    : key_(collection.Key()),
      file_(collection.DataFolder() + QStringLiteral("play-statistics.json")) {}

void PlayStatistics::Load(const QStringList& catalogue) {
  // Must precede Read, which keeps only games in catalogue_.
  catalogue_ = QSet<QString>(catalogue.begin(), catalogue.end());
  records_ = Read().value_or(QHash<QString, PlayRecord>());
  for (auto more = unsaved_.cbegin(); more != unsaved_.cend(); ++more) {
    if (catalogue_.contains(more.key())) AddTo(records_[more.key()], more.value());
  }
}

const PlayRecord* PlayStatistics::Of(const QString& game) const {
  const auto found = records_.constFind(game);
  return found == records_.cend() ? nullptr : &found.value();
}

bool PlayStatistics::Add(const QString& game, int plays, qint64 seconds, const QDateTime& last) {
  // A game outside the catalogue is nothing to write, so this is not reported as a failure.
  if (!catalogue_.contains(game)) return true;
  // Negative plays become 0 and seconds are clamped to 0..kMostSeconds; last is made UTC so AddTo
  // compares, and Write stores, one time zone.
  const PlayRecord more{std::max(plays, 0), std::clamp<qint64>(seconds, 0, kMostSeconds),
                        last.toUTC()};
  AddTo(unsaved_[game], more);
  return WithFileLock(file_, [&](bool locked) {
    if (!locked) {
      qCWarning(lcStatistics, "%s: cannot be locked; changed without", qUtf8Printable(file_));
    }
    std::optional<QHash<QString, PlayRecord>> now = Read();
    if (!now) {
      // Not written over: it holds the user's numbers once it can be read again.
      AddTo(records_[game], more);
      ReportNotKept(UserData::kPlayStatistics, file_, EIO);
      return false;
    }
    // All of unsaved_ is added, not only this session: 2 plays left from a failed write plus this
    // 1 add 3 to the file's count.
    for (auto added = unsaved_.cbegin(); added != unsaved_.cend(); ++added) {
      AddTo((*now)[added.key()], added.value());
    }
    records_ = std::move(*now);
    if (!Write(records_)) return false;
    unsaved_.clear();
    return true;
  });
}

std::optional<QHash<QString, PlayRecord>> PlayStatistics::Read() const {
  QString why;
  const std::optional<QJsonObject> root =
      ReadJsonObject(file_, UserData::kPlayStatistics, &why,
                     [this](const QJsonObject& read) { return CheckFile(read, key_); });
  if (!root) {
    qCWarning(lcStatistics, "%s: %s; no game counts as played", qUtf8Printable(file_),
              qUtf8Printable(why));
    return std::nullopt;
  }
  QHash<QString, PlayRecord> records;
  const QJsonObject games = root->value(QStringLiteral("games")).toObject();
  for (auto game = games.begin(); game != games.end(); ++game) {
    // Games no longer in the catalogue are dropped here, so the next Write leaves them out of the
    // file.
    if (!catalogue_.contains(game.key())) continue;
    const QJsonObject read = game.value().toObject();
    PlayRecord record;
    // Clamping as double before the cast keeps a hand-edited 1e30 or -5 from overflowing;
    // fractions are truncated, 3.7 giving 3.
    record.plays = static_cast<int>(std::clamp<double>(
        read.value(QStringLiteral("plays")).toDouble(), 0, static_cast<double>(kMostPlays)));
    record.seconds = static_cast<qint64>(std::clamp<double>(
        read.value(QStringLiteral("seconds")).toDouble(), 0, static_cast<double>(kMostSeconds)));
    record.last = QDateTime::fromString(read.value(QStringLiteral("last")).toString(), Qt::ISODate);
    records.insert(game.key(), record);
  }
  return records;
}

bool PlayStatistics::Write(const QHash<QString, PlayRecord>& records) const {
  QJsonObject games;
  for (auto record = records.cbegin(); record != records.cend(); ++record) {
    QJsonObject entry{{QStringLiteral("plays"), record->plays},
                      {QStringLiteral("seconds"), record->seconds}};
    if (record->last.isValid()) {
      // A game never started gets no "last" key; Read then parses the missing string into an
      // invalid time.
      entry.insert(QStringLiteral("last"), record->last.toUTC().toString(Qt::ISODateWithMs));
    }
    games.insert(record.key(), entry);
  }
  const QJsonObject root{{QStringLiteral("collection"), key_}, {QStringLiteral("games"), games}};
  QString why;
  if (!WriteJsonObject(file_, root, UserData::kPlayStatistics, &why)) {
    qCWarning(lcStatistics, "%s: %s; the numbers are kept for the next write",
              qUtf8Printable(file_), qUtf8Printable(why));
    return false;
  }
  return true;
}

}  // namespace gamebox
