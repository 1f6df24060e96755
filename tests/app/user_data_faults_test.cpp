// What the user keeps of a collection, under faults: a full disk (a small tmpfs of the test's
// own) while each kind of user file is written, links, named pipes, /dev/zero and damaged files
// in each place a user file lives, a collection whose record was lost, and backups that would
// take more memory or room than saves may. Whatever happens, what the user had is kept, and the
// user is told.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <memory>

#include "userdata/collection_identity.h"
#include "userdata/game_saves.h"
#include "userdata/key_settings.h"
#include "userdata/play_statistics.h"
#include "userdata/user_file.h"
#include "userdata/user_games.h"

using gamebox::CollectionFacts;
using gamebox::CollectionIdentity;
using gamebox::GameSaves;
using gamebox::KeyMapping;
using gamebox::KeySettings;
using gamebox::PlayStatistics;
using gamebox::SavesError;
using gamebox::UserGames;

namespace {

const CollectionFacts kCollection{QStringLiteral("小游戏合集"),
                                  {"贪吃蛇.swf", "brick.swf", "2048.swf", "fish.swf"}};
const QStringList kTitles{"贪吃蛇", "打砖块", "2048", "钓鱼"};

// What the user was told, as the main window would show it.
QStringList& Told() {
  static QStringList told;
  return told;
}

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

// What is beside path of its own: whatever a write left behind, and what was set aside.
QStringList Beside(const QString& path) {
  const QFileInfo info(path);
  QStringList names =
      QDir(info.path())
          .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
  names.removeIf([&](const QString& name) {
    return !name.contains(info.fileName()) || name == info.fileName() ||
           name == info.fileName() + ".lock";
  });
  return names;
}

// A tmpfs of kib KiB at path, for as long as the object lives. Needs root, or the root of a user
// namespace: main() runs the test again under "unshare -rm" for anyone else.
class SmallDisk {
 public:
  SmallDisk(const QString& path, int kib) : path_(path) {
    QDir().mkpath(path);
    const QByteArray options = QByteArrayLiteral("mode=0700,size=") + QByteArray::number(kib) + "k";
    mounted_ = ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                       options.constData()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

  // Takes every byte left.
  void Fill() {
    QFile filler(path_ + "/filler");
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    const QByteArray chunk(4096, 'f');
    while (filler.write(chunk) == chunk.size()) {
    }
    while (filler.write("f", 1) == 1) {
    }
  }
  void Free() { QVERIFY(QFile::remove(path_ + "/filler")); }

 private:
  QString path_;
  bool mounted_ = false;
};

enum class Place { kFavourites, kRecent, kKeys, kSaves, kRecord, kPlayStatistics };

// A user's folders (data, state, config) under root, and the collection's folder, opened as the
// program opens them at its start.
class Home {
 public:
  explicit Home(const QString& root)
      : root_(root),
        folder_(root + "/合集"),
        data_(root + "/data"),
        state_(root + "/state"),
        config_(root + "/config") {
    QDir().mkpath(folder_);
    Open();
  }

  // A start: the collection found, its lists read.
  void Open() {
    identity_ = std::make_unique<CollectionIdentity>(folder_, kCollection, data_);
    lists_ = std::make_unique<UserGames>(*identity_, state_);
    lists_->Load(kTitles);
    keys_ = std::make_unique<KeySettings>(*identity_, config_);
    saves_ = std::make_unique<GameSaves>(identity_->DataFolder() + "saves");
    statistics_ = std::make_unique<PlayStatistics>(*identity_);
    statistics_->Load(kTitles);
  }

  const CollectionIdentity& Identity() const { return *identity_; }
  GameSaves& Saves() { return *saves_; }
  PlayStatistics& Statistics() { return *statistics_; }

  QString FileOf(Place place) const {
    switch (place) {
      case Place::kFavourites:
        return lists_->FavouritesFile();
      case Place::kRecent:
        return lists_->RecentFile();
      case Place::kKeys:
        return keys_->File();
      case Place::kSaves:
        return saves_->Folder() + Hash(QStringLiteral("贪吃蛇.swf")) + ".json";
      case Place::kRecord:
        return identity_->DataFolder() + "collection.json";
      case Place::kPlayStatistics:
        return statistics_->File();
    }
    return {};
  }

