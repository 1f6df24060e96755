// Finding games without widgets: the title matching (pinyin initials, full pinyin, mixes,
// polyphones, Latin and digits, full-width forms and blanks).
#include <QTest>

#include "search/pinyin.h"
#include "search/title_order.h"
#include "search/title_search.h"

using gamebox::TitleSearch;

namespace {

// Find returns game indices into the list given to SetTitles, so titles must be that same list in
// the same order; the result keeps Find's order, which the expected lists rely on.
QStringList Found(TitleSearch& search, const QStringList& titles, const QString& query) {
  QStringList found;
  for (const int game : search.Find(query)) found << titles.at(game);
  return found;
}

}  // namespace

class GameSearchTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row names readings that must all be among the character's readings, so extra readings
  // pass; only a row with an empty list demands that there be none.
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
    // toUcs4().at(0) hands over the first whole code point, so a character outside the basic plane
    // would not be split into halves.
    for (const gamebox::SyllableId id : gamebox::PinyinReadings(character.toUcs4().at(0))) {
      seen << QString::fromLatin1(gamebox::SyllableText(id));
    }
    for (const QString& reading : readings) {
      QVERIFY2(seen.contains(reading), qPrintable(seen.join(',')));
    }
    // The loop above checks nothing when readings is empty, so this line is the only check that a
    // letter gets no readings.
    if (readings.isEmpty()) QVERIFY(seen.isEmpty());
  }

  void queryFindsTitles_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("expected");
    // The decoys share some syllables: 贪婪的蛇 has t and s but no c, so "tcs" leaves it out, and 打砖块
    // shares none.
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
    // "an" sits inside "tan", not at its start, so nothing matches.
    QTest::newRow("a match starts where a syllable starts") << "anchi" << snakes << QStringList{};
    // Each part may be any prefix of its syllable: ta of tan, ch of chi, s of she.
    QTest::newRow("mix, each syllable cut anywhere")
        << "tachs" << snakes << QStringList{"贪吃蛇", "贪吃蛇（极速）"};
    QTest::newRow("syllables in their order only") << "sct" << snakes << QStringList{};
    QTest::newRow("the title itself")
        << "吃蛇" << snakes << QStringList{"贪吃蛇", "贪吃蛇（极速）"};
    QTest::newRow("characters and pinyin mixed")
        << "贪cs" << snakes << QStringList{"贪吃蛇", "贪吃蛇（极速）"};
    // The full-width parenthesis in the title is passed over, so j and s meet 极速 straight after 蛇.
    QTest::newRow("punctuation passed over") << "tcsjs" << snakes << QStringList{"贪吃蛇（极速）"};
    QTest::newRow("punctuation typed") << "tcs(js" << snakes << QStringList{"贪吃蛇（极速）"};
    // "s" matches she at the end of a title as well as at its start, and the results come back in
    // catalogue order.
    QTest::newRow("order kept, every place tried")
        << "s" << snakes << QStringList{"贪吃蛇", "贪吃蛇（极速）", "贪婪的蛇", "蛇"};
    QTest::newRow("no match") << "xyz" << snakes << QStringList{};

    const QStringList polyphones{"重装机兵", "重庆火锅", "长城守卫",
                                 "校长",     "银行大亨", "行走江湖"};
    QTest::newRow("重 as zhong") << "zzjb" << polyphones << QStringList{"重装机兵"};
    QTest::newRow("重 as chong") << "chongqing" << polyphones << QStringList{"重庆火锅"};
    // 重 read as chong gives c and 装 gives z, so the reading zhong is not the only one tried.
    QTest::newRow("重 read either way") << "cz" << polyphones << QStringList{"重装机兵"};
    QTest::newRow("长 as chang") << "changcheng" << polyphones << QStringList{"长城守卫"};
    QTest::newRow("长 as zhang") << "xiaozhang" << polyphones << QStringList{"校长"};
    QTest::newRow("行 as hang") << "yinhang" << polyphones << QStringList{"银行大亨"};
    QTest::newRow("行 as xing") << "xzjh" << polyphones << QStringList{"行走江湖"};
    // 重庆火锅 matches through 火, so only one syllable needs to start with h.
    QTest::newRow("行 by its initials, both ways")
        << "h" << polyphones << QStringList{"重庆火锅", "银行大亨", "行走江湖"};

    const QStringList latin{"2048", "2048（5×5 大棋盘）", "QQ堂", "Super 马里奥", "三国志 3"};
    QTest::newRow("digits") << "2048" << latin << QStringList{"2048", "2048（5×5 大棋盘）"};
    // 5×5 yields the digits 55, with × passed over; dqp are the initials of 大棋盘.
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
    // SetTitles must come before Find or Matches, since both answer with indices into its list.
    TitleSearch search;
    search.SetTitles(titles);
    QCOMPARE(Found(search, titles, query), expected);
    // The same answer one title at a time.
    for (int game = 0; game < titles.size(); ++game) {
      // Matches must agree with Find for every index, both the titles found and those not found.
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
    // "dd" extends "d", so it may narrow the two earlier results; in 打地鼠, da gives the first d and
    // di the second.
    QCOMPARE(Found(search, titles, "dd"), (QStringList{"打地鼠"}));
    // A shorter query must widen again: reusing the "dd" set here would lose 打砖块.
    QCOMPARE(Found(search, titles, "d"), (QStringList{"打砖块", "打地鼠"}));
    // "t" does not extend "d", so every title is searched, not only the two from the last query.
    QCOMPARE(Found(search, titles, "t"), (QStringList{"贪吃蛇", "贪吃蛇（极速）"}));
    QCOMPARE(Found(search, titles, ""), titles);
    // The new title takes index 5, so the titles passed to Found must be lengthened too, or
    // titles.at would fail.
    search.AddTitle(QStringLiteral("贪玩蓝月"));
    QCOMPARE(Found(search, titles + QStringList{"贪玩蓝月"}, "t"),
             (QStringList{"贪吃蛇", "贪吃蛇（极速）", "贪玩蓝月"}));
  }

  // The list's title order: pinyin for Chinese, Latin letters among the syllables, numbers by
  // their value and before letters; what compares alike keeps the catalogue's order.
  void titlesInPinyinOrder_data() {
    QTest::addColumn<QStringList>("titles");  // in catalogue order
    QTest::addColumn<QStringList>("ordered");
    QTest::newRow("Chinese") << QStringList{"贪吃蛇", "打砖块", "俄罗斯方块", "钓鱼"}
                             << QStringList{"打砖块", "钓鱼", "俄罗斯方块", "贪吃蛇"};
    QTest::newRow("Latin among pinyin") << QStringList{"Tetris", "贪吃蛇", "tank", "Pac-Man"}
                                        << QStringList{"Pac-Man", "贪吃蛇", "tank", "Tetris"};
    // Numbers compare by value: 128 comes before 2048, and 关卡2 before 关卡10, even though "1" sorts
    // before "2" as text.
    QTest::newRow("numbers by value, before letters")
        << QStringList{"关卡10", "关卡a", "2048", "关卡2", "128"}
        << QStringList{"128", "2048", "关卡2", "关卡10", "关卡a"};
    // The three A titles compare alike, so they keep their catalogue order.
    QTest::newRow("case, full width and blanks alike")
        << QStringList{"ｂ组", "A 组", "a组", "Ａ组"} << QStringList{"A 组", "a组", "Ａ组", "ｂ组"};
    // 重 sorts as zhong, after zhi of 植, while 虫 (chong) comes first.
    QTest::newRow("a polyphone by its usual reading")
        << QStringList{"重装机兵", "植物大战", "虫虫"}
        << QStringList{"虫虫", "植物大战", "重装机兵"};
    // With 《 》 left out, 《三国》 sorts as sanguo: after saiche, and before sanguozhi, which it
    // begins.
    QTest::newRow("punctuation left out")
        << QStringList{"《三国》", "塞车", "三国志"} << QStringList{"塞车", "《三国》", "三国志"};
  }
  void titlesInPinyinOrder() {
    QFETCH(QStringList, titles);
    QFETCH(QStringList, ordered);
    QStringList seen;
    // TitleOrder returns indices into titles, not the titles themselves.
    for (const int k : gamebox::TitleOrder(titles)) seen << titles.at(k);
    QCOMPARE(seen, ordered);
  }
};

QTEST_MAIN(GameSearchTest)
#include "game_search_test.moc"
