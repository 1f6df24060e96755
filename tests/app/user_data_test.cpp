// What the user keeps of a collection, without windows: which collection a folder holds
// (wherever it is), favourites and recents, the games' saves with their backups, the saves the
// web engine kept before, and two programs changing them at once (real processes).
#include <sys/stat.h>
#include <zip.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "test_support.h"
#include "userdata/collection_identity.h"
#include "userdata/game_saves.h"
#include "userdata/key_settings.h"
#include "userdata/user_games.h"

using gamebox::CollectionFacts;
using gamebox::CollectionIdentity;
using gamebox::GameSaves;
using gamebox::KeyMapping;
using gamebox::KeySettings;
using gamebox::SavesError;
using gamebox::UserGames;

// Registering CollectionFacts as a metatype lets it serve as a QTest data column, as
// collectionIsKnownByItsContent_data does with addColumn and QFETCH.
Q_DECLARE_METATYPE(CollectionFacts)

namespace {

// The one collection most tests and the writer child use: a title and four movie names. Tests vary
// these facts to check when a collection still counts as the same one.
const CollectionFacts kCollection{QStringLiteral("小游戏合集"),
                                  {"贪吃蛇.swf", "brick.swf", "2048.swf", "fish.swf"}};

// Parent folders are made first, so a test can plant a file where the code under test will look
// before that code has made any folder. QVERIFY returns only from this helper, so a failed open
// marks the test failed but lets the caller carry on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Every value is a JSON string. When a name is given twice, the later insert overwrites the
// earlier one.
QJsonObject Entries(std::initializer_list<std::pair<QString, QString>> entries) {
  QJsonObject object;
  for (const auto& [name, value] : entries) object.insert(name, value);
  return object;
}

// A zip holding the given members, as a backup (or something posing as one) would.
void WriteZip(const QString& path, const QMap<QString, QByteArray>& members) {
  // On failure zip_open reports libzip's error code through this variable. ZIP_TRUNCATE makes an
  // existing file start out empty.
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  QVERIFY(archive != nullptr);
  for (auto member = members.constBegin(); member != members.constEnd(); ++member) {
    // With freep set to 0, libzip neither copies nor frees the buffer; it reads it when zip_close
    // runs, and members is still alive then.
    zip_source_t* source = zip_source_buffer(archive, member.value().constData(),
                                             static_cast<zip_uint64_t>(member.value().size()), 0);
    // Names are stored as UTF-8 with the matching flag, so paths such as games/1.json keep their
    // exact spelling inside the archive.
    QVERIFY(zip_file_add(archive, member.key().toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) >=
            0);
  }
  // zip_close is where the archive is actually written; a nonzero result means no usable file
  // exists.
  QCOMPARE(zip_close(archive), 0);
}

// Builds the manifest of a hand-made backup with one game, 贪吃蛇.swf, stored at game_file. The first
// arg fills %1, and the three-argument arg then fills %2 to %4. The movies are joined with a
// quote-comma-quote separator, so {"x.swf","y.swf"} becomes "x.swf", "y.swf" inside the brackets.
QByteArray Manifest(int format, const CollectionFacts& collection, const QString& game_file) {
  return QStringLiteral(R"({"kind": "gamebox-saves", "format": %1,
    "collection": {"title": "%2", "movies": ["%3"]},
    "games": [{"movie": "贪吃蛇.swf", "file": "%4"}]})")
      .arg(format)
      .arg(collection.title, collection.movies.join(QStringLiteral("\", \"")), game_file)
      .toUtf8();
}