  // A change of place's file as the user makes it (n tells changes apart); whether it was kept.
  bool Change(Place place, int n) {
    switch (place) {
      case Place::kFavourites:
        return lists_->SetFavourite(kTitles.at(n % kTitles.size()), true);
      case Place::kRecent:
        return lists_->AddPlayed(kTitles.at(n % kTitles.size()));
      case Place::kKeys: {
        KeyMapping mapping = KeyMapping::BuiltIn();
        mapping.pad["south"] = QStringLiteral("F%1").arg(n);
        return keys_->SetForGame(kTitles.first(), mapping);
      }
      case Place::kSaves:
        return saves_->Apply(
            QStringLiteral("贪吃蛇.swf"),
            QJsonObject{{QStringLiteral("save"), QStringLiteral("第%1关").arg(n)}});
      case Place::kRecord: {
        // The collection seen in another folder: its record gains the folder.
        const QString elsewhere = root_ + QStringLiteral("/副本%1").arg(n);
        QDir().mkpath(elsewhere);
        const QByteArray before = Bytes(FileOf(place));
        const CollectionIdentity again(elsewhere, kCollection, data_);
        return again.Key() == identity_->Key() && Bytes(FileOf(place)) != before;
      }
      case Place::kPlayStatistics:
        return statistics_->Add(kTitles.at(n % kTitles.size()), 1, 60 * n,
                                QDateTime::currentDateTimeUtc());
    }
    return false;
  }

 private:
  static QString Hash(const QString& movie) {
    return QString::fromLatin1(
        QCryptographicHash::hash(movie.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
  }

  QString root_, folder_, data_, state_, config_;
  std::unique_ptr<CollectionIdentity> identity_;
  std::unique_ptr<UserGames> lists_;
  std::unique_ptr<KeySettings> keys_;
  std::unique_ptr<GameSaves> saves_;
  std::unique_ptr<PlayStatistics> statistics_;
};

void AddPlaces() {
  QTest::addColumn<Place>("place");
  QTest::addColumn<QString>("what");  // as the user is told
  QTest::newRow("favourites") << Place::kFavourites << "收藏的游戏";
  QTest::newRow("recently played") << Place::kRecent << "最近玩过的游戏";
  QTest::newRow("key settings") << Place::kKeys << "按键设置";
  QTest::newRow("a game's saves") << Place::kSaves << "存档";
  QTest::newRow("the collection's record") << Place::kRecord << "游戏合集的记录";
  QTest::newRow("play statistics") << Place::kPlayStatistics << "游戏次数和时间的记录";
}

// A zip holding the given members, as a backup (or something posing as one) would.
void WriteZip(const QString& path, const QList<std::pair<QString, QByteArray>>& members) {
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  QVERIFY(archive != nullptr);
  for (const auto& [name, bytes] : members) {
    zip_source_t* source =
        zip_source_buffer(archive, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
    QVERIFY(zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) >= 0);
  }
  QCOMPARE(zip_close(archive), 0);
}

QByteArray Manifest(const CollectionFacts& collection, const QStringList& movies) {
  QJsonArray games;
  for (qsizetype i = 0; i < movies.size(); ++i) {
    games.append(
        QJsonObject{{"movie", movies[i]}, {"file", QStringLiteral("games/%1.json").arg(i + 1)}});
  }
  return QJsonDocument(
             QJsonObject{{"kind", "gamebox-saves"},
                         {"format", 1},
                         {"collection",
                          QJsonObject{{"title", collection.title},
                                      {"movies", QJsonArray::fromStringList(collection.movies)}}},
                         {"games", games}})
      .toJson();
}

QByteArray GameMember(const QString& movie, const QByteArray& value) {
  return QByteArrayLiteral("{\"format\": 1, \"movie\": \"") + movie.toUtf8() +
         QByteArrayLiteral("\", \"entries\": {\"save\": \"") + value + "\"}}";
}

// Sets the size the zip's member name says it unpacks to, in its local and central headers.
void ClaimSize(QByteArray& zip, const QByteArray& name, quint32 size) {
  const auto patch = [&](const QByteArray& signature, int name_length_at, int name_at,
                         int size_at) {
    for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
      const auto length =
          static_cast<quint16>(static_cast<uchar>(zip[at + name_length_at]) |
                               static_cast<uchar>(zip[at + name_length_at + 1]) << 8);
      if (zip.mid(at + name_at, length) != name) continue;
      for (int i = 0; i < 4; ++i) zip[at + size_at + i] = static_cast<char>(size >> (8 * i));
    }
  };
  patch(QByteArray("PK\x03\x04", 4), 26, 30, 22);
  patch(QByteArray("PK\x01\x02", 4), 28, 46, 24);
}

}  // namespace

Q_DECLARE_METATYPE(Place)

class UserDataFaultsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    gamebox::SetUserDataMessages([](const QString& message) { Told().append(message); });
  }
  void init() { Told().clear(); }

