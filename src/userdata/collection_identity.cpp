#include "userdata/collection_identity.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLockFile>
#include <QLoggingCategory>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <optional>

#include "userdata/user_file.h"

namespace gamebox {

namespace {

Q_LOGGING_CATEGORY(lcIdentity, "gamebox.state", QtInfoMsg)

constexpr int kRecordFormat = 1;
// Folders remembered per collection, newest first.
constexpr int kFoldersKept = 8;
// A record larger than this is no record of ours.
constexpr qint64 kLargestRecord = 16 << 20;

QString XdgHome(const char* variable, const QString& fallback) {
  const QString value = qEnvironmentVariable(variable);
  if (QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
  return QDir::homePath() + QLatin1Char('/') + fallback;
}

QString CanonicalFolder(const QString& folder) {
  const QFileInfo info(folder);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool IsKey(const QString& name) {
  static const QRegularExpression key(QStringLiteral("^[0-9a-f]{32}$"));
  return key.match(name).hasMatch();
}

struct Record {
  QString key;
  CollectionFacts facts;
  QStringList folders;
};

bool SameRecord(const Record& a, const Record& b) {
  return a.key == b.key && a.facts.title == b.facts.title && a.facts.movies == b.facts.movies &&
         a.folders == b.folders;
}

// What a key's folder holds of its record.
enum class RecordState {
  kGood,
  kNone,        // missing, or damaged and set aside: the folder is still some collection's
  kUnreadable,  // there but unreadable: never written over
};

RecordState ReadRecord(const QString& root, const QString& key, Record* record) {
  const QString path = root + key + QStringLiteral("/collection.json");
  const UserFile file = ReadUserFile(path, kLargestRecord);
  if (file.state == UserFile::State::kMissing) return RecordState::kNone;
  if (file.state == UserFile::State::kUnreadable) {
    qCWarning(lcIdentity, "%s", qUtf8Printable(file.why));
    return RecordState::kUnreadable;
  }
  QString reason = file.reason;
  QJsonObject json;
  if (file.state == UserFile::State::kRead) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.bytes, &error);
    json = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        json.value(QStringLiteral("format")).toInt() != kRecordFormat) {
      reason = QStringLiteral("内容已损坏");
    }
  }
  if (!reason.isEmpty()) {
    return SetAsideUserFile(path, file, UserData::kCollection, reason) ? RecordState::kNone
                                                                       : RecordState::kUnreadable;
  }
  *record = Record{key, {json.value(QStringLiteral("title")).toString(), {}}, {}};
  for (const QJsonValue& movie : json.value(QStringLiteral("movies")).toArray()) {
    record->facts.movies.append(movie.toString());
  }
  for (const QJsonValue& folder : json.value(QStringLiteral("folders")).toArray()) {
    record->folders.append(folder.toString());
  }
  return RecordState::kGood;
}

bool WriteRecord(const QString& root, const Record& record) {
  QJsonObject json;
  json.insert(QStringLiteral("format"), kRecordFormat);
  json.insert(QStringLiteral("title"), record.facts.title);
  json.insert(QStringLiteral("movies"), QJsonArray::fromStringList(record.facts.movies));
  json.insert(QStringLiteral("folders"), QJsonArray::fromStringList(record.folders));
  return WriteUserFile(root + record.key + QStringLiteral("/collection.json"),
                       QJsonDocument(json).toJson(), UserData::kCollection);
}

// The movies a key's folder holds saves of: what tells whose folder it is when its record is
// gone. Each game's file names its movie.
QStringList SavedMovies(const QString& folder) {
  QStringList movies;
  const QFileInfoList games = QDir(folder + QStringLiteral("/saves"))
                                  .entryInfoList({QStringLiteral("*.json")}, QDir::Files);
  for (const QFileInfo& game : games) {
    const UserFile file = ReadUserFile(game.filePath(), kLargestRecord * 2);
    if (file.state != UserFile::State::kRead) continue;
    const QString movie =
        QJsonDocument::fromJson(file.bytes).object().value(QStringLiteral("movie")).toString();
    if (!movie.isEmpty()) movies.append(movie);
  }
  return movies;
}

// The key a collection gets when nothing recorded is it: made from what it is, so that a
// collection whose record could not be written finds the same folder at its next start.
QString KeyOfFacts(const CollectionFacts& facts) {
  const QByteArray text = (QStringLiteral("gamebox collection\n") + facts.title +
                           QLatin1Char('\n') + facts.movies.join(QLatin1Char('\n')))
                              .toUtf8();
  return QString::fromLatin1(
      QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(32));
}

qsizetype SharedMovies(const QStringList& a, const QStringList& b) {
  QSet<QString> first(a.begin(), a.end());
  return first.intersect(QSet<QString>(b.begin(), b.end())).size();
}

// The key of a collection no good record is: the folder of its record that was lost, when one
// is found, else a new one. Its key made from what it is, then the old key of its folder (a
// hash of its path, from before collections had records), then the folder holding saves of its
// movies (at least half of the movies saved there being this collection's).
QString UnrecordedKey(const QString& root, const CollectionFacts& facts, const QString& old_key,
                      const QMap<QString, RecordState>& unrecorded) {
  const QString made = KeyOfFacts(facts);
  if (unrecorded.contains(made)) return made;
  if (unrecorded.contains(old_key)) return old_key;
  QString found;
  qsizetype found_shared = 0;
  for (auto folder = unrecorded.constBegin(); folder != unrecorded.constEnd(); ++folder) {
    const QStringList saved = SavedMovies(root + folder.key());
    const qsizetype shared = SharedMovies(saved, facts.movies);
    if (shared > found_shared && 2 * shared >= saved.size()) {
      found = folder.key();
      found_shared = shared;
    }
  }
  if (!found.isEmpty()) return found;
  // A folder of that name with a good record is another collection's (this one's facts were
  // another's once): then a key of chance.
  if (!QFileInfo::exists(root + made)) return made;
  return QUuid::createUuid().toString(QUuid::Id128);
}

}  // namespace