// The child process of twoProgramsKeepEachOthersChanges: adds its favourites, recents and saves
// one by one, each change written on its own, as a program does while the user plays.
int RunWriter(const QString& folder, const QString& data, const QString& state,
              const QString& who) {
  // The child builds the same identity, lists and saves folder from the same paths the parent
  // gives it, so both processes work on one collection's files.
  CollectionIdentity collection(folder, kCollection, data);
  UserGames lists(collection, state);
  QStringList catalogue;
  // These are the same twenty titles the parent loads, so Load drops none of them.
  for (int i = 0; i < 20; ++i) catalogue << QStringLiteral("游戏%1").arg(i);
  lists.Load(catalogue);
  GameSaves saves(collection.DataFolder() + QStringLiteral("saves"));
  for (int i = 0; i < 20; ++i) {
    // The two writers split the work: "a" takes even i and "b" takes odd i. For i = 4, (true) !=
    // (true) is false, so "a" keeps it; for "b", (true) != (false) is true, so "b" skips it. Each
    // writer therefore makes ten changes that the other never touches.
    if ((i % 2 == 0) != (who == QLatin1String("a"))) continue;
    const QString title = QStringLiteral("游戏%1").arg(i);
    // Any failed write ends the child with 1, which the parent checks through exitCode.
    if (!lists.SetFavourite(title, true) || !lists.AddPlayed(title)) return 1;
    // Entry names such as "a/4" are unique to each writer. The parent counts twenty entries only
    // if neither writer overwrote the other's changes to the shared save file.
    if (!saves.Apply(QStringLiteral("贪吃蛇.swf"),
                     Entries({{QStringLiteral("%1/%2").arg(who).arg(i), QStringLiteral("v")}}))) {
      return 1;
    }
  }
  return 0;
}

}  // namespace

class UserDataTest : public QObject {
  Q_OBJECT

 private slots:
  // init runs before every test function. home_ is created once with the test object, so the tests
  // that use it keep to their own subfolders (lists, saves, backup/saves, carried/saves).
  void init() { QVERIFY(home_.isValid()); }

  // --- Which collection