  // --- A full disk

  // Each kind of file written on a full disk: the write fails, the file is as it was byte for
  // byte, nothing is left beside it, and the user is told once, in Chinese, naming what was not
  // kept; once a write succeeds again, the next failure is told again.
  void fullDiskKeepsEveryFileAsItWas_data() { AddPlaces(); }
  void fullDiskKeepsEveryFileAsItWas() {
    QFETCH(Place, place);
    QFETCH(QString, what);
    SmallDisk disk(home_.filePath(QTest::currentDataTag()), 512);
    if (!disk.Mounted()) QSKIP("cannot mount a small tmpfs here (not root, and no user namespace)");
    Home home(home_.filePath(QTest::currentDataTag()));
    QVERIFY(home.Change(place, 1));
    const QString file = home.FileOf(place);
    const QByteArray before = Bytes(file);
    QVERIFY(!before.isEmpty());
    const QString key = home.Identity().Key();

    disk.Fill();
    QVERIFY(!home.Change(place, 2));
    QVERIFY(!home.Change(place, 3));
    QCOMPARE(Bytes(file), before);
    QCOMPARE(Beside(file), QStringList());
    QCOMPARE(Told(), QStringList{"磁盘已满，" + what + "没有保存。"});
    // A start on the full disk: the same collection, nothing written over.
    home.Open();
    QCOMPARE(home.Identity().Key(), key);
    QCOMPARE(Bytes(file), before);

    disk.Free();
    QVERIFY(home.Change(place, 4));
    QVERIFY(Bytes(file) != before);
    disk.Fill();
    QVERIFY(!home.Change(place, 5));
    QCOMPARE(Told().size(), 2);
    disk.Free();
    QVERIFY(home.Change(place, 6));
  }

  // Play numbers that a full disk kept from the file are not lost: the next write that works
  // takes them along, and a start reads them back.
  void fullDiskKeepsPlayNumbersForTheNextWrite() {
    SmallDisk disk(home_.filePath("statistics-disk"), 512);
    if (!disk.Mounted()) QSKIP("cannot mount a small tmpfs here (not root, and no user namespace)");
    Home home(home_.filePath("statistics-disk"));
    const QDateTime first = QDateTime::currentDateTimeUtc().addDays(-2);
    QVERIFY(home.Statistics().Add("贪吃蛇", 1, 300, first));
    disk.Fill();
    QVERIFY(!home.Statistics().Add("贪吃蛇", 1, 200, first.addDays(1)));
    QVERIFY(!home.Statistics().Add("钓鱼", 1, 59, first.addDays(1)));
    QCOMPARE(home.Statistics().Of("贪吃蛇")->plays, 2);
    disk.Free();
    QVERIFY(home.Statistics().Add("贪吃蛇", 0, 10, QDateTime()));
    home.Open();
    const gamebox::PlayRecord* snake = home.Statistics().Of("贪吃蛇");
    QVERIFY(snake != nullptr);
    QCOMPARE(snake->plays, 2);
    QCOMPARE(snake->seconds, 510);
    QCOMPARE(snake->last, first.addDays(1).toUTC());
    QCOMPARE(home.Statistics().Of("钓鱼")->seconds, 59);
  }

