// The main window after start-up: its layout and texts, the command table, the tiled list
// background and the exit commands with shutdown.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QKeySequence>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app_test_support.h"
#include "flash_test_support.h"
#include "platform/audio_volume.h"
#include "platform/banner_view.h"
#include "platform/skin_list_view.h"
#include "program_test_support.h"
#include "ui/key_settings_dialog.h"
#include "ui/saves_dialog.h"
#include "ui/unit_about.h"
#include "ui/unit_main.h"

using gamebox::TFrmMain;
using gamebox_test::MessageBoxWatcher;
using gamebox_test::ProgramFolder;
using gamebox_test::StartedProgram;

namespace {

// A tile whose every pixel differs from its neighbours, so that a shifted tiling shows.
QImage PatternTile(QSize size) {
  // Pixel (x, y) gets the colour (x*7 mod 256, y*11 mod 256, 90). For example, (1, 0) is (7, 0,
  // 90) and (0, 1) is (0, 11, 90), so any offset in the tiling changes the compared colour.
  QImage tile(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) tile.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, 90));
  }
  return tile;
}

// A program folder with three games and a 16x16 pattern tile.
std::unique_ptr<ProgramFolder> ThreeGames() {
  // Three generated games, with the pattern tile written as the list background.
  auto folder = std::make_unique<ProgramFolder>(
      gamebox_test::CatalogDescription{.games = gamebox_test::MakeGames(3)});
  folder->WriteTile(PatternTile(QSize(16, 16)));
  return folder;
}

