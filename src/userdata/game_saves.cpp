#include "userdata/game_saves.h"

#include <zip.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

namespace gamebox {

namespace {

Q_LOGGING_CATEGORY(lcSaves, "gamebox.state", QtInfoMsg)

constexpr int kGameFormat = 1;
constexpr int kBackupFormat = 1;
constexpr char kBackupKind[] = "gamebox-saves";
constexpr char kBackupManifest[] = "gamebox-saves.json";
// A backup larger than this holds more than any collection's saves.
constexpr qint64 kLargestBackup = 1LL << 30;

QJsonObject GameDocument(const QString& movie, const QJsonObject& entries) {
  QJsonObject game;
  game.insert(QStringLiteral("format"), kGameFormat);
  game.insert(QStringLiteral("movie"), movie);
  game.insert(QStringLiteral("entries"), entries);
  return game;
}

// The entries of a game's document, when it is one: a JSON object of strings.
std::optional<QJsonObject> EntriesOf(const QJsonObject& game) {
  if (!game.value(QStringLiteral("entries")).isObject()) return std::nullopt;
  QJsonObject entries = game.value(QStringLiteral("entries")).toObject();
  for (auto entry = entries.constBegin(); entry != entries.constEnd(); ++entry) {
    if (!entry.value().isString()) return std::nullopt;
  }
  return entries;
}

std::optional<QJsonObject> ReadGameFile(const QString& path) {
  QFile file(path);
  if (!file.exists()) return QJsonObject();
  if (!file.open(QIODevice::ReadOnly) || file.size() > GameSaves::kLargestGame * 2) {
    qCWarning(lcSaves, "%s: cannot be read", qUtf8Printable(path));
    return std::nullopt;
  }
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  std::optional<QJsonObject> entries = EntriesOf(document.object());
  if (!document.isObject() || !entries) {
    qCWarning(lcSaves, "%s: damaged; its saves are left alone", qUtf8Printable(path));
  }
  return entries;
}

bool WriteWhole(QSaveFile& file, const QByteArray& bytes) {
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

[[noreturn]] void Damaged(const QString& why) {
  throw SavesError(
      QStringLiteral("这个文件不是完好的存档备份（%1），存档没有改动。").arg(why).toStdString());
}

QByteArray ReadMember(zip_t* archive, const QString& name, qint64 largest) {
  const QByteArray utf8 = name.toUtf8();
  const zip_int64_t index = zip_name_locate(archive, utf8.constData(), ZIP_FL_ENC_UTF_8);
  if (index < 0) Damaged(QStringLiteral("缺少 %1").arg(name));
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
      (stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > static_cast<zip_uint64_t>(largest)) {
    Damaged(QStringLiteral("%1 过大或无法读取").arg(name));
  }
  zip_file_t* member = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
  if (member == nullptr) Damaged(QStringLiteral("%1 无法读取").arg(name));
  QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
  const zip_int64_t read = zip_fread(member, bytes.data(), stat.size);
  // Closing checks the member's CRC: a damaged member fails here.
  const bool ok = zip_fclose(member) == 0 && read == static_cast<zip_int64_t>(stat.size);
  if (!ok) Damaged(QStringLiteral("%1 已损坏").arg(name));
  return bytes;
}

QJsonObject JsonObjectOf(const QByteArray& bytes, const QString& name) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    Damaged(QStringLiteral("%1 不是 JSON 对象").arg(name));
  }
  return document.object();
}

CollectionFacts FactsOf(const QJsonObject& collection) {
  CollectionFacts facts{collection.value(QStringLiteral("title")).toString(), {}};
  for (const QJsonValue& movie : collection.value(QStringLiteral("movies")).toArray()) {
    facts.movies.append(movie.toString());
  }
  return facts;
}

}  // namespace

GameSaves::GameSaves(const QString& folder)
    : folder_(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) {}

QString GameSaves::FileOf(const QString& movie) const {
  const QByteArray hash = QCryptographicHash::hash(movie.toUtf8(), QCryptographicHash::Sha256);
  return folder_ + QString::fromLatin1(hash.toHex().left(32)) + QStringLiteral(".json");
}

