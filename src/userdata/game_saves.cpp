#include "userdata/game_saves.h"

#include <unistd.h>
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
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "files/file_services.h"
#include "userdata/user_file.h"

namespace gamebox {

namespace {

Q_LOGGING_CATEGORY(lcSaves, "gamebox.state", QtInfoMsg)

constexpr int kGameFormat = 1;
constexpr int kBackupFormat = 1;
constexpr char kBackupKind[] = "gamebox-saves";
constexpr char kBackupManifest[] = "gamebox-saves.json";
// A backup larger than this holds more than any collection's saves.
constexpr qint64 kLargestBackup = 1LL << 30;
// What a restore unpacks at most, all games together: it is held in memory until every game is
// checked.
constexpr qint64 kLargestRestore = 128 << 20;
// A game's member in a backup: its JSON as the backup spells it (indented, with its date) may be
// a little larger than the game's own file.
constexpr qint64 kLargestMember = GameSaves::kLargestGame + (1 << 20);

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

// A game's file as it was read: its entries, or why there are none to be had.
struct GameFile {
  enum class State { kEntries, kDamaged, kUnreadable };
  State state = State::kEntries;
  QJsonObject entries;  // empty when it has none
  UserFile file;
  QString reason;  // for kDamaged, for the user
};

GameFile ReadGameFile(const QString& path) {
  GameFile game;
  game.file = ReadUserFile(path, GameSaves::kLargestGame * 2);
  switch (game.file.state) {
    case UserFile::State::kMissing:
      return game;
    case UserFile::State::kUnreadable:
      qCWarning(lcSaves, "%s", qUtf8Printable(game.file.why));
      game.state = GameFile::State::kUnreadable;
      return game;
    case UserFile::State::kRefused:
      game.state = GameFile::State::kDamaged;
      game.reason = game.file.reason;
      return game;
    case UserFile::State::kRead:
      break;
  }
  const QJsonDocument document = QJsonDocument::fromJson(game.file.bytes);
  std::optional<QJsonObject> entries = EntriesOf(document.object());
  if (!document.isObject() || !entries) {
    game.state = GameFile::State::kDamaged;
    game.reason = QStringLiteral("内容已损坏");
    return game;
  }
  game.entries = std::move(*entries);
  return game;
}

// What one entry adds to a game's compact JSON: "KEY":"VALUE" and its comma.
qint64 EntryBytes(const QString& key, const QJsonValue& value) {
  return QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact).size() - 1;
}

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

[[noreturn]] void Damaged(const QString& why) {
  throw SavesError(
      QStringLiteral("这个文件不是完好的存档备份（%1），存档没有改动。").arg(why).toStdString());
}

[[noreturn]] void TooLarge(const QString& what) {
  throw SavesError(QStringLiteral("这份存档备份中的 %1 过大（每个游戏的存档最多 %2 MB，全部最多 "
                                  "%3 MB），存档没有改动。")
                       .arg(what)
                       .arg(GameSaves::kLargestGame >> 20)
                       .arg(kLargestRestore >> 20)
                       .toStdString());
}

// The size a member says it has once unpacked; too_large when it passes largest.
zip_uint64_t ClaimedSize(zip_t* archive, zip_int64_t index, const QString& name, qint64 largest) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
      (stat.valid & ZIP_STAT_SIZE) == 0) {
    Damaged(QStringLiteral("%1 无法读取").arg(name));
  }
  if (stat.size > static_cast<zip_uint64_t>(largest)) TooLarge(name);
  return stat.size;
}

zip_int64_t MemberIndex(zip_t* archive, const QString& name) {
  const QByteArray utf8 = name.toUtf8();
  const zip_int64_t index = zip_name_locate(archive, utf8.constData(), ZIP_FL_ENC_UTF_8);
  if (index < 0) Damaged(QStringLiteral("缺少 %1").arg(name));
  return index;
}