  // A backup or a restore on a full disk: refused with the reason, the earlier backup and the
  // saves as they were.
  void fullDiskBackupAndRestoreChangeNothing() {
    SmallDisk disk(home_.filePath("backup-disk"), 512);
    if (!disk.Mounted()) QSKIP("cannot mount a small tmpfs here (not root, and no user namespace)");
    Home home(home_.filePath("backup-disk"));
    GameSaves& saves = home.Saves();
    QVERIFY(saves.Apply("贪吃蛇.swf", QJsonObject{{"save", "第3关"}}));
    QVERIFY(saves.Apply("brick.swf", QJsonObject{{"save", "第7关"}}));
    const QString backup = home_.filePath("backup-disk/存档备份.zip");
    saves.Backup(backup, kCollection);
    const QByteArray backup_before = Bytes(backup);
    QVERIFY(saves.Apply("贪吃蛇.swf", QJsonObject{{"save", "第4关"}}));
    const QString snake = home.FileOf(Place::kSaves);
    const QByteArray snake_before = Bytes(snake);

    disk.Fill();
    try {
      saves.Backup(backup, kCollection);
      QFAIL("backed up on a full disk");
    } catch (const SavesError& error) {
      QVERIFY2(QString::fromUtf8(error.what()).contains("磁盘已满，备份没有保存"), error.what());
    }
    QCOMPARE(Bytes(backup), backup_before);
    try {
      saves.Restore(backup, kCollection);
      QFAIL("restored on a full disk");
    } catch (const SavesError& error) {
      QVERIFY2(QString::fromUtf8(error.what()).contains("磁盘已满"), error.what());
    }
    QCOMPARE(Bytes(snake), snake_before);
    QCOMPARE(Beside(snake), QStringList());
    QCOMPARE(saves.Entries("贪吃蛇.swf"), (QJsonObject{{"save", "第4关"}}));
  }

  // A data folder on a disk that can only be read: the start says that favourites and saves are
  // not kept, and a save says so too; what was there stays.
  void readOnlyDataFolderIsTold() {
    SmallDisk disk(home_.filePath("read-only"), 512);
    if (!disk.Mounted()) QSKIP("cannot mount a small tmpfs here (not root, and no user namespace)");
    { Home home(home_.filePath("read-only")); }
    QCOMPARE(::mount("tmpfs", QFile::encodeName(home_.filePath("read-only")).constData(), "tmpfs",
                     MS_REMOUNT | MS_RDONLY, nullptr),
             0);
    Told().clear();
    Home home(home_.filePath("read-only"));
    QVERIFY(!home.Change(Place::kSaves, 1));
    QCOMPARE(Told().size(), 2);
    QVERIFY2(Told().at(0).endsWith("所在的磁盘只能读取，收藏和存档没有保存。"),
             qPrintable(Told().at(0)));
    QVERIFY2(Told().at(1).endsWith("所在的磁盘只能读取，存档没有保存。"), qPrintable(Told().at(1)));
  }

  // --- What is found in a user file's place

  // A link (to a file of the user's, or to /dev/zero), a named pipe, a huge file, a damaged or
  // an empty file where a user file should be: a start and the next change neither hang, nor
  // fill the memory, nor write through the link; what was there is set aside beside it, as it
  // was (the link still a link to the same file), the user told; a good file takes its place,
  // and the collection keeps its key.
  void refusedFilesAreSetAside_data() {
    QTest::addColumn<Place>("place");
    QTest::addColumn<QString>("fault");
    const QList<std::pair<const char*, Place>> places{{"favourites", Place::kFavourites},
                                                      {"recent", Place::kRecent},
                                                      {"keys", Place::kKeys},
                                                      {"saves", Place::kSaves},
                                                      {"record", Place::kRecord},
                                                      {"statistics", Place::kPlayStatistics}};
    for (const auto& [name, place] : places) {
      for (const char* fault : {"link", "pipe", "/dev/zero", "huge", "damaged", "empty"}) {
        QTest::addRow("%s: %s", name, fault) << place << QString::fromLatin1(fault);
      }
    }
  }
  void refusedFilesAreSetAside() {
    QFETCH(Place, place);
    QFETCH(QString, fault);
    QTemporaryDir root;
    Home home(root.path());
    QVERIFY(home.Change(place, 1));
    const QString key = home.Identity().Key();
    const QString file = home.FileOf(place);
    const QString other = root.filePath("我的文件.txt");
    const QByteArray others = "the user's own file, not the program's";
    WriteBytes(other, others);
    QVERIFY(QFile::remove(file));
    const QByteArray path = QFile::encodeName(file);
    QByteArray left;  // what the file held, when it is one
    if (fault == "link") {
      QCOMPARE(::symlink(QFile::encodeName(other).constData(), path.constData()), 0);
    } else if (fault == "pipe") {
      QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (fault == "/dev/zero") {
      QCOMPARE(::symlink("/dev/zero", path.constData()), 0);
    } else if (fault == "huge") {
      QFile huge(file);
      QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64{64} << 20));
    } else {
      left = fault == "damaged" ? QByteArray("{\"collection\": \"x\", \"games\": [\"贪吃") : "";
      WriteBytes(file, left);
    }