  void collectionIsKnownByItsContent_data() {
    // later is what the collection shows when it is seen again, and same says whether it should
    // get the first key back.
    QTest::addColumn<CollectionFacts>("later");
    QTest::addColumn<bool>("same");
    QStringList added = kCollection.movies;
    added << "新游戏.swf";
    // Keeps two of the four movies and adds two new ones; with the title unchanged, this still
    // counts as the same collection. The "one movie name shared" row, with one of four kept, does
    // not.
    QStringList half = kCollection.movies.mid(0, 2);
    half << "a.swf"
         << "b.swf";
    QTest::newRow("as it was") << kCollection << true;
    QTest::newRow("a game added") << CollectionFacts{kCollection.title, added} << true;
    QTest::newRow("half its games changed") << CollectionFacts{kCollection.title, half} << true;
    // The same movies under another title give another key.
    QTest::newRow("another title") << CollectionFacts{"另一个合集", kCollection.movies} << false;
    QTest::newRow("one movie name shared")
        << CollectionFacts{kCollection.title, {"贪吃蛇.swf", "x.swf", "y.swf", "z.swf"}} << false;
  }
  void collectionIsKnownByItsContent() {
    QFETCH(CollectionFacts, later);
    QFETCH(bool, same);
    // Each row gets its own empty temporary folder, so nothing a previous row recorded under data
    // affects this one.
    QTemporaryDir home;
    const QString data = home.filePath("data");
    QDir().mkpath(home.filePath("usb/合集"));
    QDir().mkpath(home.filePath("disk/copy"));
    // A content key is 32 lowercase hex characters.
    const CollectionIdentity first(home.filePath("usb/合集"), kCollection, data);
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(first.Key()).hasMatch());
    // Found again in another folder (moved, mounted elsewhere, copied), and in its own.
    const CollectionIdentity elsewhere(home.filePath("disk/copy"), later, data);
    QCOMPARE(elsewhere.Key() == first.Key(), same);
    // The same folder spelled with a trailing "/." must give the same key.
    const CollectionIdentity again(home.filePath("usb/合集") + "/.", kCollection, data);
    QCOMPARE(again.Key(), first.Key());
  }

  // Lists kept by the version that keyed a collection by its path are the collection's.
  void listsKeyedByPathCarryOver() {
    QTemporaryDir home;
    // The old lists are stored under PathKey of this string, and the same string goes to
    // CollectionIdentity, so both sides start from one spelling of the folder.
    const QString folder = QFileInfo(home.path()).canonicalFilePath();
    const QString data = home.filePath("data");
    const QString old = data + "/gamebox/collections/" + CollectionIdentity::PathKey(folder);
    WriteBytes(old + "/favourites.json",
               QStringLiteral(R"({"collection": "%1", "games": ["贪吃蛇"]})").arg(folder).toUtf8());
    const CollectionIdentity collection(folder, kCollection, data);
    // With lists already stored under the path key, the identity takes over that key instead of
    // making a new one.
    QCOMPARE(collection.Key(), CollectionIdentity::PathKey(folder));
    UserGames lists(collection, home.filePath("state"));
    lists.Load({"贪吃蛇", "打砖块"});
    QCOMPARE(lists.Favourites(), QStringList{"贪吃蛇"});
    // Moved afterwards, the lists go with it.
    QDir().mkpath(home.filePath("moved"));
    // A fresh folder with the same facts and the same data folder keeps the adopted path key.
    const CollectionIdentity moved(home.filePath("moved"), kCollection, data);
    QCOMPARE(moved.Key(), collection.Key());
  }

  // --- Favourites and recents

  // Kept per collection, surviving a new reader, written atomically (no file left beside them
  // but the lock's), games gone from the catalogue dropped.
  void listsAreKeptPerCollection() {
    const QString data = home_.filePath("lists/data");
    const QString state = home_.filePath("lists/state");
    QDir().mkpath(home_.filePath("lists/a"));
    const QStringList catalogue{"贪吃蛇", "打砖块", "2048"};
    const CollectionIdentity a(home_.filePath("lists/a"), kCollection, data);
    {
      UserGames games(a, state);
      games.Load(catalogue);
      QVERIFY(games.SetFavourite("打砖块", true));
      QVERIFY(games.SetFavourite("2048", true));
      QVERIFY(games.AddPlayed("贪吃蛇"));
      QVERIFY(games.AddPlayed("2048"));
      // 贪吃蛇 is played again after 2048, so the recent list holds it once, at the front: 贪吃蛇 then
      // 2048.
      QVERIFY(games.AddPlayed("贪吃蛇"));
      // Favourites go under the data folder, while recents go under the state folder.
      QVERIFY(games.FavouritesFile().startsWith(data + "/gamebox/"));
      QVERIFY(games.RecentFile().startsWith(state + "/gamebox/"));
      // Only recent.json may sit in its folder, so no temporary file is left behind. QDir::Files
      // without QDir::Hidden does not list dot files.
      QCOMPARE(QDir(QFileInfo(games.RecentFile()).path()).entryList(QDir::Files),
               (QStringList{"recent.json"}));
    }
    UserGames again(a, state);
    again.Load(catalogue);
    // Favourites come back in the order they were set.
    QCOMPARE(again.Favourites(), (QStringList{"打砖块", "2048"}));
    QCOMPARE(again.Recent(), (QStringList{"贪吃蛇", "2048"}));
    QVERIFY(again.IsFavourite("2048") && !again.IsFavourite("贪吃蛇"));

    // The same folder with other facts is another collection, so it starts with empty lists.
    const CollectionIdentity b(home_.filePath("lists/a"), {"别的合集", {"x.swf"}}, data);
    UserGames other(b, state);
    other.Load(catalogue);
    QVERIFY(other.Favourites().isEmpty() && other.Recent().isEmpty());

    // A game that left the catalogue drops out.
    UserGames smaller(a, state);
    smaller.Load({"贪吃蛇", "打砖块"});
    QCOMPARE(smaller.Favourites(), (QStringList{"打砖块"}));
    QCOMPARE(smaller.Recent(), (QStringList{"贪吃蛇"}));
  }

  void recentKeepsTheLastTen() {
    QTemporaryDir home;
    QStringList catalogue;
    for (int i = 1; i <= 12; ++i) catalogue << QStringLiteral("游戏 %1").arg(i);
    // The data and state folders sit inside the collection's own folder, which these calls accept.
    UserGames games(CollectionIdentity(home.path(), kCollection, home.filePath("data")),
                    home.filePath("state"));
    games.Load(catalogue);
    for (const QString& title : catalogue) QVERIFY(games.AddPlayed(title));
    // Twelve plays leave kRecentCount entries, newest first. With ten kept, the list runs from 游戏
    // 12 down to 游戏 3.
    QCOMPARE(games.Recent().size(), UserGames::kRecentCount);
    QCOMPARE(games.Recent().first(), QStringLiteral("游戏 12"));
    QCOMPARE(games.Recent().last(), QStringLiteral("游戏 3"));
  }

  // A damaged or foreign file is set aside (kept beside, byte for byte) with a warning, the list
  // is empty, and the next change writes a good file in its place.
  void damagedListsAreSetAside_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not JSON") << QByteArray("{\"games\": [\"贪吃");
    // The explicit length of 12 keeps the embedded NUL; the one-argument constructor would stop at
    // the first byte.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 12);
    QTest::newRow("no list") << QByteArray("[1, 2, 3]");
    // After %1 becomes the real key, the file is well formed and names this collection; only the
    // entry 7 is wrong.
    QTest::newRow("an entry is not a title")
        << QByteArray("{\"collection\": \"%1\", \"games\": [\"贪吃蛇\", 7]}");
    // This file is well formed but belongs to another key, so it counts as foreign.
    QTest::newRow("another collection's") << QByteArray(
        "{\"collection\": \"0123456789abcdef0123456789abcdef\", \"games\": [\"贪吃蛇\"]}");
  }
  void damagedListsAreSetAside() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir home;
    const CollectionIdentity collection(home.path(), kCollection, home.filePath("data"));
    UserGames games(collection, home.filePath("state"));
    // Rows without %1 are left unchanged by this replace.
    bytes.replace("%1", collection.Key().toUtf8());
    WriteBytes(games.FavouritesFile(), bytes);
    WriteBytes(games.RecentFile(), bytes);
    // ignoreMessage also requires the warning to appear; if it never comes, QTest fails the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("favourites.json: .*set aside as"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("recent.json: .*set aside as"));
    games.Load({"贪吃蛇"});
    QVERIFY(games.Favourites().isEmpty() && games.Recent().isEmpty());
    // This change must write a good favourites file where the damaged one was.
    QVERIFY(games.SetFavourite("贪吃蛇", true));
    UserGames again(collection, home.filePath("state"));
    again.Load({"贪吃蛇"});
    QCOMPARE(again.Favourites(), QStringList{"贪吃蛇"});
    // Each damaged file, including recent.json, which was never rewritten, must be kept exactly
    // once as name.damaged-something, with its bytes unchanged.
    for (const QString& file : {games.FavouritesFile(), games.RecentFile()}) {
      const QStringList kept =
          QDir(QFileInfo(file).path()).entryList({QFileInfo(file).fileName() + ".damaged-*"});
      QCOMPARE(kept.size(), 1);
      QFile aside(QFileInfo(file).path() + "/" + kept.first());
      QVERIFY(aside.open(QIODevice::ReadOnly));
      QCOMPARE(aside.readAll(), bytes);
    }
  }

  // A list that cannot be written is a warning; the change holds for the session.
  void unwritableListIsAWarning() {
    QTemporaryDir home;
    const CollectionIdentity collection(home.path(), kCollection, home.filePath("data"));
    // A plain file stands where the state folder should be, so nothing under it can be created.
    WriteBytes(home.filePath("state"), "a file where a folder should be");
    UserGames games(collection, home.filePath("state"));
    games.Load({"贪吃蛇"});
    // Two matching warnings must appear during the one failing AddPlayed below.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("recent.json: .*not kept"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("recent.json: .*not kept"));
    QVERIFY(!games.AddPlayed("贪吃蛇"));
    // Although the write failed, the in-memory list already holds the game.
    QCOMPARE(games.Recent(), QStringList{"贪吃蛇"});
  }

  // --- Keys

  // A game plays with its own keys, else the collection's default, else the built-in ones;
  // "back to the default" removes its own; another collection keeps its own settings.
  void keysArePerGameThenDefault() {
    QTemporaryDir home;
    const CollectionIdentity collection(home.path(), kCollection, home.filePath("data"));
    // Key settings live under the config folder, apart from data and state.
    KeySettings keys(collection, home.filePath("config"));
    QVERIFY(keys.File().startsWith(home.filePath("config") + "/gamebox/collections/"));
    QCOMPARE(keys.ForGame("贪吃蛇"), KeyMapping::BuiltIn());
    // Two built-in values that other tests rely on: south is Space and left-up is Up.
    QCOMPARE(KeyMapping::BuiltIn().pad.value("south"), QStringLiteral("Space"));
    QCOMPARE(KeyMapping::BuiltIn().pad.value("left-up"), QStringLiteral("Up"));

    KeyMapping own = KeyMapping::BuiltIn();
    own.pad["south"] = "Z";
    own.pad["north"] = "";  // nothing
    own.keyboard["W"] = "Up";
    // fallback becomes the collection's default, used by any game without keys of its own.
    KeyMapping fallback = KeyMapping::BuiltIn();
    fallback.pad["west"] = "Space";
    QVERIFY(keys.SetForGame("贪吃蛇", own));
    QVERIFY(keys.SetDefault(fallback));

    // A fresh KeySettings reads back from the file what keys wrote.
    const KeySettings again(collection, home.filePath("config"));
    QCOMPARE(again.ForGame("贪吃蛇"), own);
    QVERIFY(again.HasOwn("贪吃蛇"));
    QCOMPARE(again.ForGame("打砖块"), fallback);
    QVERIFY(!again.HasOwn("打砖块"));

    // Removing both the game's own keys and the default brings the game back to the built-in keys.
    QVERIFY(keys.SetForGame("贪吃蛇", std::nullopt));
    QVERIFY(keys.SetDefault(std::nullopt));
    QCOMPARE(keys.ForGame("贪吃蛇"), KeyMapping::BuiltIn());

    const CollectionIdentity other(home.path(), {"另一个合集", {"x.swf"}}, home.filePath("data"));
    KeySettings others(other, home.filePath("config"));
    // Another collection gets another settings file, so the write below cannot reach it.
    QVERIFY(others.File() != keys.File());
    QVERIFY(keys.SetForGame("贪吃蛇", own));
    QCOMPARE(others.ForGame("贪吃蛇"), KeyMapping::BuiltIn());
  }

  // A damaged or foreign file gives the built-in keys, set aside with a warning, and the next
  // change writes a good file in its place; controls a stored mapping does not name keep their
  // built-in keys, and names that are not short strings are dropped.
  void damagedKeySettings_data() {
    QTest::addColumn<QByteArray>("bytes");
    // warned says whether the file is expected to be set aside with a warning.
    QTest::addColumn<bool>("warned");
    QTest::newRow("not JSON") << QByteArray("{\"games\": {") << true;
    QTest::newRow("not an object") << QByteArray("[1, 2]") << true;
    QTest::newRow("another collection's")
        << QByteArray(
               "{\"collection\": \"0123456789abcdef0123456789abcdef\", \"default\": "
               "{\"pad\": {\"south\": \"Q\"}}}")
        << true;
    // These entries parse and name this collection, but their values have the wrong types. They
    // are dropped quietly: no warning is given and nothing is set aside.
    QTest::newRow("odd entries")
        << QByteArray(
               "{\"collection\": \"%1\", \"default\": {\"pad\": {\"south\": 7, "
               "\"east\": [\"A\"]}, \"keyboard\": {\"W\": {}}}, \"games\": [1]}")
        << false;
  }
  void damagedKeySettings() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, warned);
    QTemporaryDir home;
    const CollectionIdentity collection(home.path(), kCollection, home.filePath("data"));
    KeySettings keys(collection, home.filePath("config"));
    bytes.replace("%1", collection.Key().toUtf8());
    WriteBytes(keys.File(), bytes);
    if (warned) QTest::ignoreMessage(QtWarningMsg, QRegularExpression("keys.json: .*set aside"));
    // The file is written after keys was built, so it is read no earlier than this call; that is
    // why the warning is expected just before it.
    QCOMPARE(keys.ForGame("贪吃蛇"), KeyMapping::BuiltIn());
    QCOMPARE(QDir(QFileInfo(keys.File()).path()).entryList({"keys.json.damaged-*"}).size(),
             warned ? 1 : 0);
    // own names only south. The expected result shows every other control keeps its built-in key,
    // even though own started empty.
    KeyMapping own;
    own.pad["south"] = "Z";
    QVERIFY(keys.SetForGame("贪吃蛇", own));
    KeyMapping expected = KeyMapping::BuiltIn();
    expected.pad["south"] = "Z";
    QCOMPARE(keys.ForGame("贪吃蛇"), expected);
  }

  // Two programs on one collection, each changing favourites, recents and one game's saves
  // twenty times at once: every change of both is kept.
  void twoProgramsKeepEachOthersChanges() {
    QTemporaryDir home;
    const QString folder = home.filePath("合集");
    QDir().mkpath(folder);
    const QStringList arguments{folder, home.filePath("data"), home.filePath("state")};
    QProcess a;
    QProcess b;
    // Runs this same test binary again with --writer, which main sends to RunWriter. Both
    // processes are started before either is awaited, so they run at the same time.
    for (auto [process, who] : {std::pair{&a, "a"}, std::pair{&b, "b"}}) {
      process->setProcessChannelMode(QProcess::ForwardedChannels);
      // The program name, "--writer", three paths and who give main the six arguments it checks
      // for.
      process->start(QCoreApplication::applicationFilePath(),
                     QStringList{"--writer"} + arguments + QStringList{who});
    }
    for (QProcess* process : {&a, &b}) {
      // Each writer gets up to 60 seconds; exit code 0 means every one of its changes was reported
      // as written.
      QVERIFY(process->waitForFinished(60000));
      QCOMPARE(process->exitCode(), 0);
    }
    const CollectionIdentity collection(folder, kCollection, home.filePath("data"));
    UserGames lists(collection, home.filePath("state"));
    QStringList catalogue;
    for (int i = 0; i < 20; ++i) catalogue << QStringLiteral("游戏%1").arg(i);
    lists.Load(catalogue);
    // Twenty favourites means all ten from each writer survived. Recents are capped at
    // kRecentCount.
    QCOMPARE(lists.Favourites().size(), 20);
    QCOMPARE(lists.Recent().size(), UserGames::kRecentCount);
    const QJsonObject saves =
        GameSaves(collection.DataFolder() + "saves").Entries(QStringLiteral("贪吃蛇.swf"));
    // Twenty entries, a/0 to a/18 and b/1 to b/19, means neither writer lost the other's saves.
    QCOMPARE(saves.size(), 20);
  }

  // --- Saves

  void savesAreKeptPerGame() {
    GameSaves saves(home_.filePath("saves"));
    QVERIFY(saves.Entries("贪吃蛇.swf").isEmpty());
    // Entry names may begin with "/"; the values are plain strings.
    QVERIFY(saves.Apply("贪吃蛇.swf", Entries({{"save", "AAEC"}, {"/shared", "AwQF"}})));
    QVERIFY(saves.Apply("brick.swf", Entries({{"save", "Bgc="}})));
    // Another program's view of the same folder changes one entry and removes another.
    GameSaves other(home_.filePath("saves"));
    QJsonObject changes = Entries({{"save", "CAk="}});
    // A null value removes that entry instead of storing it.
    changes.insert("/shared", QJsonValue::Null);
    QVERIFY(other.Apply("贪吃蛇.swf", changes));
    // saves sees what other wrote to the shared folder: "save" changed and "/shared" is gone.
    QCOMPARE(saves.Entries("贪吃蛇.swf"), Entries({{"save", "CAk="}}));
    // AddMissing only adds names that are absent. "save" keeps CAk=, and only "level" is added.
    QVERIFY(saves.AddMissing("贪吃蛇.swf", Entries({{"save", "old"}, {"level", "Cg=="}})));
    QCOMPARE(saves.Entries("贪吃蛇.swf"), Entries({{"save", "CAk="}, {"level", "Cg=="}}));
    QStringList movies;
    // Games lists each game that has saves, with its size and when it was written.
    for (const GameSaves::Game& game : saves.Games()) {
      movies << game.movie;
      QVERIFY(game.bytes > 0 && game.written.isValid());
    }
    movies.sort();
    QCOMPARE(movies, (QStringList{"brick.swf", "贪吃蛇.swf"}));
    // The movie's name never becomes a path.
    QVERIFY(saves.Apply("../../escape.swf", Entries({{"save", "AA=="}})));
    QVERIFY(!QFile::exists(home_.filePath("escape.swf")));
    QVERIFY(saves.Clear("brick.swf"));
    QVERIFY(saves.Entries("brick.swf").isEmpty());
  }

  // A backup is a zip of JSON a person can read, restored elsewhere (another home, another
  // computer) into the same collection.
  void backupIsRestoredElsewhere() {
    // there stands for another home: the backup is written into it and restored into a saves
    // folder inside it.
    QTemporaryDir there;
    GameSaves saves(home_.filePath("backup/saves"));
    QVERIFY(saves.Apply("贪吃蛇.swf", Entries({{"save", "AAEC"}})));
    QVERIFY(saves.Apply("brick.swf", Entries({{"save", "Bgc="}, {"/top", "Cg=="}})));
    const QString backup = there.filePath("存档备份.zip");
    // The collection facts go into the backup's manifest, so a restore can check that it belongs
    // to the same collection.
    saves.Backup(backup, kCollection);

    // Reads the backup with Python's standard zipfile and json modules, without this program's
    // code: it expects the manifest gamebox-saves.json with the title and two games. This needs
    // python3 on PATH.
    QProcess python;
    python.start("python3", {"-c",
                             "import sys, zipfile, json\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "m = json.loads(z.read('gamebox-saves.json'))\n"
                             "print(m['collection']['title'], len(m['games']))",
                             backup});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
             QStringLiteral("小游戏合集 2"));

    GameSaves elsewhere(there.filePath("data/saves"));
    // The game already here has saves that the backup will replace completely ("gone" does not
    // survive), and fish.swf is not in the backup at all.
    QVERIFY(elsewhere.Apply("贪吃蛇.swf", Entries({{"save", "replaced"}, {"gone", "x"}})));
    QVERIFY(elsewhere.Apply("fish.swf", Entries({{"save", "untouched"}})));
    // Restore returns 2, one for each game in the backup.
    QCOMPARE(elsewhere.Restore(backup, kCollection), 2);
    QCOMPARE(elsewhere.Entries("贪吃蛇.swf"), Entries({{"save", "AAEC"}}));
    QCOMPARE(elsewhere.Entries("brick.swf"), Entries({{"save", "Bgc="}, {"/top", "Cg=="}}));
    QCOMPARE(elsewhere.Entries("fish.swf"), Entries({{"save", "untouched"}}));
  }

  // What is not a good backup of this collection is refused with a message that says why, and
  // changes nothing.
  void badBackupsChangeNothing_data() {
    // kind picks how the bad backup is made, and message is a piece of text the error must
    // contain.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a zip") << "garbage"
                               << "不是完好的存档备份";
    QTest::newRow("cut short") << "truncated"
                               << "不是完好的存档备份";
    QTest::newRow("some other zip") << "other zip"
                                    << "不是本程序的存档备份";
    QTest::newRow("newer format") << "newer"
                                  << "更新版本";
    QTest::newRow("another collection") << "foreign"
                                        << "另一个游戏合集（别的合集）";
    QTest::newRow("a game's file damaged") << "damaged game"
                                           << "games/1.json";
    QTest::newRow("a game's file missing") << "missing game"
                                           << "缺少 games/1.json";
    QTest::newRow("a named pipe") << "fifo"
                                  << "不是普通文件";
  }
  void badBackupsChangeNothing() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir home;
    GameSaves saves(home.filePath("saves"));
    QVERIFY(saves.Apply("贪吃蛇.swf", Entries({{"save", "mine"}})));
    const QString path = home.filePath("backup.zip");
    const QByteArray game =
        R"({"format": 1, "movie": "贪吃蛇.swf", "entries": {"save": "theirs"}})";
    if (kind == "garbage") {
      // The bytes begin like a zip file but nothing after that is a valid archive.
      WriteBytes(path, "PK\x03\x04 not really");
    } else if (kind == "truncated") {
      // A real backup cut to half its length.
      saves.Backup(path, kCollection);
      const std::string whole = testing_support::ReadFile(path.toStdString());
      testing_support::WriteFile(path.toStdString(), whole.substr(0, whole.size() / 2));
    } else if (kind == "other zip") {
      // The manifest has the right file name, but its kind is not this program's.
      WriteZip(path, {{"gamebox-saves.json", R"({"kind": "photos", "format": 1})"}});
    } else if (kind == "newer") {
      // Format 2 is newer than the format these tests write.
      WriteZip(path, {{"gamebox-saves.json", Manifest(2, kCollection, "games/1.json")},
                      {"games/1.json", game}});
    } else if (kind == "foreign") {
      // The title differs, and the message must name the other collection.
      WriteZip(path, {{"gamebox-saves.json",
                       Manifest(1, {"别的合集", kCollection.movies}, "games/1.json")},
                      {"games/1.json", game}});
    } else if (kind == "damaged game") {
      // The game file parses, but its entry value 7 is not a string.
      WriteZip(path, {{"gamebox-saves.json", Manifest(1, kCollection, "games/1.json")},
                      {"games/1.json",
                       R"({"format": 1, "movie": "贪吃蛇.swf", "entries": {"save": 7}})"}});
    } else if (kind == "missing game") {
      // The manifest refers to games/1.json, which the archive does not contain.
      WriteZip(path, {{"gamebox-saves.json", Manifest(1, kCollection, "games/1.json")}});
    } else if (kind == "fifo") {
      // A named pipe sits at the path instead of a file; the error must say it is not a regular
      // file.
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    // Restore reports a bad backup by throwing SavesError, so a normal return means the test
    // failed.
    try {
      saves.Restore(path, kCollection);
      QFAIL("restored");
    } catch (const SavesError& error) {
      // QVERIFY2 prints the full message when the expected text is missing.
      QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
    }
    // Whatever the failure, the existing save is still "mine".
    QCOMPARE(saves.Entries("贪吃蛇.swf"), Entries({{"save", "mine"}}));
  }

  // The web engine's local storage as the player kept it: Ruffle's names with the temp folder
  // and the program's slot in them, the movie's name as its address spells it.
  void webEngineSavesCarryOver() {
    GameSaves saves(home_.filePath("carried/saves"));
    QVERIFY(saves.Apply("brick.swf", Entries({{"save", "newer"}})));
    // Each name is "localhost" plus a path. The first name, with the movie's name percent-encoded,
    // ends up in 贪吃蛇.swf. "localhost//top" belongs to no movie, the unknown.swf save belongs to no
    // movie in the collection, and "not ruffle's" is ignored.
    const QMap<QString, QString> storage{
        {"localhost/tmp/gamebox-1000/run-1/%E8%B4%AA%E5%90%83%E8%9B%87.swf/save", "AAEC"},
        {"localhost/var/tmp/x/gamebox-1000/run-2/brick.swf/save", "older"},
        {"localhost/var/tmp/x/gamebox-1000/run-2/brick.swf/#a/b", "AwQ="},
        {"localhost//top", "Bgc="},
        {"localhost/tmp/gamebox-1000/run-1/unknown.swf/save", "CAk="},
        {"not ruffle's", "x"},
    };
    // 2 matches the two games that end up with entries; 2048.swf, which has none, is not counted.
    QCOMPARE(gamebox::ImportWebStorageSaves(saves, storage, kCollection.movies), 2);
    // A save no single movie owns goes to each game that has saves of its own there.
    QCOMPARE(saves.Entries("贪吃蛇.swf"),
             Entries({{"save", "AAEC"}, {"/top", "Bgc="}, {"/unknown.swf/save", "CAk="}}));
    // brick.swf keeps "newer", not the older imported value, and the "#a/b" part after the movie
    // name becomes the entry's name.
    QCOMPARE(saves.Entries("brick.swf"), Entries({{"save", "newer"},
                                                  {"#a/b", "AwQ="},
                                                  {"/top", "Bgc="},
                                                  {"/unknown.swf/save", "CAk="}}));
    QVERIFY(saves.Entries("2048.swf").isEmpty());
  }

 private:
  QTemporaryDir home_;
};

int main(int argc, char** argv) {
  // QCoreApplication must exist before applicationFilePath and QProcess are used, in the test and
  // in the child alike.
  QCoreApplication application(argc, argv);
  // The writer mode is chosen only for exactly five arguments starting with --writer; every other
  // command line runs the QTest suite, so QTest's own options still work.
  if (argc == 6 && QByteArray(argv[1]) == "--writer") {
    return RunWriter(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                     QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]));
  }
  UserDataTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "user_data_test.moc"