QJsonObject GameSaves::Entries(const QString& movie) const {
  return ReadGameFile(FileOf(movie)).value_or(QJsonObject());
}

template <typename Change>
bool GameSaves::ChangeEntries(const QString& movie, Change change) {
  if (!QDir().mkpath(folder_)) {
    qCWarning(lcSaves, "%s: cannot be made; the save is not kept", qUtf8Printable(folder_));
    return false;
  }
  QLockFile lock(folder_ + QStringLiteral(".lock"));
  if (!lock.tryLock(5000)) {
    qCWarning(lcSaves, "%s: cannot be locked; changed without", qUtf8Printable(folder_));
  }
  const QString path = FileOf(movie);
  std::optional<QJsonObject> entries = ReadGameFile(path);
  if (!entries) return false;  // a damaged file is kept for whoever can mend it
  change(*entries);
  if (entries->isEmpty()) return !QFile::exists(path) || QFile::remove(path);
  const QByteArray bytes =
      QJsonDocument(GameDocument(movie, *entries)).toJson(QJsonDocument::Compact);
  if (bytes.size() > kLargestGame) {
    qCWarning(lcSaves, "%s: the game's saves would pass %lld bytes; not kept",
              qUtf8Printable(movie), static_cast<long long>(kLargestGame));
    return false;
  }
  QSaveFile file(path);
  if (!WriteWhole(file, bytes)) {
    qCWarning(lcSaves, "%s: %s; the save is not kept", qUtf8Printable(path),
              qUtf8Printable(file.errorString()));
    return false;
  }
  return true;
}

bool GameSaves::Apply(const QString& movie, const QJsonObject& changes) {
  return ChangeEntries(movie, [&](QJsonObject& entries) {
    for (auto change = changes.constBegin(); change != changes.constEnd(); ++change) {
      if (change.value().isString()) {
        entries.insert(change.key(), change.value());
      } else {
        entries.remove(change.key());
      }
    }
  });
}

bool GameSaves::AddMissing(const QString& movie, const QJsonObject& more) {
  return ChangeEntries(movie, [&](QJsonObject& entries) {
    for (auto entry = more.constBegin(); entry != more.constEnd(); ++entry) {
      if (!entries.contains(entry.key()) && entry.value().isString()) {
        entries.insert(entry.key(), entry.value());
      }
    }
  });
}

QList<GameSaves::Game> GameSaves::Games() const {
  QList<Game> games;
  const QFileInfoList files = QDir(folder_).entryInfoList({QStringLiteral("*.json")}, QDir::Files);
  for (const QFileInfo& info : files) {
    QFile file(info.filePath());
    if (info.size() > kLargestGame * 2 || !file.open(QIODevice::ReadOnly)) continue;
    const QJsonObject game = QJsonDocument::fromJson(file.readAll()).object();
    const QString movie = game.value(QStringLiteral("movie")).toString();
    if (movie.isEmpty() || FileOf(movie) != info.filePath()) continue;
    games.append({movie, info.size(), info.lastModified()});
  }
  return games;
}

bool GameSaves::Clear(const QString& movie) {
  QLockFile lock(folder_ + QStringLiteral(".lock"));
  lock.tryLock(5000);
  const QString path = FileOf(movie);
  return !QFile::exists(path) || QFile::remove(path);
}

