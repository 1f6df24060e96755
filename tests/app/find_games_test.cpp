// Finding games in the main window, offscreen: the find bar (opened by typing on the list, by
// Ctrl+F and by "查找游戏"), the list narrowed in place and the count in the status bar, moving
// among the matches without launching, Enter, Esc; favourites from the right-click menu with
// their mark, the game menu's "我的收藏" and "最近玩过"; and titles that launch and show as they
// are, whatever blanks, markup, "[*]" or tabs they hold.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "flash_test_support.h"
#include "platform/error_box.h"
#include "platform/shell.h"
#include "platform/tray_icon.h"
#include "program_test_support.h"
#include "ui/find_bar.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_main.h"
#include "userdata/play_statistics.h"
#include "userdata/user_games.h"

using gamebox::FindBar;
using gamebox::TFrmMain;
using gamebox_test::MakeGame;
using gamebox_test::MessageBoxWatcher;
using gamebox_test::Page;
using gamebox_test::ProgramFolder;
using gamebox_test::StartedProgram;

namespace {

const char* const kTitles[] = {"贪吃蛇", "打砖块", "贪吃蛇（极速）", "重装机兵", "2048"};

std::unique_ptr<ProgramFolder> Folder(const std::vector<std::string>& titles) {
  std::vector<gamebox::GameRecord> games;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    games.push_back(MakeGame(static_cast<int32_t>(i + 1), titles[i], QSize(130, 91),
                             gamebox_test::GameColour(static_cast<int>(i + 1))));
  }
  return gamebox_test::StartableFolder({.games = games});
}

std::unique_ptr<ProgramFolder> Folder() {
  return Folder(std::vector<std::string>(std::begin(kTitles), std::end(kTitles)));
}

QStringList Shown(const TFrmMain& window) { return gamebox_test::ShownTitles(window); }

// How the list draws the cell of row k.
QImage Cell(const TFrmMain& window, int k) {
  return window.ListViewSkin->viewport()->grab(gamebox_test::ListCell(window, k)).toImage();
}

QStringList Captions(const QList<QAction*>& entries) {
  QStringList captions;
  for (const QAction* entry : entries) captions << entry->text();
  return captions;
}

// What a tip shows: markup is read as the toolkit reads it.
QString TipText(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument document;
  document.setHtml(tip);
  return document.toPlainText();
}

// Chooses caption in the right-click menu of the game on row.
void ChooseInGameMenu(TFrmMain& window, int row, const QString& caption) {
  std::unique_ptr<QMenu> menu(window.MakeGameMenu(row));
  for (QAction* entry : menu->actions()) {
    if (entry->text() == caption) {
      entry->trigger();
      return;
    }
  }
  QFAIL(qPrintable("no entry " + caption + " in " + Captions(menu->actions()).join(',')));
}

}  // namespace