QImage ListPicture(const TFrmMain& window) {
  // Grabs the list viewport as it is drawn and converts it to RGB32, the format PatternTile uses,
  // so that pixels can be compared exactly.
  return window.ListViewSkin->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Finds the name of a handler by comparing member pointers in a linear search. A handler missing
// from the map comes back as "?", so a wrong binding shows up by name in the commandTable
// comparison.
QString Handler(TFrmMain::Handler handler) {
  static const std::map<QString, TFrmMain::Handler> kNames = {
      {QStringLiteral("BBtnListClick"), &TFrmMain::BBtnListClick},
      {QStringLiteral("BBtnFullClick"), &TFrmMain::BBtnFullClick},
      {QStringLiteral("BBtnbaseClick"), &TFrmMain::BBtnbaseClick},
      {QStringLiteral("BtnSoundClick"), &TFrmMain::BtnSoundClick},
      {QStringLiteral("BtnExitClick"), &TFrmMain::BtnExitClick},
      {QStringLiteral("N5Click"), &TFrmMain::N5Click},
      {QStringLiteral("N8Click"), &TFrmMain::N8Click},
      {QStringLiteral("N9Click"), &TFrmMain::N9Click},
      {QStringLiteral("N17Click"), &TFrmMain::N17Click},
      {QStringLiteral("N29Click"), &TFrmMain::N29Click},
      {QStringLiteral("OpenCollectionClick"), &TFrmMain::OpenCollectionClick},
      {QStringLiteral("ManageSavesClick"), &TFrmMain::ManageSavesClick},
      {QStringLiteral("KeySettingsClick"), &TFrmMain::KeySettingsClick},
      {QStringLiteral("PnlImg1Click"), &TFrmMain::PnlImg1Click},
      {QStringLiteral("PnlImg2Click"), &TFrmMain::PnlImg2Click},
      {QStringLiteral("FindGameClick"), &TFrmMain::FindGameClick},
  };
  for (const auto& [name, member] : kNames) {
    if (member == handler) return name;
  }
  return QStringLiteral("?");
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void layout();
  void entries_data();
  void entries();
  void commandTable();
  void everyCommandRuns();
  void exitCommands_data();
  void exitCommands();
  void tiledBackground_data();
  void tiledBackground();
  void itemsAreDrawnOverTheTiles();
  void keyDialogTakesKeysFromTheWindow_data();
  void keyDialogTakesKeysFromTheWindow();
};

void MainWindowTest::layout() {
  const auto folder = ThreeGames();
  MessageBoxWatcher watcher;
  StartedProgram program;
  // The design's client area lies below the menu bar; the window cannot be resized.
  QCOMPARE(program->centralWidget()->size(), QSize(805, 547));
  // Equal minimum and maximum sizes are what keep the window from being resized.
  QCOMPARE(program->minimumSize(), program->maximumSize());
  QVERIFY(!(program->windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(program->windowFlags() & Qt::WindowMinimizeButtonHint);
  QCOMPARE(program->font().family(), QStringLiteral("宋体"));
  QCOMPARE(program->font().pixelSize(), 12);

  QCOMPARE(program->Panel1->height(), 70);
  QCOMPARE(program->Panel2->width(), 327);
  // The ad panel is 478 wide and holds a 468 x 60 banner at (5, 5), which leaves 5 px on each
  // side: 5 + 468 + 5 = 478. Likewise 5 + 60 + 5 = 70, the height of Panel1.
  QCOMPARE(program->PnlAd->width(), 478);
  QVERIFY(qobject_cast<gamebox::BannerView*>(program->EmbeddedWB1) != nullptr);
  QCOMPARE(program->EmbeddedWB1->geometry(), QRect(5, 5, 468, 60));
  // The notebook fills what remains of the client area: 547 - 70 (Panel1) - 19 (status bar) = 458.
  QCOMPARE(program->Notebook1->size(), QSize(805, 458));
  QCOMPARE(program->StatusBar1->height(), 19);
  QCOMPARE(program->StatusPanel0->width(), 300);
  QCOMPARE(program->StatusPanel0->text(), QStringLiteral("就绪"));
  QVERIFY(!program->StatusPanel1->text().isEmpty());
  // The second status panel reaches the bar's right edge, since right() is width - 1.
  QCOMPARE(program->StatusPanel1->geometry().right(), program->StatusBar1->width() - 1);

  QStringList pages;
  for (int i = 0; i < program->Notebook1->count(); ++i) {
    pages << program->Notebook1->widget(i)->objectName();
  }
  QCOMPARE(pages, (QStringList{QStringLiteral("pic"), QStringLiteral("flash")}));
  QCOMPARE(program->ListViewSkin->parentWidget(), program->PnlMain);
  QCOMPARE(program->Panel4->width(), 167);
  QCOMPARE(program->PageControl1->tabText(0), QStringLiteral("操作说明"));
  QCOMPARE(program->PageControl2->tabText(0), QStringLiteral("随机推荐"));
  // The second caption sits on the side panel in front of the tab, under the second picture.
  QCOMPARE(program->PnlImg2->parentWidget(), program->Panel4);
  QCOMPARE(program->PnlImg2->geometry(), QRect(8, 427, 153, 25));
  const QObjectList& side = program->Panel4->children();
  // Coming later among Panel4's children puts the caption above the tab page in stacking order, so
  // it is drawn on top of it.
  QVERIFY(side.indexOf(program->PnlImg2) > side.indexOf(program->PageControl2));
  // Start-up must not show a single message box.
  QCOMPARE(watcher.Count(), 0);
}

void MainWindowTest::entries_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<bool>("picture");
  // Each entry names an object, gives its caption, and says whether it carries a picture.
  const struct {
    const char* name;
    const char* caption;
    bool picture;
  } kEntries[] = {
      {"BBtnList", "返回列表", true},
      {"BBtnFull", "全屏游戏", true},
      {"BBtnbase", "老板来了", true},
      {"BtnSound", "关闭声音", true},
      {"BtnExit", "退出游戏", true},
      {"N1", "系统设置", false},
      {"OpenCollectionAction", "打开游戏合集…", false},
      {"N10", "返回游戏列表", true},
      {"N11", "全屏游戏", true},
      {"N13", "最小化托盘", true},
      {"N15", "声音（关闭/打开）", true},
      {"N17", "退出游戏", true},
      {"nGame", "游戏菜单", false},
      {"N4", "在线反馈", false},
      {"N5", "意见反馈", true},
      {"N3", "系统帮助", false},
      {"N18", "游戏网站", true},
      {"N9", "关于游戏", true},
      {"N29", "显示游戏窗口", false},
      {"N8", "返回游戏列表", true},
      {"N20", "全屏游戏", true},
      {"N21", "最小化托盘", true},
      {"N23", "声音（关闭/打开）", true},
      {"N28", "访问网站", true},
      {"N25", "关于", true},
      {"N26", "退出", true},
  };
  // Rows are named by object name, so a failure points at the entry.
  for (const auto& entry : kEntries) {
    QTest::newRow(entry.name) << QString::fromLatin1(entry.name) << QString::fromUtf8(entry.caption)
                              << entry.picture;
  }
}

void MainWindowTest::entries() {
  const auto folder = ThreeGames();
  QFETCH(QString, name);
  QFETCH(QString, caption);
  QFETCH(bool, picture);
  MessageBoxWatcher watcher;
  StartedProgram program;
  // findChild searches the whole window, and the entry may be a tool button, a menu or an action.
  QObject* entry = program->findChild<QObject*>(name);
  QVERIFY2(entry != nullptr, qPrintable(name));
  if (auto* button = qobject_cast<QToolButton*>(entry)) {
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCOMPARE(button->size(), QSize(59, 67));
    QCOMPARE(button->icon().isNull(), !picture);
  } else if (auto* menu = qobject_cast<QMenu*>(entry)) {
    QCOMPARE(menu->title(), caption);
  } else {
    auto* action = qobject_cast<QAction*>(entry);
    QVERIFY(action != nullptr);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->icon().isNull(), !picture);
    // The everyday commands' keys, shown beside them; no other entry has one.
    static const QMap<QString, QKeySequence> kKeys = {
        {QStringLiteral("N11"), QKeySequence(Qt::Key_F11)},
        {QStringLiteral("N13"), QKeySequence(Qt::CTRL | Qt::Key_B)},
        {QStringLiteral("N15"), QKeySequence(Qt::CTRL | Qt::Key_M)},
    };
    // value() returns an empty sequence for any name not in the map, so every other action must
    // have no shortcut at all.
    QCOMPARE(action->shortcut(), kKeys.value(action->objectName()));
  }
}

// Every tool button and every entry of the main and tray menus is in the table, with its handler.
void MainWindowTest::commandTable() {
  const auto folder = ThreeGames();
  MessageBoxWatcher watcher;
  StartedProgram program;
  std::map<QString, QString> bound;
  for (const TFrmMain::Command& command : program->Commands()) {
    // emplace fails on a second binding of the same source, and the source's name is then
    // reported.
    QVERIFY2(bound.emplace(command.source->objectName(), Handler(command.handler)).second,
             qPrintable(command.source->objectName()));
  }
  // Several sources share one handler: N10 and N8 run BBtnListClick, N18 and N28 run N8Click, and
  // N26 runs N17Click.
  const std::map<QString, QString> expected = {
      {"BBtnList", "BBtnListClick"},
      {"BBtnFull", "BBtnFullClick"},
      {"BBtnbase", "BBtnbaseClick"},
      {"BtnSound", "BtnSoundClick"},
      {"BtnExit", "BtnExitClick"},
      {"OpenCollectionAction", "OpenCollectionClick"},
      {"ManageSavesAction", "ManageSavesClick"},
      {"KeySettingsAction", "KeySettingsClick"},
      {"N10", "BBtnListClick"},
      {"N11", "BBtnFullClick"},
      {"N13", "BBtnbaseClick"},
      {"N15", "BtnSoundClick"},
      {"N17", "N17Click"},
      {"N5", "N5Click"},
      {"N18", "N8Click"},
      {"N9", "N9Click"},
      {"nFindGame", "FindGameClick"},
      {"N29", "N29Click"},
      {"N8", "BBtnListClick"},
      {"N20", "BBtnFullClick"},
      {"N21", "BBtnbaseClick"},
      {"N23", "BtnSoundClick"},
      {"N28", "N8Click"},
      {"N25", "N9Click"},
      {"N26", "N17Click"},
      {"ImgRan1", "PnlImg1Click"},
      {"PnlImg1", "PnlImg1Click"},
      {"ImgRan2", "PnlImg2Click"},
      {"PnlImg2", "PnlImg2Click"},
  };
  QCOMPARE(bound, expected);
  // The entries beyond the design's go first in their menu.
  QCOMPARE(program->N1->actions().first(), program->nRecentCollections->menuAction());
  QCOMPARE(program->N1->actions().at(1), program->nVolume->menuAction());
  QVERIFY(program->N1->actions().at(2)->isSeparator());
  QCOMPARE(program->N1->actions().at(3), program->KeySettingsAction);
  QCOMPARE(program->N1->actions().at(4), program->ManageSavesAction);
  QCOMPARE(program->N1->actions().at(5), program->OpenCollectionAction);
  QCOMPARE(program->N1->actions().at(7), program->N10);

  // Nothing the user can choose is left out of the table.
  std::set<QString> choosable;
  for (QToolButton* button : program->ToolBar1->findChildren<QToolButton*>()) {
    choosable.insert(button->objectName());
  }
  // The tray menu plus every top-level menu except the game menu. Its entries are made per game
  // and are checked through GameMenuEntries in everyCommandRuns.
  QList<QMenu*> menus{program->PopupMenu1};
  for (QAction* top : program->MainMenu1->actions()) {
    if (top->menu() != program->nGame) menus << top->menu();
  }
  for (QMenu* menu : menus) {
    for (QAction* action : menu->actions()) {
      // Separators and the holders of submenus are not commands. The submenus themselves are
      // reached as top-level menus or are checked by position above.
      if (!action->isSeparator() && action->menu() == nullptr) {
        choosable.insert(action->objectName());
      }
    }
  }
  // Each entry the user can choose must be bound, and bound exactly once.
  for (const QString& name : choosable) QVERIFY2(bound.count(name) == 1, qPrintable(name));
  QCOMPARE(program->PopupMenu1->actions().size(), 12);  // with its separators
}

// Each entry is wired: choosing it runs its handler; only the exit commands close the window.
void MainWindowTest::everyCommandRuns() {
  const auto folder = ThreeGames();
  // A player must exist, because the game menu's entries launch their games.
  gamebox_test::UseBuiltPlayer();  // the game menu's entries launch their games
  MessageBoxWatcher watcher;
  StartedProgram program;
  // The About dialog, the folder dialog, the saves and the keys dialogs wait for their user: each
  // is closed as soon as it shows (a folder dialog closed chooses nothing, and nothing else
  // happens).
  QTimer about_closer;
  // The timer fires inside the modal loop of whichever dialog a handler opens. Closing that dialog
  // lets trigger() or click() return, so the loop over commands goes on.
  connect(&about_closer, &QTimer::timeout, [] {
    QWidget* modal = QApplication::activeModalWidget();
    if (qobject_cast<gamebox::TFrmAbout*>(modal) != nullptr ||
        qobject_cast<QFileDialog*>(modal) != nullptr ||
        qobject_cast<gamebox::SavesDialog*>(modal) != nullptr ||
        qobject_cast<gamebox::KeySettingsDialog*>(modal) != nullptr) {
      modal->close();
    }
  });
  // The timer polls every 20 ms.
  about_closer.start(20);
  // The command list is taken once, before any handler runs.
  const auto commands = program->Commands();
  for (const TFrmMain::Command& command : commands) {
    const QString name = command.source->objectName();
    // The window is shown again before each command, so an earlier exit command's hiding does not
    // decide this command's result.
    program->show();
    if (auto* action = qobject_cast<QAction*>(command.source)) {
      action->trigger();
    } else if (auto* button = qobject_cast<QAbstractButton*>(command.source)) {
      button->click();
    } else {
      auto* widget = qobject_cast<QWidget*>(command.source);
      QVERIFY(widget != nullptr);
      QTest::mouseClick(widget, Qt::LeftButton);
    }
    // Only BtnExitClick and N17Click count as exits, which makes BtnExit, N17 and N26 the exit
    // sources.
    const bool exits =
        command.handler == &TFrmMain::BtnExitClick || command.handler == &TFrmMain::N17Click;
    // The window must be hidden exactly when the command was an exit.
    QVERIFY2(program->isVisible() != exits, qPrintable(name));
  }
  // The game menu's entries are bound as they are made.
  QCOMPARE(program->GameMenuEntries().size(), 3);
  program->GameMenuEntries().at(1)->trigger();
  QVERIFY(program->isVisible());
  QCOMPARE(watcher.Count(), 0);
}

void MainWindowTest::exitCommands_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<uint32_t>("saved");  // the volume at start
  QTest::newRow("tool button 退出游戏") << QStringLiteral("BtnExit") << 0x40004000u;
  QTest::newRow("menu 退出游戏") << QStringLiteral("N17") << 0x40004000u;
  QTest::newRow("tray 退出") << QStringLiteral("N26") << 0x40004000u;
  // An empty command stands for closing the window from its title bar, through close().
  QTest::newRow("title-bar close") << QString() << 0x40004000u;
  // A volume of 0 at start is not written back.
  QTest::newRow("volume 0 at start") << QStringLiteral("BtnExit") << 0u;
}