// The member's bytes, unpacked piece by piece: never more than it says it holds, nor more than
// largest, whatever its compressed data would unpack to.
QByteArray ReadMember(zip_t* archive, const QString& name, qint64 largest) {
  const zip_int64_t index = MemberIndex(archive, name);
  const zip_uint64_t size = ClaimedSize(archive, index, name, largest);
  zip_file_t* member = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
  if (member == nullptr) Damaged(QStringLiteral("%1 无法读取").arg(name));
  QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
  zip_uint64_t done = 0;
  bool ok = true;
  while (ok && done < size) {
    const zip_int64_t read =
        zip_fread(member, bytes.data() + done, std::min<zip_uint64_t>(size - done, 1 << 16));
    ok = read > 0;
    if (ok) done += static_cast<zip_uint64_t>(read);
  }
  // Whatever it would unpack to beyond what it claims is never read: one byte more tells.
  char more = 0;
  ok = ok && zip_fread(member, &more, 1) == 0;
  // Closing checks the member's CRC: a damaged member fails here.
  ok = zip_fclose(member) == 0 && ok;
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
  const QString path = FileOf(movie);
  GameFile game = ReadGameFile(path);
  if (game.state == GameFile::State::kDamaged) {
    // Set aside under the folder's lock, as it stands then: another program may have just
    // written a good file in its place.
    QLockFile lock(folder_ + QStringLiteral(".lock"));
    lock.tryLock(5000);
    game = ReadGameFile(path);
    if (game.state == GameFile::State::kDamaged) {
      SetAsideUserFile(path, game.file, UserData::kSaves, game.reason);
    }
  }
  return game.entries;
}

template <typename Change>
bool GameSaves::ChangeEntries(const QString& movie, Change change) {
  std::error_code made;
  std::filesystem::create_directories(QFile::encodeName(folder_).toStdString(), made);
  if (made) {
    ReportNotKept(UserData::kSaves, folder_ + QStringLiteral("saves"), made.value());
    return false;
  }
  QLockFile lock(folder_ + QStringLiteral(".lock"));
  if (!lock.tryLock(5000)) {
    qCWarning(lcSaves, "%s: cannot be locked; changed without", qUtf8Printable(folder_));
  }
  const QString path = FileOf(movie);
  GameFile game = ReadGameFile(path);
  if (game.state == GameFile::State::kUnreadable) {
    // Not written over: what it holds may be read again once the disk answers.
    ReportNotKept(UserData::kSaves, path, EIO);
    return false;
  }
  // A damaged file is kept beside, for whoever can mend it, and the game saves afresh.
  if (game.state == GameFile::State::kDamaged &&
      !SetAsideUserFile(path, game.file, UserData::kSaves, game.reason)) {
    ReportNotKept(UserData::kSaves, path, EIO);
    return false;
  }
  QJsonObject& entries = game.entries;
  const bool all = change(movie, entries);
  if (entries.isEmpty()) return (!QFile::exists(path) || QFile::remove(path)) && all;
  const QByteArray bytes =
      QJsonDocument(GameDocument(movie, entries)).toJson(QJsonDocument::Compact);
  if (bytes.size() > kLargestGame) {
    qCWarning(lcSaves, "%s: the game's saves would pass %lld bytes; not kept",
              qUtf8Printable(movie), static_cast<long long>(kLargestGame));
    return false;
  }
  return WriteUserFile(path, bytes, UserData::kSaves) && all;
}

bool GameSaves::Apply(const QString& movie, const QJsonObject& changes) {
  return ChangeEntries(movie, [&](const QString& name, QJsonObject& entries) {
    // Each entry on its own: one that would take the game past its limit is refused alone, and
    // the others changed with it are kept.
    qint64 bytes = QJsonDocument(GameDocument(name, entries)).toJson(QJsonDocument::Compact).size();
    bool all = true;
    for (auto change = changes.constBegin(); change != changes.constEnd(); ++change) {
      const qint64 before = entries.contains(change.key())
                                ? EntryBytes(change.key(), entries.value(change.key()))
                                : 0;
      if (!change.value().isString()) {
        entries.remove(change.key());
        bytes -= before;
        continue;
      }
      const qint64 after = bytes - before + EntryBytes(change.key(), change.value());
      if (after > kLargestGame) {
        qCWarning(lcSaves, "%s: the save %s would take the game's saves past %lld bytes; not kept",
                  qUtf8Printable(name), qUtf8Printable(change.key()),
                  static_cast<long long>(kLargestGame));
        all = false;
        continue;
      }
      entries.insert(change.key(), change.value());
      bytes = after;
    }
    return all;
  });
}