QString XdgDataHome() { return XdgHome("XDG_DATA_HOME", QStringLiteral(".local/share")); }

QString XdgStateHome() { return XdgHome("XDG_STATE_HOME", QStringLiteral(".local/state")); }

QString XdgConfigHome() { return XdgHome("XDG_CONFIG_HOME", QStringLiteral(".config")); }

bool SameCollection(const CollectionFacts& a, const CollectionFacts& b) {
  if (a.title != b.title) return false;
  const QSet<QString> first(a.movies.begin(), a.movies.end());
  const QSet<QString> second(b.movies.begin(), b.movies.end());
  if (first.isEmpty() && second.isEmpty()) return true;
  const qsizetype shared = SharedMovies(a.movies, b.movies);
  return shared > 0 && 2 * shared >= std::max(first.size(), second.size());
}

QString CollectionIdentity::PathKey(const QString& folder) {
  const QByteArray path = CanonicalFolder(folder).toUtf8();
  return QString::fromLatin1(
      QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(32));
}

CollectionIdentity::CollectionIdentity(const QString& folder, const CollectionFacts& facts)
    : CollectionIdentity(folder, facts, XdgDataHome()) {}

CollectionIdentity::CollectionIdentity(const QString& folder, const CollectionFacts& facts,
                                       const QString& data_home)
    : data_root_(data_home + QStringLiteral("/gamebox/collections/")), facts_(facts) {
  facts_.movies.sort();
  facts_.movies.removeDuplicates();
  const QString canonical = CanonicalFolder(folder);
  if (!QDir().mkpath(data_root_) ||
      ::access(QFile::encodeName(data_root_).constData(), W_OK) != 0) {
    ReportNotKept(UserData::kDataFolder, data_root_ + QStringLiteral("collection.json"),
                  errno != 0 ? errno : EACCES);
  }
  // Two programs starting on one collection must agree on its key.
  QLockFile lock(data_root_ + QStringLiteral(".lock"));
  if (!lock.tryLock(10000)) {
    qCWarning(lcIdentity, "%s: cannot be locked; going on without", qUtf8Printable(data_root_));
  }

  std::optional<Record> best;
  bool best_here = false;
  qsizetype best_shared = -1;
  // Folders whose record is missing or damaged: still some collection's, maybe this one's.
  QMap<QString, RecordState> unrecorded;
  const QStringList keys = QDir(data_root_).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& key : keys) {
    if (!IsKey(key)) continue;
    Record record;
    const RecordState state = ReadRecord(data_root_, key, &record);
    if (state != RecordState::kGood) {
      unrecorded.insert(key, state);
      continue;
    }
    if (!SameCollection(record.facts, facts_)) continue;
    const bool here = record.folders.contains(canonical);
    const qsizetype shared = SharedMovies(record.facts.movies, facts_.movies);
    if (!best || std::pair(here, shared) > std::pair(best_here, best_shared)) {
      best = std::move(record);
      best_here = here;
      best_shared = shared;
    }
  }

  Record record;
  std::optional<Record> before;
  bool writable = true;
  if (best) {
    record = std::move(*best);
    before = record;
  } else {
    record.key = UnrecordedKey(data_root_, facts_, PathKey(folder), unrecorded);
    writable = unrecorded.value(record.key, RecordState::kNone) != RecordState::kUnreadable;
  }
  key_ = record.key;
  record.facts = facts_;
  record.folders.removeAll(canonical);
  record.folders.prepend(canonical);
  while (record.folders.size() > kFoldersKept) record.folders.removeLast();
  // Written only when it changed: a start on a full disk writes nothing.
  if (writable && !(before && SameRecord(record, *before)) && !WriteRecord(data_root_, record)) {
    qCWarning(lcIdentity, "%s: the collection's record cannot be written",
              qUtf8Printable(data_root_ + key_));
  }
}

QString CollectionIdentity::FolderUnder(const QString& home) const {
  return home + QStringLiteral("/gamebox/collections/") + key_ + QLatin1Char('/');
}

}  // namespace gamebox