void MainWindowTest::exitCommands() {
  QFETCH(QString, command);
  QFETCH(uint32_t, saved);
  const auto folder = ThreeGames();
  MessageBoxWatcher watcher;
  // The volume is set before start-up, so that the program records it as FOldVolume.
  gamebox::AudioVolume::Instance().SetValue(saved);
  StartedProgram program;
  QCOMPARE(program->FOldVolume, saved);
  // A three-byte file is registered as the movie being played, so that shutdown has something to
  // delete.
  const QString movie = folder->Dir() + QStringLiteral("played.swf");
  {
    QFile file(movie);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("FWS");
  }
  program->FTempSwf = movie;
  gamebox::AudioVolume::Instance().SetValue(0x1234);  // changed while the program runs

  if (command.isEmpty()) {
    // The empty command closes the window, a tool button name is clicked, and any other name is
    // found as an action and triggered.
    program->close();
  } else if (auto* button = program->findChild<QToolButton*>(command)) {
    button->click();
  } else {
    program->findChild<QAction*>(command)->trigger();
  }
  QVERIFY(!program->isVisible());
  // Hiding the window leaves the movie in place; only Destroy, which runs shutdown, removes it.
  QVERIFY(QFile::exists(movie));  // shutdown, not closing, deletes the movie
  program.Destroy();
  QVERIFY(!QFile::exists(movie));
  // A saved volume that is not zero is put back at shutdown. With 0 saved, the value set while
  // running, 0x1234, stays.
  QCOMPARE(gamebox::AudioVolume::Instance().Value(), saved != 0 ? saved : 0x1234u);
  QCOMPARE(watcher.Count(), 0);
}