void GameSaves::Backup(const QString& path, const CollectionFacts& collection) const {
  int error = 0;
  Zip archive(zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!archive) {
    throw SavesError(QStringLiteral("无法写入 %1。").arg(path).toStdString());
  }
  // libzip reads the members' bytes when the archive is closed.
  std::vector<QByteArray> members;
  const auto add = [&](const QString& name, QByteArray bytes) {
    members.push_back(std::move(bytes));
    zip_source_t* source = zip_source_buffer(archive.get(), members.back().constData(),
                                             static_cast<zip_uint64_t>(members.back().size()), 0);
    if (source == nullptr ||
        zip_file_add(archive.get(), name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(source);
      throw SavesError(QStringLiteral("无法写入 %1。").arg(path).toStdString());
    }
  };
  QJsonArray listed;
  const QList<Game> games = Games();
  members.reserve(static_cast<std::size_t>(games.size()) + 1);
  int number = 0;
  for (const Game& game : games) {
    const std::optional<QJsonObject> entries = ReadGameFile(FileOf(game.movie));
    if (!entries || entries->isEmpty()) continue;
    const QString name = QStringLiteral("games/%1.json").arg(++number);
    QJsonObject document = GameDocument(game.movie, *entries);
    document.insert(QStringLiteral("written"), game.written.toUTC().toString(Qt::ISODate));
    add(name, QJsonDocument(document).toJson());
    QJsonObject item;
    item.insert(QStringLiteral("movie"), game.movie);
    item.insert(QStringLiteral("file"), name);
    listed.append(item);
  }
  QJsonObject about;
  about.insert(QStringLiteral("title"), collection.title);
  about.insert(QStringLiteral("movies"), QJsonArray::fromStringList(collection.movies));
  QJsonObject manifest;
  manifest.insert(QStringLiteral("kind"), QLatin1String(kBackupKind));
  manifest.insert(QStringLiteral("format"), kBackupFormat);
  manifest.insert(QStringLiteral("made"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
  manifest.insert(QStringLiteral("collection"), about);
  manifest.insert(QStringLiteral("games"), listed);
  add(QLatin1String(kBackupManifest), QJsonDocument(manifest).toJson());
  if (zip_close(archive.get()) != 0) {
    const QString why = QString::fromUtf8(zip_strerror(archive.get()));
    throw SavesError(QStringLiteral("无法写入 %1（%2）。").arg(path, why).toStdString());
  }
  (void)archive.release();  // closed
}

int GameSaves::Restore(const QString& path, const CollectionFacts& collection) {
  const QFileInfo info(path);
  // Never opened unless it is a plain file: a named pipe would block the program.
  if (!info.isFile()) Damaged(QStringLiteral("不是普通文件"));
  if (info.size() > kLargestBackup) Damaged(QStringLiteral("文件过大"));
  int error = 0;
  Zip archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) Damaged(QStringLiteral("不是 zip 文件"));

  const QString manifest_name = QLatin1String(kBackupManifest);
  const QJsonObject manifest =
      JsonObjectOf(ReadMember(archive.get(), manifest_name, 64 << 20), manifest_name);
  if (manifest.value(QStringLiteral("kind")).toString() != QLatin1String(kBackupKind) ||
      !manifest.value(QStringLiteral("format")).isDouble()) {
    Damaged(QStringLiteral("不是本程序的存档备份"));
  }
  if (manifest.value(QStringLiteral("format")).toInt() > kBackupFormat) {
    throw SavesError(
        "这份存档备份由更新版本的程序制作，本程序无法读取，存档没有改动。请先更新程序。");
  }
  if (manifest.value(QStringLiteral("format")).toInt() != kBackupFormat) {
    Damaged(QStringLiteral("格式不明"));
  }
  const CollectionFacts from = FactsOf(manifest.value(QStringLiteral("collection")).toObject());
  if (!SameCollection(from, collection)) {
    throw SavesError(QStringLiteral("这份存档备份属于另一个游戏合集（%1），存档没有改动。")
                         .arg(from.title)
                         .toStdString());
  }

  // Every game read and checked before anything is written.
  std::vector<std::pair<QString, QByteArray>> restored;  // the game's file and its bytes
  for (const QJsonValue& item : manifest.value(QStringLiteral("games")).toArray()) {
    const QString movie = item.toObject().value(QStringLiteral("movie")).toString();
    const QString name = item.toObject().value(QStringLiteral("file")).toString();
    if (movie.isEmpty() || name.isEmpty()) Damaged(QStringLiteral("游戏清单不完整"));
    const QJsonObject game = JsonObjectOf(ReadMember(archive.get(), name, kLargestGame * 2), name);
    const std::optional<QJsonObject> entries = EntriesOf(game);
    if (game.value(QStringLiteral("movie")).toString() != movie || !entries) {
      Damaged(QStringLiteral("%1 的内容不对").arg(name));
    }
    restored.emplace_back(
        FileOf(movie), QJsonDocument(GameDocument(movie, *entries)).toJson(QJsonDocument::Compact));
  }

  if (!QDir().mkpath(folder_)) {
    throw SavesError(QStringLiteral("无法建立存档文件夹 %1。").arg(folder_).toStdString());
  }
  QLockFile lock(folder_ + QStringLiteral(".lock"));
  lock.tryLock(5000);
  // Written beside their places first, then each moved into place: a disk that fills up stops
  // the restore before any game's saves are replaced.
  std::vector<std::unique_ptr<QSaveFile>> files;
  for (const auto& [file_path, bytes] : restored) {
    auto file = std::make_unique<QSaveFile>(file_path);
    if (!file->open(QIODevice::WriteOnly) || file->write(bytes) != bytes.size()) {
      throw SavesError(QStringLiteral("无法写入存档（%1），存档没有改动。")
                           .arg(file->errorString())
                           .toStdString());
    }
    files.push_back(std::move(file));
  }
  for (auto& file : files) {
    if (!file->commit()) {
      throw SavesError(
          QStringLiteral("无法写入存档（%1）。").arg(file->errorString()).toStdString());
    }
  }
  return static_cast<int>(files.size());
}

int ImportWebStorageSaves(GameSaves& saves, const QMap<QString, QString>& storage,
                          const QStringList& movies) {
  static const QRegularExpression user_folder(QStringLiteral("^gamebox-[0-9]+$"));
  static const QRegularExpression slot(QStringLiteral("^run-[0-9]+$"));
  const QSet<QString> known(movies.begin(), movies.end());
  QMap<QString, QJsonObject> own;  // by movie
  QJsonObject shared;              // saves of a folder above the movies
  for (auto entry = storage.constBegin(); entry != storage.constEnd(); ++entry) {
    if (!entry.key().startsWith(QLatin1String("localhost/"))) continue;
    const QString path = entry.key().mid(10);
    const QStringList parts = path.split(QLatin1Char('/'));
    qsizetype folder_end = -1;  // the slot's segment
    for (qsizetype i = 1; i < parts.size(); ++i) {
      if (slot.match(parts[i]).hasMatch() && user_folder.match(parts[i - 1]).hasMatch()) {
        folder_end = i;
        break;
      }
    }
    if (folder_end >= 0 && folder_end + 2 < parts.size()) {
      const QString movie = QUrl::fromPercentEncoding(parts[folder_end + 1].toUtf8());
      if (known.contains(movie)) {
        own[movie].insert(parts.mid(folder_end + 2).join(QLatin1Char('/')), entry.value());
        continue;
      }
    }
    if (folder_end >= 0 && folder_end + 1 < parts.size()) {
      shared.insert(QLatin1Char('/') + parts.mid(folder_end + 1).join(QLatin1Char('/')),
                    entry.value());
    } else if (path.startsWith(QLatin1Char('/'))) {
      shared.insert(path, entry.value());
    } else {
      // A folder above the temp folder: the name is the last part, or from its "#" on (a name
      // with "/" in it).
      qsizetype name = parts.size() - 1;
      for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].startsWith(QLatin1Char('#'))) {
          name = i;
          break;
        }
      }
      shared.insert(QLatin1Char('/') + parts.mid(name).join(QLatin1Char('/')), entry.value());
    }
  }
  if (!shared.isEmpty()) {
    const QStringList owners = own.isEmpty() ? movies : own.keys();
    for (const QString& movie : owners) {
      QJsonObject& entries = own[movie];
      for (auto entry = shared.constBegin(); entry != shared.constEnd(); ++entry) {
        if (!entries.contains(entry.key())) entries.insert(entry.key(), entry.value());
      }
    }
  }
  int games = 0;
  for (auto game = own.constBegin(); game != own.constEnd(); ++game) {
    if (saves.AddMissing(game.key(), game.value())) ++games;
  }
  return games;
}

}  // namespace gamebox
