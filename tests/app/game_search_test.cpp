// Finding games without widgets: the title matching (pinyin initials, full pinyin, mixes,
// polyphones, Latin and digits, full-width forms and blanks) and the user's lists of favourites
// and recently played games (kept per collection, written atomically, damaged files ignored).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "search/pinyin.h"
#include "search/title_search.h"
#include "search/user_games.h"

using gamebox::TitleSearch;
using gamebox::UserGames;

namespace {

QStringList Found(TitleSearch& search, const QStringList& titles, const QString& query) {
  QStringList found;
  for (const int game : search.Find(query)) found << titles.at(game);
  return found;
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

}  // namespace

class GameSearchTest : public QObject {
  Q_OBJECT

 private slots:
  void polyphonesHaveEveryReading_data() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<QStringList>("readings");
    QTest::newRow("重") << QStringLiteral("重") << QStringList{"zhong", "chong"};
    QTest::newRow("长") << QStringLiteral("长") << QStringList{"zhang", "chang"};
    QTest::newRow("行") << QStringLiteral("行") << QStringList{"xing", "hang"};
    QTest::newRow("绿 as lv and lu") << QStringLiteral("绿") << QStringList{"lv", "lu"};
    QTest::newRow("a letter has none") << QStringLiteral("a") << QStringList{};
  }
  void polyphonesHaveEveryReading() {
    QFETCH(QString, character);
    QFETCH(QStringList, readings);
    QStringList seen;
    for (const gamebox::SyllableId id : gamebox::PinyinReadings(character.toUcs4().at(0))) {
      seen << QString::fromLatin1(gamebox::SyllableText(id));
    }
    for (const QString& reading : readings) {
      QVERIFY2(seen.contains(reading), qPrintable(seen.join(',')));
    }
    if (readings.isEmpty()) QVERIFY(seen.isEmpty());
  }

  void queryFindsTitles_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("expected");
    const QStringList snakes{"贪吃蛇", "打砖块", "贪吃蛇（极速）", "贪婪的蛇", "蛇"};
    QTest::newRow("initials") << "tcs" << snakes << QStringList{"贪吃蛇", "贪吃蛇（极速）"};
    QTest::newRow("full pinyin") << "tanchishe" << snakes
                                 << QStringList{"贪吃蛇", "贪吃蛇（极速）"};
    QTest::newRow("mix, whole first")
        << "tanchs" << snakes << QStringList{"贪吃蛇", "贪吃蛇（极速）"};
    QTest::newRow("mix, initial first")
        << "tchishe" << snakes << QStringList{"贪吃蛇", "贪吃蛇（极速）"};
    QTest::newRow("part of the initials")
        << "cs" << snakes << QStringList{"贪吃蛇", "贪吃蛇（极速）"};
    QTest::newRow("part of the full pinyin")
        << "chishe" << snakes << QStringList{"贪吃蛇", "贪吃蛇（极速）"};
    QTest::newRow("a match starts where a syllable starts") << "anchi" << snakes << QStringList{};
    QTest::newRow("mix, each syllable cut anywhere")
        << "tachs" << snakes << QStringList{"贪吃蛇", "贪吃蛇（极速）"};
    QTest::newRow("syllables in their order only") << "sct" << snakes << QStringList{};
    QTest::newRow("the title itself")
        << "吃蛇" << snakes << QStringList{"贪吃蛇", "贪吃蛇（极速）"};
    QTest::newRow("characters and pinyin mixed")
        << "贪cs" << snakes << QStringList{"贪吃蛇", "贪吃蛇（极速）"};
    QTest::newRow("punctuation passed over") << "tcsjs" << snakes << QStringList{"贪吃蛇（极速）"};
    QTest::newRow("punctuation typed") << "tcs(js" << snakes << QStringList{"贪吃蛇（极速）"};
    QTest::newRow("order kept, every place tried")
        << "s" << snakes << QStringList{"贪吃蛇", "贪吃蛇（极速）", "贪婪的蛇", "蛇"};
    QTest::newRow("no match") << "xyz" << snakes << QStringList{};