void MainWindowTest::tiledBackground_data() {
  // A valid size means a PatternTile of that size is written. An invalid size means blk.bmp is
  // taken from the file column, or left out when the row says "missing".
  QTest::addColumn<QSize>("tile");  // empty: blk.bmp as named by the row
  QTest::addColumn<QByteArray>("file");
  QTest::newRow("16x16 tile covers the list") << QSize(16, 16) << QByteArray();
  QTest::newRow("tile larger than the list") << QSize(900, 500) << QByteArray();
  QTest::newRow("odd tile size") << QSize(37, 23) << QByteArray();
  QTest::newRow("blk.bmp missing") << QSize() << QByteArray("missing");
  QTest::newRow("blk.bmp empty") << QSize() << QByteArray("");
  QTest::newRow("blk.bmp not a picture") << QSize() << QByteArray("BM not really");
}

void MainWindowTest::tiledBackground() {
  QFETCH(QSize, tile);
  QFETCH(QByteArray, file);
  // With no games the list is empty, so only its background is seen.
  ProgramFolder folder({.games = {}});
  if (tile.isValid()) {
    folder.WriteTile(PatternTile(tile));
  } else if (file != "missing") {
    folder.WriteFile("blk.bmp", file.toStdString());
  }
  MessageBoxWatcher watcher;
  StartedProgram program;
  // operator-> yields the window pointer, which is dereferenced here because ListPicture takes a
  // reference.
  const QImage picture = ListPicture(*program.operator->());
  // The list is more than 700 x 400, so the smaller tiles repeat many times across it.
  QVERIFY(picture.width() > 700 && picture.height() > 400);

  if (tile.isValid()) {
    QCOMPARE(watcher.Count(), 0);
    const QImage expected = PatternTile(tile);
    // Every pixel of the empty list, its last partial row and column included.
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        // The expected pixel wraps around the tile. With the 37 x 23 tile, pixel (40, 25) must
        // equal the tile's (3, 2). The 900 x 500 tile never wraps, so it must be drawn unscaled
        // from the origin.
        if (picture.pixel(x, y) != expected.pixel(x % tile.width(), y % tile.height())) {
          QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is not the tile's").arg(x).arg(y)));
        }
      }
    }
  } else {
    // The tile could not be had: the error names the file and the list stays plain white.
    QCOMPARE(watcher.Count(), 1);
    QVERIFY2(watcher.Boxes()[0].text.contains(folder.Dir() + QStringLiteral("blk.bmp")),
             qPrintable(watcher.Boxes()[0].text));
    // The background picture stays null, which leaves the list drawn in white.
    QVERIFY(program->FBackBitmap.isNull());
    // Only every seventh pixel in each direction is checked.
    for (int y = 0; y < picture.height(); y += 7) {
      for (int x = 0; x < picture.width(); x += 7) {
        QCOMPARE(picture.pixel(x, y), qRgb(255, 255, 255));
      }
    }
  }
}

