#include "userdata/collection_identity.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <optional>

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

std::optional<Record> ReadRecord(const QString& root, const QString& key) {
  QFile file(root + key + QStringLiteral("/collection.json"));
  if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestRecord) return std::nullopt;
  const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
  if (json.value(QStringLiteral("format")).toInt() != kRecordFormat) return std::nullopt;
  Record record{key, {json.value(QStringLiteral("title")).toString(), {}}, {}};
  for (const QJsonValue& movie : json.value(QStringLiteral("movies")).toArray()) {
    record.facts.movies.append(movie.toString());
  }
  for (const QJsonValue& folder : json.value(QStringLiteral("folders")).toArray()) {
    record.folders.append(folder.toString());
  }
  return record;
}

bool WriteRecord(const QString& root, const Record& record) {
  QJsonObject json;
  json.insert(QStringLiteral("format"), kRecordFormat);
  json.insert(QStringLiteral("title"), record.facts.title);
  json.insert(QStringLiteral("movies"), QJsonArray::fromStringList(record.facts.movies));
  json.insert(QStringLiteral("folders"), QJsonArray::fromStringList(record.folders));
  const QString folder = root + record.key;
  QSaveFile file(folder + QStringLiteral("/collection.json"));
  return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) &&
         file.write(QJsonDocument(json).toJson()) >= 0 && file.commit();
}

qsizetype SharedMovies(const QStringList& a, const QStringList& b) {
  QSet<QString> first(a.begin(), a.end());
  return first.intersect(QSet<QString>(b.begin(), b.end())).size();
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
  QDir().mkpath(data_root_);
  // Two programs starting on one collection must agree on its key.
  QLockFile lock(data_root_ + QStringLiteral(".lock"));
  if (!lock.tryLock(10000)) {
    qCWarning(lcIdentity, "%s: cannot be locked; going on without", qUtf8Printable(data_root_));
  }

  std::optional<Record> best;
  bool best_here = false;
  qsizetype best_shared = -1;
  bool record_of_old_key = false;
  const QString old_key = PathKey(folder);
  const QStringList keys = QDir(data_root_).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& key : keys) {
    if (!IsKey(key)) continue;
    std::optional<Record> record = ReadRecord(data_root_, key);
    if (!record) continue;
    if (key == old_key) record_of_old_key = true;
    if (!SameCollection(record->facts, facts_)) continue;
    const bool here = record->folders.contains(canonical);
    const qsizetype shared = SharedMovies(record->facts.movies, facts_.movies);
    if (!best || std::pair(here, shared) > std::pair(best_here, best_shared)) {
      best = std::move(record);
      best_here = here;
      best_shared = shared;
    }
  }

  Record record;
  if (best) {
    record = std::move(*best);
  } else if (!record_of_old_key && QFileInfo(data_root_ + old_key).isDir()) {
    record.key = old_key;  // what the user kept before collections were known by their content
  } else {
    record.key = QUuid::createUuid().toString(QUuid::Id128);
  }
  key_ = record.key;
  record.facts = facts_;
  record.folders.removeAll(canonical);
  record.folders.prepend(canonical);
  while (record.folders.size() > kFoldersKept) record.folders.removeLast();
  if (!WriteRecord(data_root_, record)) {
    qCWarning(lcIdentity, "%s: the collection's record cannot be written",
              qUtf8Printable(data_root_ + key_));
  }
}

QString CollectionIdentity::FolderUnder(const QString& home) const {
  return home + QStringLiteral("/gamebox/collections/") + key_ + QLatin1Char('/');
}

}  // namespace gamebox