    const QStringList polyphones{"重装机兵", "重庆火锅", "长城守卫",
                                 "校长",     "银行大亨", "行走江湖"};
    QTest::newRow("重 as zhong") << "zzjb" << polyphones << QStringList{"重装机兵"};
    QTest::newRow("重 as chong") << "chongqing" << polyphones << QStringList{"重庆火锅"};
    QTest::newRow("重 read either way") << "cz" << polyphones << QStringList{"重装机兵"};
    QTest::newRow("长 as chang") << "changcheng" << polyphones << QStringList{"长城守卫"};
    QTest::newRow("长 as zhang") << "xiaozhang" << polyphones << QStringList{"校长"};
    QTest::newRow("行 as hang") << "yinhang" << polyphones << QStringList{"银行大亨"};
    QTest::newRow("行 as xing") << "xzjh" << polyphones << QStringList{"行走江湖"};
    QTest::newRow("行 by its initials, both ways")
        << "h" << polyphones << QStringList{"重庆火锅", "银行大亨", "行走江湖"};

    const QStringList latin{"2048", "2048（5×5 大棋盘）", "QQ堂", "Super 马里奥", "三国志 3"};
    QTest::newRow("digits") << "2048" << latin << QStringList{"2048", "2048（5×5 大棋盘）"};
    QTest::newRow("digits and pinyin") << "55dqp" << latin << QStringList{"2048（5×5 大棋盘）"};
    QTest::newRow("Latin letters, any case") << "qq" << latin << QStringList{"QQ堂"};
    QTest::newRow("Latin then initial") << "QQt" << latin << QStringList{"QQ堂"};
    QTest::newRow("blanks in the title ignored")
        << "supermali" << latin << QStringList{"Super 马里奥"};
    QTest::newRow("blanks in the query ignored")
        << " su per " << latin << QStringList{"Super 马里奥"};
    QTest::newRow("full-width letters and digits typed") << "ＱＱ" << latin << QStringList{"QQ堂"};
    QTest::newRow("full-width digit in the title")
        << "sgz3" << QStringList{"三国志３"} << QStringList{"三国志３"};
    QTest::newRow("ideographic space in the title")
        << "sgz3" << QStringList{"三国志　3"} << QStringList{"三国志　3"};
    QTest::newRow("full-width letters in the title")
        << "abc" << QStringList{"ＡＢＣ小游戏"} << QStringList{"ＡＢＣ小游戏"};
  }
  void queryFindsTitles() {
    QFETCH(QString, query);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, expected);
    TitleSearch search;
    search.SetTitles(titles);
    QCOMPARE(Found(search, titles, query), expected);
    // The same answer one title at a time.
    for (int game = 0; game < titles.size(); ++game) {
      QCOMPARE(search.Matches(game, query), expected.contains(titles.at(game)));
    }
  }

  // Typing narrows from the previous matches; changing the query elsewhere searches everything
  // again, and an empty query gives the whole list.
  void typingOnNarrowsAndEditingWidens() {
    const QStringList titles{"贪吃蛇", "打砖块", "贪吃蛇（极速）", "打地鼠", "2048"};
    TitleSearch search;
    search.SetTitles(titles);
    QCOMPARE(Found(search, titles, "d"), (QStringList{"打砖块", "打地鼠"}));
    QCOMPARE(Found(search, titles, "dd"), (QStringList{"打地鼠"}));
    QCOMPARE(Found(search, titles, "d"), (QStringList{"打砖块", "打地鼠"}));
    QCOMPARE(Found(search, titles, "t"), (QStringList{"贪吃蛇", "贪吃蛇（极速）"}));
    QCOMPARE(Found(search, titles, ""), titles);
    search.AddTitle(QStringLiteral("贪玩蓝月"));
    QCOMPARE(Found(search, titles + QStringList{"贪玩蓝月"}, "t"),
             (QStringList{"贪吃蛇", "贪吃蛇（极速）", "贪玩蓝月"}));
  }

  // Favourites and recents: kept per collection, surviving a new reader, written atomically
  // (no file left beside them), games gone from the catalogue dropped.
  void listsAreKeptPerCollection() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString a = home.filePath("collection-a");
    const QString b = home.filePath("collection-b");
    QDir().mkpath(a);
    QDir().mkpath(b);
    const QString data = home.filePath("data");
    const QString state = home.filePath("state");
    const QStringList catalogue{"贪吃蛇", "打砖块", "2048"};
    {
      UserGames games(a, data, state);
      games.Load(catalogue);
      QVERIFY(games.SetFavourite("打砖块", true));
      QVERIFY(games.SetFavourite("2048", true));
      QVERIFY(games.AddPlayed("贪吃蛇"));
      QVERIFY(games.AddPlayed("2048"));
      QVERIFY(games.AddPlayed("贪吃蛇"));
      QVERIFY(games.FavouritesFile().startsWith(data + "/gamebox/"));
      QVERIFY(games.RecentFile().startsWith(state + "/gamebox/"));
      QCOMPARE(QDir(QFileInfo(games.RecentFile()).path()).entryList(QDir::Files),
               (QStringList{"recent.json"}));
    }
    UserGames again(a + "/.", data, state);  // the same folder, named another way
    again.Load(catalogue);
    QCOMPARE(again.Favourites(), (QStringList{"打砖块", "2048"}));
    QCOMPARE(again.Recent(), (QStringList{"贪吃蛇", "2048"}));
    QVERIFY(again.IsFavourite("2048") && !again.IsFavourite("贪吃蛇"));

    UserGames other(b, data, state);
    other.Load(catalogue);
    QVERIFY(other.Favourites().isEmpty() && other.Recent().isEmpty());

    // A game that left the catalogue drops out.
    UserGames smaller(a, data, state);
    smaller.Load({"贪吃蛇", "打砖块"});
    QCOMPARE(smaller.Favourites(), (QStringList{"打砖块"}));
    QCOMPARE(smaller.Recent(), (QStringList{"贪吃蛇"}));
  }

  void recentKeepsTheLastTen() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QStringList catalogue;
    for (int i = 1; i <= 12; ++i) catalogue << QStringLiteral("游戏 %1").arg(i);
    UserGames games(home.path(), home.filePath("data"), home.filePath("state"));
    games.Load(catalogue);
    for (const QString& title : catalogue) QVERIFY(games.AddPlayed(title));
    QCOMPARE(games.Recent().size(), UserGames::kRecentCount);
    QCOMPARE(games.Recent().first(), QStringLiteral("游戏 12"));
    QCOMPARE(games.Recent().last(), QStringLiteral("游戏 3"));
  }

  // A damaged, foreign or unreadable file is an empty list and a warning, and the next change
  // writes a good file over it.
  void damagedFilesAreIgnored_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not JSON") << QByteArray("{\"games\": [\"贪吃");
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 12);
    QTest::newRow("no list") << QByteArray("[1, 2, 3]");
    QTest::newRow("an entry is not a title")
        << QByteArray("{\"collection\": \"%1\", \"games\": [\"贪吃蛇\", 7]}");
    QTest::newRow("another collection's")
        << QByteArray("{\"collection\": \"/somewhere/else\", \"games\": [\"贪吃蛇\"]}");
  }
  void damagedFilesAreIgnored() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString folder = QFileInfo(home.path()).canonicalFilePath();
    UserGames games(folder, home.filePath("data"), home.filePath("state"));
    bytes.replace("%1", folder.toUtf8());
    WriteBytes(games.FavouritesFile(), bytes);
    WriteBytes(games.RecentFile(), bytes);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("favourites.json: .*taken as empty"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("recent.json: .*taken as empty"));
    games.Load({"贪吃蛇"});
    QVERIFY(games.Favourites().isEmpty() && games.Recent().isEmpty());
    QVERIFY(games.SetFavourite("贪吃蛇", true));
    UserGames again(folder, home.filePath("data"), home.filePath("state"));
    again.Load({"贪吃蛇"});
    QCOMPARE(again.Favourites(), QStringList{"贪吃蛇"});
  }

  // A list that cannot be written is a warning; the change holds for the session.
  void unwritableFolderIsAWarning() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    WriteBytes(home.filePath("data"), "a file where a folder should be");
    UserGames games(home.path(), home.filePath("data"), home.filePath("state"));
    games.Load({"贪吃蛇"});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("favourites.json: .*not kept"));
    QVERIFY(!games.SetFavourite("贪吃蛇", true));
    QVERIFY(games.IsFavourite("贪吃蛇"));
  }
};

QTEST_MAIN(GameSearchTest)
#include "game_search_test.moc"