void MainWindowTest::itemsAreDrawnOverTheTiles() {
  const QColor red(220, 30, 30);
  // One game whose 130 x 91 picture is plain red.
  ProgramFolder folder({.games = {gamebox_test::MakeGame(1, "红", QSize(130, 91), red)}});
  folder.WriteTile(PatternTile(QSize(16, 16)));
  MessageBoxWatcher watcher;
  StartedProgram program;
  const QImage picture = ListPicture(*program.operator->());
  const QRect cell = program->ListViewSkin->visualRect(program->ListViewSkin->model()->index(0, 0));
  QVERIFY(cell.isValid());
  // The sample is taken at the cell's horizontal centre, 45 px below its top, which is inside the
  // 91-high picture. The red channel may be up to 12 off 220, and green and blue must stay below
  // 45.
  const QRgb centre = picture.pixel(cell.center().x(), cell.top() + 45);
  QVERIFY2(qAbs(qRed(centre) - 220) < 12 && qGreen(centre) < 45 && qBlue(centre) < 45,
           qPrintable(QColor(centre).name()));
  // Around the cells the tiles show.
  const QImage tile = PatternTile(QSize(16, 16));
  // The bottom-right corner, 3 px in, is far from the single cell, so the tile must show there.
  const QPoint outside(picture.width() - 3, picture.height() - 3);
  QCOMPARE(picture.pixel(outside), tile.pixel(outside.x() % 16, outside.y() % 16));
}