    home.Open();
    QVERIFY(home.Change(place, 2));
    QCOMPARE(home.Identity().Key(), key);
    QCOMPARE(Bytes(other), others);
    const QFileInfo now(file);
    QVERIFY(now.isFile() && !now.isSymLink());
    const QStringList aside = Beside(file);
    QCOMPARE(aside.size(), 1);
    QVERIFY2(aside.first().startsWith(now.fileName() + ".damaged-"), qPrintable(aside.first()));
    const QString kept = now.path() + "/" + aside.first();
    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(kept).constData(), &info), 0);
    if (fault == "link" || fault == "/dev/zero") {
      QVERIFY(S_ISLNK(info.st_mode));
      QCOMPARE(QFileInfo(kept).symLinkTarget(), fault == "link" ? other : QString("/dev/zero"));
    } else if (fault == "pipe") {
      QVERIFY(S_ISFIFO(info.st_mode));
    } else if (fault == "huge") {
      QCOMPARE(info.st_size, off_t{64} << 20);
    } else {
      QCOMPARE(Bytes(kept), left);
    }
    QVERIFY2(!Told().isEmpty() && Told().first().contains("已改名为 " + aside.first()),
             qPrintable(Told().join('\n')));
  }

  // A collection whose record was lost, in a folder keyed as an older version keyed it (no key
  // made from its facts): found again by the saves it holds of the collection's movies, with
  // its favourites. A folder holding saves of another collection's movies is not taken.
  void aLostRecordKeepsTheCollection() {
    QTemporaryDir root;
    const QString data = root.filePath("data");
    const QString collections = data + "/gamebox/collections/";
    const QString mine = collections + "0123456789abcdef0123456789abcdef";
    const QString theirs = collections + "fedcba9876543210fedcba9876543210";
    QDir().mkpath(root.filePath("合集"));
    GameSaves(mine + "/saves").Apply("brick.swf", QJsonObject{{"save", "第9关"}});
    GameSaves(theirs + "/saves").Apply("其他.swf", QJsonObject{{"save", "x"}});
    WriteBytes(mine + "/collection.json", "");
    WriteBytes(mine + "/favourites.json",
               R"({"collection": "0123456789abcdef0123456789abcdef", "games": ["打砖块"]})");
    const CollectionIdentity found(root.filePath("合集"), kCollection, data);
    QCOMPARE(found.Key(), QStringLiteral("0123456789abcdef0123456789abcdef"));
    UserGames lists(found, root.filePath("state"));
    lists.Load(kTitles);
    QCOMPARE(lists.Favourites(), QStringList{"打砖块"});
    QCOMPARE(GameSaves(found.DataFolder() + "saves").Entries("brick.swf"),
             (QJsonObject{{"save", "第9关"}}));
    // The record is written again, and found as any record is.
    const CollectionIdentity again(root.filePath("合集"), kCollection, data);
    QCOMPARE(again.Key(), found.Key());
  }

  // --- Backups that would take too much

  // A backup whose games pass what a game may save, or all together what a restore takes, or
  // whose member unpacks to more than it says: refused with a message before anything is
  // written, the saves as they were. A game not in this catalogue is left out.
  void restoreTakesNoMoreThanSavesMay_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");  // empty: restored
    QTest::newRow("a game over 16 MiB") << "large game"
                                        << "过大";
    QTest::newRow("games over the total") << "total"
                                          << "过大";
    QTest::newRow("a zip bomb") << "bomb"
                                << "过大";
    QTest::newRow("a member unpacking to more than it says") << "lying"
                                                             << "已损坏";
    QTest::newRow("a game not in the catalogue") << "foreign game" << QString();
  }
  void restoreTakesNoMoreThanSavesMay() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir root;
    CollectionFacts collection = kCollection;
    for (int i = 1; i <= 9; ++i) collection.movies << QStringLiteral("g%1.swf").arg(i);
    GameSaves saves(root.filePath("saves"));
    QVERIFY(saves.Apply("贪吃蛇.swf", QJsonObject{{"save", "mine"}}));
    const QString path = root.filePath("backup.zip");
    if (kind == "large game") {
      WriteZip(path, {{"gamebox-saves.json", Manifest(collection, {"g1.swf"})},
                      {"games/1.json", GameMember("g1.swf", QByteArray(17 << 20, 'A'))}});
    } else if (kind == "total") {
      // Each under the limit of a game, nine of them over what a restore takes.
      QStringList movies;
      QList<std::pair<QString, QByteArray>> members;
      const QByteArray value(15 << 20, 'A');
      for (int i = 1; i <= 9; ++i) {
        movies << QStringLiteral("g%1.swf").arg(i);
        members.append({QStringLiteral("games/%1.json").arg(i), GameMember(movies.last(), value)});
      }
      members.prepend({"gamebox-saves.json", Manifest(collection, movies)});
      WriteZip(path, members);
    } else if (kind == "bomb") {
      // A few MB of zip unpacking to 30 MiB a member.
      QStringList movies;
      QList<std::pair<QString, QByteArray>> members;
      const QByteArray zeros(30 << 20, '\0');
      for (int i = 1; i <= 9; ++i) {
        movies << QStringLiteral("g%1.swf").arg(i);
        members.append({QStringLiteral("games/%1.json").arg(i), zeros});
      }
      members.prepend({"gamebox-saves.json", Manifest(collection, movies)});
      WriteZip(path, members);
      QVERIFY(QFileInfo(path).size() < (1 << 20) * 2);
    } else if (kind == "lying") {
      WriteZip(path, {{"gamebox-saves.json", Manifest(collection, {"g1.swf"})},
                      {"games/1.json", GameMember("g1.swf", QByteArray(30 << 20, 'A'))}});
      QByteArray zip = Bytes(path);
      ClaimSize(zip, "games/1.json", 100);
      WriteBytes(path, zip);
    } else if (kind == "foreign game") {
      WriteZip(path, {{"gamebox-saves.json", Manifest(collection, {"g1.swf", "不在目录中.swf"})},
                      {"games/1.json", GameMember("g1.swf", "AAEC")},
                      {"games/2.json", GameMember("不在目录中.swf", "AAEC")}});
    }
    try {
      const int restored = saves.Restore(path, collection);
      QVERIFY2(message.isEmpty(), "restored");
      QCOMPARE(restored, 1);
      QCOMPARE(saves.Entries("g1.swf"), (QJsonObject{{"save", "AAEC"}}));
      QVERIFY(saves.Entries("不在目录中.swf").isEmpty());
    } catch (const SavesError& error) {
      QVERIFY2(!message.isEmpty() && QString::fromUtf8(error.what()).contains(message),
               error.what());
      QCOMPARE(QDir(saves.Folder()).entryList({"*.json"}).size(), 1);
    }
    QCOMPARE(saves.Entries("贪吃蛇.swf"), (QJsonObject{{"save", "mine"}}));
  }

  // --- Saves too large

  // A change that would take a game past its limit is refused alone: the others of the same
  // batch are kept, and so is what the game had.
  void aSaveTooLargeIsRefusedAlone() {
    GameSaves saves(home_.filePath("large/saves"));
    QVERIFY(saves.Apply("贪吃蛇.swf", QJsonObject{{"progress", "第2关"}}));
    const QJsonObject batch{{"settings", "音量=3"},
                            {"replay", QString(GameSaves::kLargestGame, QLatin1Char('A'))},
                            {"progress", "第3关"}};
    QVERIFY(!saves.Apply("贪吃蛇.swf", batch));
    QCOMPARE(saves.Entries("贪吃蛇.swf"),
             (QJsonObject{{"progress", "第3关"}, {"settings", "音量=3"}}));
  }

 private:
  QTemporaryDir home_;
};

int main(int argc, char** argv) {
  // The full disk is a tmpfs of the test's own: mounted as root, or as the root of a user
  // namespace of its own for anyone else.
  if (::geteuid() != 0 && qEnvironmentVariableIsEmpty("GAMEBOX_TEST_NAMESPACE")) {
    qputenv("GAMEBOX_TEST_NAMESPACE", "1");
    std::vector<char*> arguments{const_cast<char*>("unshare"), const_cast<char*>("-rm"),
                                 const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i) arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    ::execvp("unshare", arguments.data());
    // No unshare: the full-disk cases say why they are skipped.
  }
  QCoreApplication application(argc, argv);
  UserDataFaultsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "user_data_faults_test.moc"