bool GameSaves::AddMissing(const QString& movie, const QJsonObject& more) {
  return ChangeEntries(movie, [&](const QString&, QJsonObject& entries) {
    for (auto entry = more.constBegin(); entry != more.constEnd(); ++entry) {
      if (!entries.contains(entry.key()) && entry.value().isString()) {
        entries.insert(entry.key(), entry.value());
      }
    }
    return true;
  });
}

QList<GameSaves::Game> GameSaves::Games() const {
  QList<Game> games;
  const QFileInfoList files = QDir(folder_).entryInfoList({QStringLiteral("*.json")}, QDir::Files);
  for (const QFileInfo& info : files) {
    const UserFile file = ReadUserFile(info.filePath(), kLargestGame * 2);
    if (file.state != UserFile::State::kRead) continue;
    const QJsonObject game = QJsonDocument::fromJson(file.bytes).object();
    const QString movie = game.value(QStringLiteral("movie")).toString();
    if (movie.isEmpty() || FileOf(movie) != info.filePath()) continue;
    games.append({movie, file.bytes.size(), info.lastModified()});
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
  // Made in memory, then written as every user file is: a full disk leaves no half a zip, and
  // an earlier backup of the same name stays as it was.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_error_fini(&error);
  if (buffer == nullptr) throw SavesError("内存不足，备份没有保存。");
  zip_source_keep(buffer);
  const std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> kept(buffer, zip_source_free);
  Zip archive(zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr));
  if (!archive) throw SavesError("内存不足，备份没有保存。");
  // libzip reads the members' bytes when the archive is closed.
  std::vector<QByteArray> members;
  const auto add = [&](const QString& name, QByteArray bytes) {
    members.push_back(std::move(bytes));
    zip_source_t* source = zip_source_buffer(archive.get(), members.back().constData(),
                                             static_cast<zip_uint64_t>(members.back().size()), 0);
    if (source == nullptr ||
        zip_file_add(archive.get(), name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(source);
      throw SavesError("内存不足，备份没有保存。");
    }
  };
  QJsonArray listed;
  const QList<Game> games = Games();
  members.reserve(static_cast<std::size_t>(games.size()) + 1);
  int number = 0;
  for (const Game& game : games) {
    const GameFile file = ReadGameFile(FileOf(game.movie));
    if (file.state != GameFile::State::kEntries || file.entries.isEmpty()) continue;
    const QString name = QStringLiteral("games/%1.json").arg(++number);
    QJsonObject document = GameDocument(game.movie, file.entries);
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
    throw SavesError(QStringLiteral("备份没有保存（%1）。").arg(why).toStdString());
  }
  (void)archive.release();  // closed
  QByteArray bytes;
  zip_stat_t stat;
  zip_stat_init(&stat);
  bool ok = zip_source_open(buffer) == 0;
  if (ok) {
    ok = zip_source_stat(buffer, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0;
    if (ok) {
      bytes.resize(static_cast<qsizetype>(stat.size));
      ok = zip_source_read(buffer, bytes.data(), stat.size) == static_cast<zip_int64_t>(stat.size);
    }
    zip_source_close(buffer);
  }
  if (!ok) throw SavesError("内存不足，备份没有保存。");
  QString why;
  if (const int failed = WriteWholeFile(path, bytes, &why); failed != 0) {
    qCWarning(lcSaves, "%s", qUtf8Printable(why));
    throw SavesError(NotKeptMessage(QStringLiteral("备份"), path, failed).toStdString());
  }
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
      JsonObjectOf(ReadMember(archive.get(), manifest_name, 16 << 20), manifest_name);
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

  // The games of this catalogue only: a backup's other games (left the catalogue since, or never
  // in it) have nowhere to go. What they all claim to unpack to is weighed before any is read.
  const QSet<QString> movies(collection.movies.begin(), collection.movies.end());
  std::vector<std::pair<QString, QString>> listed;  // movie, member
  QSet<QString> seen;
  qint64 claimed = 0;
  for (const QJsonValue& item : manifest.value(QStringLiteral("games")).toArray()) {
    const QString movie = item.toObject().value(QStringLiteral("movie")).toString();
    const QString name = item.toObject().value(QStringLiteral("file")).toString();
    if (movie.isEmpty() || name.isEmpty()) Damaged(QStringLiteral("游戏清单不完整"));
    if (!movies.contains(movie) || seen.contains(movie)) continue;
    seen.insert(movie);
    claimed += static_cast<qint64>(
        ClaimedSize(archive.get(), MemberIndex(archive.get(), name), name, kLargestMember));
    if (claimed > kLargestRestore) TooLarge(QStringLiteral("存档"));
    listed.emplace_back(movie, name);
  }

  // Every game read and checked before anything is written, one member at a time.
  std::vector<std::pair<QString, QByteArray>> restored;  // the game's file and its bytes
  for (const auto& [movie, name] : listed) {
    const QJsonObject game = JsonObjectOf(ReadMember(archive.get(), name, kLargestMember), name);
    const std::optional<QJsonObject> entries = EntriesOf(game);
    if (game.value(QStringLiteral("movie")).toString() != movie || !entries) {
      Damaged(QStringLiteral("%1 的内容不对").arg(name));
    }
    QByteArray bytes = QJsonDocument(GameDocument(movie, *entries)).toJson(QJsonDocument::Compact);
    if (bytes.size() > kLargestGame) TooLarge(name);
    restored.emplace_back(FileOf(movie), std::move(bytes));
  }
  archive.reset();

  std::error_code made;
  std::filesystem::create_directories(QFile::encodeName(folder_).toStdString(), made);
  if (made) {
    throw SavesError(
        NotKeptMessage(QStringLiteral("恢复的存档"), folder_, made.value()).toStdString());
  }
  QLockFile lock(folder_ + QStringLiteral(".lock"));
  lock.tryLock(5000);
  // Each written whole beside its place and brought to the disk, then all moved into place: a
  // disk that fills up stops the restore before any game's saves are replaced.
  std::vector<std::unique_ptr<files::ReplacementFile>> files;
  try {
    for (const auto& [file_path, bytes] : restored) {
      auto file =
          std::make_unique<files::ReplacementFile>(QFile::encodeName(file_path).toStdString());
      files::WriteAllOrThrow(file->fd(),
                             std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                       static_cast<std::size_t>(bytes.size())),
                             file->destination());
      if (::fsync(file->fd()) != 0) {
        throw files::FileError("cannot write " + file->destination().string(), errno);
      }
      files.push_back(std::move(file));
    }
  } catch (const files::FileError& failure) {
    qCWarning(lcSaves, "%s", failure.what());
    throw SavesError((NotKeptMessage(QStringLiteral("恢复的存档"), folder_,
                                     failure.error() != 0 ? failure.error() : EIO) +
                      QStringLiteral("原有的存档没有改动。"))
                         .toStdString());
  }
  int moved = 0;
  try {
    for (auto& file : files) {
      file->Commit(files::ModeForNew(0666));
      ++moved;
    }
  } catch (const files::FileError& failure) {
    qCWarning(lcSaves, "%s", failure.what());
    throw SavesError(QStringLiteral("无法写入存档（%1），只恢复了 %2 个游戏的存档。")
                         .arg(QString::fromLocal8Bit(std::strerror(failure.error())))
                         .arg(moved)
                         .toStdString());
  }
  ReportKept(UserData::kSaves);
  return moved;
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