// Keys reach the key dialog as the window system gives them: to its window first (QTest's keys
// to a QWindow take that road), which hands them to the widget with the keyboard.
void MainWindowTest::keyDialogTakesKeysFromTheWindow_data() {
  QTest::addColumn<QString>("row");         // the row changed, or "" for 添加键盘映射…
  QTest::addColumn<QList<int>>("presses");  // keys pressed and let go one after the other
  QTest::addColumn<QString>("status");      // the dialog's line afterwards
  QTest::addColumn<QString>("south");       // the south button's key afterwards
  QTest::addColumn<QMap<QString, QString>>("keyboard");
  // The hint is the line the dialog shows once a capture has ended with a key.
  const QString hint = QStringLiteral("选中一行，按“更改…”后按下要用的键；双击一行也可以。");
  const QString pad = QStringLiteral("下方按键（A / ×）");
  // Pressing Q makes the south button's key Q. After Esc or Shift, and on the Add row, the south
  // key is Space, the built-in one. Shift alone is accepted as a key. Add with W and then Up maps
  // the keyboard key W to Up.
  QTest::newRow("q") << pad << QList<int>{Qt::Key_Q} << hint << "Q" << QMap<QString, QString>{};
  QTest::newRow("Esc cancels") << pad << QList<int>{Qt::Key_Escape}
                               << QStringLiteral("已取消，按键没有改变。") << "Space"
                               << QMap<QString, QString>{};
  QTest::newRow("Shift alone") << pad << QList<int>{Qt::Key_Shift} << hint << "Shift"
                               << QMap<QString, QString>{};
  QTest::newRow("W, then Up") << QString() << QList<int>{Qt::Key_W, Qt::Key_Up} << hint << "Space"
                              << QMap<QString, QString>{{"W", "Up"}};
}