class FindGamesTest : public gamebox_test::WebEngineTest {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(home_.isValid()); }
  void init() { gamebox_test::UseBuiltPlayer(); }

  // Typing on the list opens the bar with what was typed; each key narrows the list in place
  // (catalogue order, the window's size kept) and the status bar counts; arrows select among the
  // matches without launching; Enter plays the selected one; Esc brings the whole list back.
  void typingNarrowsTheListAndEnterPlays() {
    const auto folder = Folder();
    MessageBoxWatcher watcher;
    StartedProgram program;
    TFrmMain& window = *program.get();
    const QSize size = window.size();
    const QString notice = window.StatusPanel1->text();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.ListViewSkin->setFocus();

    QTest::keyClick(window.ListViewSkin, Qt::Key_T);
    QVERIFY(window.FindBarOpen());
    QCOMPARE(window.FindBar1->Text(), QStringLiteral("t"));
    QCOMPARE(QApplication::focusWidget(), window.FindBar1->FindEdit);
    QTest::keyClicks(window.FindBar1->FindEdit, QStringLiteral("cs"));
    QCOMPARE(Shown(window), (QStringList{"贪吃蛇", "贪吃蛇（极速）"}));
    QCOMPARE(window.StatusPanel1->text(), QStringLiteral("找到 2 个游戏（共 5 个）"));
    QCOMPARE(window.size(), size);
    QVERIFY(window.ListViewSkin->height() <
            window.PnlMain->height() - window.FindBar1->height() + 4);

    // Down twice: the second match is selected, nothing has launched.
    QTest::keyClick(window.FindBar1->FindEdit, Qt::Key_Down);
    QTest::keyClick(window.FindBar1->FindEdit, Qt::Key_Down);
    const QModelIndex current = window.ListViewSkin->currentIndex();
    QCOMPARE(current.data().toString(), QStringLiteral("贪吃蛇（极速）"));
    QVERIFY(window.ListViewSkin->selectionModel()->isSelected(current));
    QCOMPARE(Page(window), QStringLiteral("pic"));
    QVERIFY(gamebox::FrmPreviewFlash == nullptr);

    QTest::keyClick(window.FindBar1->FindEdit, Qt::Key_Return);
    QCOMPARE(Page(window), QStringLiteral("flash"));
    QCOMPARE(window.StatusPanel0->text(), QStringLiteral("当前游戏：贪吃蛇（极速）"));
    QCOMPARE(Captions(window.nRecent->actions()), QStringList{"贪吃蛇（极速）"});

    // Back to the list, only the games played: the text still applies, then all of them.
    window.BBtnListClick();
    window.FindBar1->RecentButton->click();
    QCOMPARE(Shown(window), QStringList{"贪吃蛇（极速）"});
    window.FindBar1->SetText(QStringLiteral("dzk"));
    QCOMPARE(Shown(window), QStringList{});
    window.FindBar1->SetText(QString());
    QCOMPARE(Shown(window), QStringList{"贪吃蛇（极速）"});
    window.FindBar1->AllButton->click();
    window.FindBar1->SetText(QStringLiteral("tcs"));

    // Esc closes the bar and shows every game again; Ctrl+F on the list opens it empty.
    QVERIFY(window.FindBarOpen());
    QTest::keyClick(window.FindBar1->FindEdit, Qt::Key_Escape);
    QVERIFY(!window.FindBarOpen());
    QCOMPARE(Shown(window).size(), 5);
    QCOMPARE(window.StatusPanel1->text(), notice);
    QCOMPARE(window.size(), size);
    window.ListViewSkin->setFocus();
    QTest::keyClick(window.ListViewSkin, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(window.FindBarOpen());
    QCOMPARE(window.FindBar1->Text(), QString());
    QCOMPARE(Shown(window).size(), 5);
    QCOMPARE(watcher.Count(), 0);
  }

  // Enter with nothing selected plays the first match; emptying the text closes the bar.
  void enterPlaysTheFirstMatchAndEmptyingCloses() {
    const auto folder = Folder();
    MessageBoxWatcher watcher;
    StartedProgram program;
    TFrmMain& window = *program.get();
    window.FindGameClick();  // "查找游戏", also Ctrl+F
    QVERIFY(window.FindBarOpen());
    QTest::keyClicks(window.FindBar1->FindEdit, QStringLiteral("zhong"));
    QCOMPARE(Shown(window), QStringList{"重装机兵"});
    QTest::keyClick(window.FindBar1->FindEdit, Qt::Key_Backspace);
    QCOMPARE(Shown(window), QStringList{"重装机兵"});  // "zhon"
    window.FindBar1->SetText(QStringLiteral("20"));
    QTest::keyClick(window.FindBar1->FindEdit, Qt::Key_Enter);
    QCOMPARE(window.StatusPanel0->text(), QStringLiteral("当前游戏：2048"));

    window.BBtnListClick();
    window.FindBar1->FindEdit->selectAll();
    QTest::keyClick(window.FindBar1->FindEdit, Qt::Key_Delete);
    QVERIFY(!window.FindBarOpen());
    QCOMPARE(Shown(window).size(), 5);
    QCOMPARE(watcher.Count(), 0);
  }

  // The right-click menu makes a favourite: its thumbnail gets the mark, "我的收藏" lists it, and
  // the find bar can show favourites only (also with an empty text); taking it back undoes all.
  void favouritesFromTheRightClickMenu() {
    const auto folder = Folder();
    MessageBoxWatcher watcher;
    StartedProgram program;
    TFrmMain& window = *program.get();
    const QImage plain = Cell(window, 1);
    QVERIFY(!window.nFavourites->menuAction()->isEnabled());

    ChooseInGameMenu(window, 1, QStringLiteral("加入收藏"));
    ChooseInGameMenu(window, 3, QStringLiteral("加入收藏"));
    QVERIFY(window.IsFavourite(1) && window.IsFavourite(3) && !window.IsFavourite(0));
    QVERIFY(Cell(window, 1) != plain);
    QCOMPARE(Captions(window.nFavourites->actions()), (QStringList{"打砖块", "重装机兵"}));
    QVERIFY(window.nFavourites->menuAction()->isEnabled());

    window.OpenFindBar();
    window.FindBar1->FavouritesButton->click();
    QCOMPARE(Shown(window), (QStringList{"打砖块", "重装机兵"}));
    QTest::keyClicks(window.FindBar1->FindEdit, QStringLiteral("d"));
    QCOMPARE(Shown(window), QStringList{"打砖块"});
    QTest::keyClick(window.FindBar1->FindEdit, Qt::Key_Backspace);
    QVERIFY(window.FindBarOpen());  // favourites only, empty text: all favourites
    QCOMPARE(Shown(window), (QStringList{"打砖块", "重装机兵"}));

    ChooseInGameMenu(window, 1, QStringLiteral("取消收藏"));
    QCOMPARE(Shown(window), QStringList{"重装机兵"});
    window.CloseFindBar();
    QCOMPARE(Cell(window, 1), plain);

    // "开始游戏" plays it; "我的收藏" launches through the game menu.
    ChooseInGameMenu(window, 0, QStringLiteral("开始游戏"));
    QCOMPARE(window.StatusPanel0->text(), QStringLiteral("当前游戏：贪吃蛇"));
    window.nFavourites->actions().at(0)->trigger();
    QCOMPARE(window.StatusPanel0->text(), QStringLiteral("当前游戏：重装机兵"));
    QCOMPARE(Captions(window.nRecent->actions()), (QStringList{"重装机兵", "贪吃蛇"}));
    QCOMPARE(watcher.Count(), 0);
  }

  // "排序": the list and the game menu follow the order chosen; the find bar narrows within it;
  // the order changes under the selected game without starting it; a game played is counted,
  // and its tip says so.
  void listFollowsTheChosenOrder() {
    const auto folder = Folder();
    MessageBoxWatcher watcher;
    StartedProgram program;
    TFrmMain& window = *program.get();
    // The games the other cases played are not this case's.
    QFile::remove(window.Statistics()->File());
    window.Statistics()->Load(window.GameList()->Keys());
    const QStringList by_title{"2048", "打砖块", "贪吃蛇", "贪吃蛇（极速）", "重装机兵"};
    QCOMPARE(Captions(window.nOrder->actions()),
             (QStringList{"目录顺序", "标题", "最近玩过", "玩得最多", "玩得最久"}));
    QVERIFY(window.nOrder->actions().at(0)->isChecked());
    window.nOrder->actions().at(1)->trigger();
    QVERIFY(window.nOrder->actions().at(1)->isChecked());
    QVERIFY(!window.nOrder->actions().at(0)->isChecked());
    QCOMPARE(Shown(window), by_title);
    QCOMPARE(Captions(window.GameMenuEntries()), by_title);
    window.GameMenuEntries().at(0)->trigger();
    QCOMPARE(window.StatusPanel0->text(), QStringLiteral("当前游戏：2048"));
    window.BBtnListClick();

    window.OpenFindBar(QStringLiteral("tcs"));
    QCOMPARE(Shown(window), (QStringList{"贪吃蛇", "贪吃蛇（极速）"}));
    window.FindBar1->SetText(QStringLiteral("z"));
    QCOMPARE(Shown(window), (QStringList{"打砖块", "重装机兵"}));
    window.CloseFindBar();
    QCOMPARE(Shown(window), by_title);

    // Played from the list (selected by the user), twice; back to the list with it selected.
    for (int twice = 0; twice < 2; ++twice) {
      window.ListViewSkin->selectionModel()->clearSelection();
      window.ListViewSkin->setCurrentRow(static_cast<int>(by_title.indexOf("重装机兵")));
      QCOMPARE(window.StatusPanel0->text(), QStringLiteral("当前游戏：重装机兵"));
      window.BBtnListClick();
    }
    window.nOrder->actions().at(3)->trigger();  // 玩得最多
    QCOMPARE(Shown(window),
             (QStringList{"重装机兵", "2048", "贪吃蛇", "打砖块", "贪吃蛇（极速）"}));
    QCOMPARE(Page(window), QStringLiteral("pic"));
    const QModelIndex current = window.ListViewSkin->currentIndex();
    QCOMPARE(current.data().toString(), QStringLiteral("重装机兵"));
    QVERIFY(window.ListViewSkin->selectionModel()->isSelected(current));
    const QString tip = TipText(current.data(Qt::ToolTipRole).toString());
    QVERIFY2(tip.startsWith(QStringLiteral("重装机兵\n玩过 2 次，共 不到 1 分，上次 ")),
             qPrintable(tip));
    QCOMPARE(TipText(window.ListViewSkin->model()->index(4, 0).data(Qt::ToolTipRole).toString()),
             QStringLiteral("贪吃蛇（极速）"));
    window.nOrder->actions().at(0)->trigger();
    QCOMPARE(Shown(window), QStringList(std::begin(kTitles), std::end(kTitles)));
    QCOMPARE(Page(window), QStringLiteral("pic"));
    QCOMPARE(watcher.Count(), 0);
  }

  // The game menu: the new entries come first, the games after them in list order.
  void gameMenuEntriesComeFirst() {
    const auto folder = Folder();
    MessageBoxWatcher watcher;
    StartedProgram program;
    const QList<QAction*> entries = program->nGame->actions();
    QCOMPARE(entries.at(0)->menu(), program->nOrder);
    QCOMPARE(entries.at(0)->text(), QStringLiteral("排序"));
    QCOMPARE(entries.at(1)->text(), QStringLiteral("查找游戏"));
    QCOMPARE(entries.at(2)->menu(), program->nFavourites);
    QCOMPARE(entries.at(2)->text(), QStringLiteral("我的收藏"));
    QCOMPARE(entries.at(3)->menu(), program->nRecent);
    QCOMPARE(entries.at(3)->text(), QStringLiteral("最近玩过"));
    QVERIFY(entries.at(4)->isSeparator());
    QCOMPARE(Captions(program->GameMenuEntries()),
             QStringList(std::begin(kTitles), std::end(kTitles)));
    // "查找游戏" while a game plays: back to the list, the bar open.
    program->GameMenuEntries().at(0)->trigger();
    QCOMPARE(Page(*program.get()), QStringLiteral("flash"));
    program->nFindGame->trigger();
    QCOMPARE(Page(*program.get()), QStringLiteral("pic"));
    QVERIFY(program->FindBarOpen());
    QCOMPARE(watcher.Count(), 0);
  }

  // A stored title with blanks or control characters around it is listed trimmed and launches
  // from every place that names it.
  void storedTitleWithBlanksLaunches_data() {
    QTest::addColumn<QString>("from");
    QTest::newRow("list") << "list";
    QTest::newRow("game menu") << "menu";
    QTest::newRow("recommendation") << "recommendation";
    QTest::newRow("find bar") << "find";
    QTest::newRow("favourites") << "favourites";
    QTest::newRow("recently played") << "recent";
    QTest::newRow("right-click menu") << "right-click";
  }
  void storedTitleWithBlanksLaunches() {
    QFETCH(QString, from);
    const auto folder = Folder({" \t贪吃蛇\r\n", "打砖块", "\x01翻牌配对 "});
    MessageBoxWatcher watcher;
    StartedProgram program;
    TFrmMain& window = *program.get();
    QCOMPARE(gamebox_test::ListCaption(window, 0), QStringLiteral("贪吃蛇"));
    const QString launched = QStringLiteral("当前游戏：贪吃蛇");
    if (from == "list") {
      window.ListViewSkin->setCurrentRow(0);
    } else if (from == "menu") {
      window.GameMenuEntries().at(0)->trigger();
    } else if (from == "recommendation") {
      // From 打砖块 the recommendations are the two others; 贪吃蛇 is one of them.
      window.ListViewSkin->setCurrentRow(1);
      if (window.PnlImg1->text() == QStringLiteral("贪吃蛇")) {
        window.PnlImg1Click();
      } else {
        QCOMPARE(window.PnlImg2->text(), QStringLiteral("贪吃蛇"));
        window.PnlImg2Click();
      }
    } else if (from == "find") {
      window.OpenFindBar(QStringLiteral("tcs"));
      QTest::keyClick(window.FindBar1->FindEdit, Qt::Key_Return);
    } else if (from == "favourites") {
      window.SetFavourite(0, true);
      window.nFavourites->actions().at(0)->trigger();
    } else if (from == "recent") {
      window.GameMenuEntries().at(0)->trigger();
      window.GameMenuEntries().at(2)->trigger();
      window.nRecent->actions().at(1)->trigger();
    } else {
      ChooseInGameMenu(window, 0, QStringLiteral("开始游戏"));
    }
    QCOMPARE(window.StatusPanel0->text(), launched);
    QCOMPARE(Page(window), QStringLiteral("flash"));
    QCOMPARE(watcher.Count(), 0);
  }

  // Two games of one title: whichever way a game is chosen, that game plays, its own movie
  // written and shown; a favourite or a recent is that game, not its namesake.
  void repeatedTitlesPlayTheirOwnGame_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("game");
    for (const char* from : {"list", "menu", "find", "favourites", "recent", "right-click"}) {
      QTest::addRow("%s, first", from) << QString::fromLatin1(from) << 0;
      QTest::addRow("%s, second", from) << QString::fromLatin1(from) << 1;
    }
    QTest::newRow("recommendations") << "recommendation" << -1;
  }
  void repeatedTitlesPlayTheirOwnGame() {
    QFETCH(QString, from);
    QFETCH(int, game);
    std::vector<gamebox::GameRecord> games;
    for (const auto& [id, title] : {std::pair{1, "同名游戏"}, {2, "同名游戏"}, {3, "打砖块"}}) {
      games.push_back(MakeGame(id, title, QSize(130, 91), gamebox_test::GameColour(id)));
    }
    const auto folder = gamebox_test::StartableFolder({.games = games});
    MessageBoxWatcher watcher;
    StartedProgram program;
    TFrmMain& window = *program.get();
    // What plays is game k's own movie.
    const auto plays = [&window, &games](int k) {
      const gamebox::GameRecord& record = games[static_cast<std::size_t>(k)];
      QFile movie(window.FCurrentSwf);
      return Page(window) == QStringLiteral("flash") &&
             QFileInfo(window.FCurrentSwf).fileName() == QString::fromStdString(*record.swfname) &&
             movie.open(QIODevice::ReadOnly) &&
             movie.readAll() == QByteArray(reinterpret_cast<const char*>(record.swf->data()),
                                           static_cast<qsizetype>(record.swf->size()));
    };
    QCOMPARE(Shown(window), (QStringList{"同名游戏", "同名游戏", "打砖块"}));

    if (from == "list") {
      window.ListViewSkin->setCurrentRow(game);
    } else if (from == "menu") {
      window.GameMenuEntries().at(game)->trigger();
    } else if (from == "find") {
      window.OpenFindBar(QStringLiteral("tmyx"));
      QCOMPARE(Shown(window), (QStringList{"同名游戏", "同名游戏"}));
      for (int k = 0; k <= game; ++k) QTest::keyClick(window.FindBar1->FindEdit, Qt::Key_Down);
      QTest::keyClick(window.FindBar1->FindEdit, Qt::Key_Return);
    } else if (from == "favourites") {
      // (The lists are the collection's, kept from the rows before.)
      window.SetFavourite(1 - game, false);
      window.SetFavourite(game, true);
      QVERIFY(window.IsFavourite(game) && !window.IsFavourite(1 - game));
      QCOMPARE(window.nFavourites->actions().size(), 1);
      window.nFavourites->actions().at(0)->trigger();
    } else if (from == "recent") {
      window.GameMenuEntries().at(game)->trigger();
      window.GameMenuEntries().at(2)->trigger();
      window.nRecent->actions().at(1)->trigger();
    } else if (from == "right-click") {
      ChooseInGameMenu(window, game, QStringLiteral("开始游戏"));
    } else {
      // From 打砖块 the recommendations are the two namesakes, told apart by their pictures.
      window.ListViewSkin->setCurrentRow(2);
      QVERIFY(plays(2));
      for (const auto& [picture, click] : {std::pair{window.ImgRan1, &TFrmMain::PnlImg1Click},
                                           {window.ImgRan2, &TFrmMain::PnlImg2Click}}) {
        const QImage shown = picture->pixmap().toImage();
        const QColor centre = shown.pixelColor(shown.rect().center());
        const auto near = [&centre](int id) {
          const QColor expected = gamebox_test::GameColour(id);
          return std::abs(centre.red() - expected.red()) +
                     std::abs(centre.green() - expected.green()) +
                     std::abs(centre.blue() - expected.blue()) <
                 24;
        };
        QVERIFY2(near(1) != near(2), qPrintable(centre.name()));
        const int shown_game = near(1) ? 0 : 1;
        (window.*click)();
        QVERIFY2(plays(shown_game), qPrintable(window.FCurrentSwf));
      }
      QCOMPARE(watcher.Count(), 0);
      return;
    }
    QVERIFY2(plays(game), qPrintable(window.FCurrentSwf));
    QCOMPARE(window.StatusPanel0->text(), QStringLiteral("当前游戏：同名游戏"));
    QCOMPARE(watcher.Count(), 0);
  }

  // Titles are plain text wherever they show: markup in the list's info tips and the tray hint
  // shows as typed, "[*]" stays in the caption, and a tab does not split a menu entry.
  void titlesShowAsTheyAre() {
    const std::string catalogue_title = "<b>游戏</b>[*]盒";
    const std::string game_title = "<i>贪吃蛇</i>\t双人版";
    auto folder = gamebox_test::StartableFolder(
        {.titles = {catalogue_title}, .games = {MakeGame(1, game_title)}});
    MessageBoxWatcher watcher;
    StartedProgram program;
    TFrmMain& window = *program.get();
    const QString title = QString::fromStdString(game_title);
    QCOMPARE(gamebox_test::ListCaption(window, 0), title);
    // (A tip shows the tab as a blank.)
    QCOMPARE(TipText(window.ListViewSkin->model()->index(0, 0).data(Qt::ToolTipRole).toString()),
             QString(title).replace(u'\t', u' '));
    QCOMPARE(TipText(window.RzTrayIcon1->Hint()), QString::fromStdString(catalogue_title));
    QCOMPARE(window.windowHandle()->title(),
             QString::fromStdString(catalogue_title) + QStringLiteral(" V1.0"));
    QAction* entry = window.GameMenuEntries().at(0);
    QVERIFY2(!entry->text().contains(u'\t'), qPrintable(entry->text()));
    QCOMPARE(entry->text(), QStringLiteral("<i>贪吃蛇</i> 双人版"));
    // The entry still stands for the title, and so do "我的收藏" and "最近玩过".
    entry->trigger();
    QCOMPARE(window.StatusPanel0->text(), QStringLiteral("当前游戏：") + title);
    QVERIFY(!window.nRecent->actions().at(0)->text().contains(u'\t'));
    QCOMPARE(watcher.Count(), 0);
  }

  // Boxes that name games show their text as it is, markup and all.
  void messageBoxesShowTextAsItIs_data() {
    QTest::addColumn<bool>("error_box");
    QTest::newRow("notice") << false;
    QTest::newRow("error box") << true;
  }
  void messageBoxesShowTextAsItIs() {
    QFETCH(bool, error_box);
    const QString text = QStringLiteral("游戏“<b>贪吃蛇</b>”无法开始");
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        format = box->textFormat();
        shown = box->text();
        box->accept();
      }
    });
    if (error_box) {
      gamebox::ShowErrorBox(text);
    } else {
      gamebox::ShowNotice(1, text);
    }
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shown, text);
  }
};

QTEST_MAIN(FindGamesTest)
#include "find_games_test.moc"