void MainWindowTest::keyDialogTakesKeysFromTheWindow() {
  QFETCH(QString, row);
  QFETCH(QList<int>, presses);
  QFETCH(QString, status);
  QFETCH(QString, south);
  using Keyboard = QMap<QString, QString>;
  QFETCH(Keyboard, keyboard);
  const gamebox::KeyMapping defaults = gamebox::KeyMapping::BuiltIn();
  // Both the current and the default mapping are the built-in one, so the dialog starts with
  // nothing changed.
  gamebox::KeySettingsDialog dialog(QStringLiteral("手柄与按键"), QString(), defaults, defaults);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QVERIFY(!dialog.DefaultButton->isEnabled());  // nothing to restore yet
  if (row.isEmpty()) {
    // Add starts a capture for a new keyboard mapping, while Change captures a key for the chosen
    // row.
    QTest::mouseClick(dialog.AddButton, Qt::LeftButton);
  } else {
    const QList<QTreeWidgetItem*> rows = dialog.Keys->findItems(row, Qt::MatchExactly, 0);
    QCOMPARE(rows.size(), 1);
    dialog.Keys->setCurrentItem(rows.first());
    QTest::mouseClick(dialog.ChangeButton, Qt::LeftButton);
  }
  QVERIFY(dialog.Capturing());
  QVERIFY(dialog.Status->text().contains(QStringLiteral("Esc 取消")));
  // Each key is pressed and released on the dialog's QWindow, so it reaches the widget with the
  // keyboard the way the window system would deliver it.
  for (const int key : presses) QTest::keyClick(dialog.windowHandle(), Qt::Key(key));
  QVERIFY(!dialog.Capturing());
  QVERIFY(dialog.isVisible());  // Esc ended the capture, not the dialog
  QCOMPARE(dialog.Status->text(), status);
  QCOMPARE(dialog.Mapping().pad.value(QStringLiteral("south")), south);
  QCOMPARE(dialog.Mapping().keyboard, keyboard);
  // Restoring defaults is offered only when the mapping differs from the defaults. After Esc it
  // stays disabled.
  QCOMPARE(dialog.DefaultButton->isEnabled(), !(dialog.Mapping() == defaults));
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
