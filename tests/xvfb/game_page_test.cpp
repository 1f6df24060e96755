// What games themselves do in the player, on a real window system (run_with_window_manager.sh):
// Chinese text that a game draws in the computer's fonts shows for every font name, docked and in
// full screen; a game's web link goes to the desktop's browser only when the user clicked for it;
// a game's own full-screen button fills the screen without restarting the game, and Esc docks it
// back as it was. Screenshots are kept beside the test for a look.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app_test_support.h"
#include "flash_test_support.h"
#include "platform/shockwave_flash.h"
#include "program_test_support.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_main.h"
#include "xvfb_test_support.h"

using gamebox::FrmPreviewFlash;
using gamebox::TFrmMain;
using gamebox_test::ClickAt;
using gamebox_test::GlobalRect;
using gamebox_test::kDeviceFontRows;
using gamebox_test::kStageHeight;
using gamebox_test::kStageWidth;
using gamebox_test::kTextRow;
using gamebox_test::kTextTop;
using gamebox_test::MessageBoxWatcher;
using gamebox_test::Near;
using gamebox_test::PressKey;
using gamebox_test::ProgramFolder;
using gamebox_test::Screenshot;
using gamebox_test::StartedProgram;
using gamebox_test::TestMovie;

Q_DECLARE_METATYPE(TestMovie)

namespace {

constexpr int kTimeoutMs = 30000;
// The first movie starts the web engine and Ruffle: on a busy machine that takes a while.
constexpr int kFirstFrameMs = 120000;
const QColor kSquare(255, 0, 0);

void Keep(const QImage& picture, const QString& name) {
  picture.save(QDir(QStringLiteral(GAMEBOX_XVFB_OUTPUT_DIR)).filePath(name + ".png"));
}

// Where the movie's stage shows inside area: the whole stage in view, in the middle (Ruffle's
// show-all scaling with bars beside it).
QRectF StageIn(const QRect& area) {
  const double scale =
      std::min(area.width() / double(kStageWidth), area.height() / double(kStageHeight));
  const QSizeF size(kStageWidth * scale, kStageHeight * scale);
  return QRectF(area.left() + (area.width() - size.width()) / 2,
                area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
}

// How much ink each text row holds, in a picture of area (global coordinates).
QHash<QString, double> InkByRow(const QImage& picture, const QRect& area) {
  const QImage stage = picture.copy(StageIn(area).translated(-area.topLeft()).toRect());
  QHash<QString, double> ink;
  for (int row = 0; row < kDeviceFontRows.size(); ++row) {
    ink[kDeviceFontRows[row]] = gamebox_test::TextRowInk(stage, row);
  }
  return ink;
}

// Every row of the device-text movie shows Chinese ink on the white stage, and each name takes
// the kind of face it stands for: the Song (serif) names look like the installed serif face, the
// others like the sans face.
void CheckDeviceText(const QRect& area, const QString& name) {
  const QRect stage = StageIn(area).toRect();
  const double band = stage.width() * kTextRow * stage.height() / double(kStageHeight);
  QImage picture;
  QHash<QString, double> ink;
  // A picture of the whole screen is costly to take: taken without pause it would keep the
  // program's own thread from its work, and the game from starting.
  const bool shown = QTest::qWaitFor(
      [&] {
        QTest::qWait(250);
        picture = Screenshot(area);
        // The stage is white above the first row; each row holds some ink, far from all of it.
        if (!Near(
                picture.pixelColor(stage.center().x() - area.left(), stage.top() - area.top() + 2),
                Qt::white)) {
          return false;
        }
        ink = InkByRow(picture, area);
        return std::all_of(ink.cbegin(), ink.cend(),
                           [band](double row) { return row >= band * 0.01 && row <= band * 0.3; });
      },
      2 * kTimeoutMs);
  Keep(picture, name);
  if (!shown) {
    QStringList inks;
    ink = InkByRow(picture, area);
    for (const QString& font : kDeviceFontRows) {
      inks << QString::number(ink.value(font) / band, 'f', 3);
    }
    qWarning() << "stage" << stage << "in" << area << "ink by row" << inks;
  }
  QVERIFY(shown);
  // A Song face draws thinner strokes than a Hei face: the ink of a row tells them apart.
  const double serif = ink[QStringLiteral("Noto Serif CJK SC")];
  const double sans = ink[QStringLiteral("Noto Sans CJK SC")];
  QVERIFY2(serif < sans * 0.9, qPrintable(QStringLiteral("%1 %2").arg(serif).arg(sans)));
  for (const QString& font : {QStringLiteral("_serif"), QStringLiteral("宋体")}) {
    QVERIFY2(std::abs(ink[font] - serif) < std::abs(ink[font] - sans), qPrintable(font));
  }
  for (const QString& font : {QStringLiteral("_sans"), QStringLiteral("黑体"),
                              QStringLiteral("Arial"), QStringLiteral("某个没有的字体")}) {
    QVERIFY2(std::abs(ink[font] - sans) < std::abs(ink[font] - serif), qPrintable(font));
  }
}

// Where the moving square is, as a share of the stage's width from its left edge; -1 while no
// square shows.
double SquareAt(const QRect& area) {
  const QRectF stage = StageIn(area);
  const int y = int(stage.top() + stage.height() / 2);
  const QImage line = Screenshot(QRect(int(stage.left()), y, int(stage.width()), 1));
  for (int x = 0; x < line.width(); ++x) {
    if (Near(line.pixelColor(x, 0), kSquare, 40)) return x / stage.width();
  }
  return -1;
}

// Waits until the square has moved past `after`; returns where it is (-1 if it never did).
double SquarePast(const QRect& area, double after) {
  double at = -1;
  (void)QTest::qWaitFor(
      [&] {
        at = SquareAt(area);
        return at > after;
      },
      kTimeoutMs);
  return at > after ? at : -1;
}

}  // namespace

class GamePageTest : public gamebox_test::WebEngineTest {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid() && movies_.isValid());
    QDir().mkpath(QStringLiteral(GAMEBOX_XVFB_OUTPUT_DIR));
    gamebox_test::UseBuiltPlayer();
    // The desktop's URL opener, as Qt finds it on a desktop without a portal: the first
    // xdg-open on the PATH. This one writes down what it was given.
    opened_ = movies_.filePath(QStringLiteral("opened.txt"));
    const QString opener = movies_.filePath(QStringLiteral("xdg-open"));
    QFile script(opener);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\n").arg(opened_).toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("PATH", (movies_.path() + u':' + qEnvironmentVariable("PATH")).toLocal8Bit());
  }

  void cleanup() {
    program_.reset();
    if (watcher_) QCOMPARE(watcher_->Count(), 0);
    watcher_.reset();
    folder_.reset();
    QFile::remove(opened_);
  }

  // Every font name shows its Chinese row in the kind of face it stands for, in AVM1 and AVM2
  // movies stored in every way an SWF file may be (uncompressed, zlib, LZMA), docked beside the
  // instructions and (as each is made) full screen.
  void deviceTextShowsForEveryFontName_data() {
    QTest::addColumn<QString>("movie");
    QTest::addColumn<bool>("full_screen");
    using gamebox_test::MoviePacking;
    const QString avm1 = gamebox_test::WriteTestMovie(
        movies_.filePath(QStringLiteral("text-avm1.swf")), TestMovie{.text_rows = kDeviceFontRows});
    const QString& avm2 = gamebox_test::kDeviceTextAvm2;
    const auto repacked = [this](const QString& movie, const char* name, MoviePacking packing) {
      return gamebox_test::RepackMovie(movie, movies_.filePath(QString::fromLatin1(name)), packing);
    };
    QTest::newRow("AVM1") << avm1 << true;
    QTest::newRow("AVM1, zlib") << repacked(avm1, "text-avm1-zlib.swf", MoviePacking::kZlib)
                                << false;
    QTest::newRow("AVM1, LZMA") << repacked(avm1, "text-avm1-lzma.swf", MoviePacking::kLzma)
                                << false;
    QTest::newRow("AVM2") << avm2 << true;
    QTest::newRow("AVM2, uncompressed")
        << repacked(avm2, "text-avm2-none.swf", MoviePacking::kNone) << false;
    QTest::newRow("AVM2, LZMA") << repacked(avm2, "text-avm2-lzma.swf", MoviePacking::kLzma)
                                << false;
  }
  void deviceTextShowsForEveryFontName() {
    QFETCH(QString, movie);
    QFETCH(bool, full_screen);
    Start({Game(1, "文字", movie)});
    TFrmMain& window = *program_->get();
    Launch(window, 0);
    if (QTest::currentTestFailed()) return;
    const QString tag =
        QString::fromLatin1(QTest::currentDataTag()).remove(u' ').replace(u',', u'-');
    CheckDeviceText(GlobalRect(window.PnlFlash), QStringLiteral("device-text-docked-") + tag);
    if (!full_screen) return;

    QVERIFY(ClickAt(GlobalRect(window.PnlFlash).center(), 3));
    QMenu* menu = FrmPreviewFlash->PopupMenu1;
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() == menu, kTimeoutMs);
    QVERIFY(ClickAt(menu->mapToGlobal(menu->actionGeometry(FrmPreviewFlash->nFull).center())));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTRY_COMPARE_WITH_TIMEOUT(FrmPreviewFlash->FFlash->size(), screen.size(), kTimeoutMs);
    CheckDeviceText(screen, QStringLiteral("device-text-full-screen-") + tag);
  }

  // A web link opens in the browser once for each click that asked for it, and the game plays
  // on in the player; a link the game opens by itself, or one that is no web address, opens
  // nothing.
  void linksOpenInTheBrowserOnlyWhenClicked_data() {
    QTest::addColumn<TestMovie>("movie");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("opened");
    const QString link = QStringLiteral("http://example.com/更多游戏?来自=游戏盒");
    const QString encoded = QString::fromLatin1(QUrl(link).toEncoded());
    QTest::newRow("clicked, twice")
        << TestMovie{.square = "ff0000", .link = link} << 2 << QStringList{encoded, encoded};
    QTest::newRow("https, clicked") << TestMovie{.square = "ff0000", .link = "https://example.com/"}
                                    << 1 << QStringList{"https://example.com/"};
    QTest::newRow("by itself") << TestMovie{.square = "ff0000", .link_at_start = link} << 0
                               << QStringList();
    QTest::newRow("file:, clicked")
        << TestMovie{.square = "ff0000", .link = "file:///etc/passwd"} << 1 << QStringList();
    QTest::newRow("javascript:, clicked")
        << TestMovie{.square = "ff0000", .link = "javascript:document.title='x'"} << 1
        << QStringList();
    QTest::newRow("data:, clicked")
        << TestMovie{.square = "ff0000", .link = "data:text/html,<p>x</p>"} << 1 << QStringList();
  }
  void linksOpenInTheBrowserOnlyWhenClicked() {
    QFETCH(TestMovie, movie);
    QFETCH(int, clicks);
    QFETCH(QStringList, opened);
    movie.background = QStringLiteral("0000ff");
    movie.frames = 2400;  // the square moves on for a while: the game plays on
    Start(
        {Game(1, "链接",
              gamebox_test::WriteTestMovie(movies_.filePath(QStringLiteral("link.swf")), movie))});
    TFrmMain& window = *program_->get();
    Launch(window, 0);
    if (QTest::currentTestFailed()) return;
    const QRect panel = GlobalRect(window.PnlFlash);
    QVERIFY(SquarePast(panel, -0.5) >= 0);
    QWebEnginePage* page = FrmPreviewFlash->FFlash->Page();
    const QUrl home = page->url();
    for (int i = 0; i < clicks; ++i) {
      QVERIFY(ClickAt(panel.center()));
      QTest::qWait(1500);  // a second window or a late link would come meanwhile
    }
    QTest::qWait(1500);
    QStringList seen;
    QFile record(opened_);
    if (record.open(QIODevice::ReadOnly)) {
      seen = QString::fromUtf8(record.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QCOMPARE(seen, opened);
    // No script of the game's ran in the page (the javascript: link would set the title, which
    // the page itself never sets).
    QCOMPARE(gamebox_test::EvaluateScript(page, QStringLiteral("document.title")),
             QVariant(QString()));
    // The game is where it was and plays on.
    QCOMPARE(page->url(), home);
    QCOMPARE(gamebox_test::PlayerCount(page), 1);
    const double at = SquareAt(panel);
    QVERIFY(at >= 0);
    QVERIFY(SquarePast(panel, at) > at);
  }

  // The game's own full-screen button covers the screen with the game as it was (the square
  // goes on from where it had got to); Esc docks it back, again without a restart.
  void gamesOwnFullScreenKeepsTheGameGoing() {
    Start({Game(1, "全屏",
                gamebox_test::WriteTestMovie(movies_.filePath(QStringLiteral("full.swf")),
                                             TestMovie{.background = "0000ff",
                                                       .frames = 2400,
                                                       .square = "ff0000",
                                                       .full_screen_button = true}))});
    TFrmMain& window = *program_->get();
    Launch(window, 0);
    if (QTest::currentTestFailed()) return;
    const QRect panel = GlobalRect(window.PnlFlash);
    const double docked = SquarePast(panel, 0.02);
    QVERIFY(docked > 0);

    QVERIFY(ClickAt(panel.center()));
    gamebox::TFrmPreviewFlash* player = FrmPreviewFlash;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTRY_VERIFY_WITH_TIMEOUT(player->InGameFullScreen() && player->isWindow(), kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(player->FFlash->size(), screen.size(), kTimeoutMs);
    QVERIFY(player->FFlash->PageIsFullScreen());
    QVERIFY(!player->nFull->isVisible() && player->nExitFull->isVisible());
    const double full = SquarePast(screen, docked);
    Keep(Screenshot(screen), QStringLiteral("game-full-screen"));
    QVERIFY2(full > docked, qPrintable(QStringLiteral("%1 then %2").arg(docked).arg(full)));

    QVERIFY(PressKey(QStringLiteral("Escape")));
    QTRY_COMPARE_WITH_TIMEOUT(player->DockedInto(), window.PnlFlash, kTimeoutMs);
    QVERIFY(!player->InGameFullScreen());
    QTRY_VERIFY_WITH_TIMEOUT(!player->FFlash->PageIsFullScreen(), kTimeoutMs);
    QVERIFY(player->nFull->isVisible() && !player->nExitFull->isVisible());
    const double again = SquarePast(panel, full);
    Keep(Screenshot(panel), QStringLiteral("game-docked-again"));
    QVERIFY2(again > full, qPrintable(QStringLiteral("%1 then %2").arg(full).arg(again)));
  }

 private:
  static gamebox::GameRecord Game(int id, const std::string& title, const QString& movie) {
    gamebox::GameRecord game = gamebox_test::MakeGame(id, title);
    QFile file(movie);
    if (file.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = file.readAll();
      game.swf = jet::Bytes(bytes.begin(), bytes.end());
    }
    return game;
  }

  void Start(std::vector<gamebox::GameRecord> games) {
    folder_ = gamebox_test::StartableFolder({.games = std::move(games)});
    watcher_ = std::make_unique<MessageBoxWatcher>();
    program_ = std::make_unique<StartedProgram>();
    QVERIFY(QTest::qWaitForWindowExposed(program_->get()));
  }

  // Clicks game k in the list, as the user does, and waits for the player to be on screen.
  void Launch(TFrmMain& window, int k) {
    QVERIFY(gamebox_test::ClickGameInList(window, k, kTimeoutMs));
    QSignalSpy shown(FrmPreviewFlash->FFlash, &gamebox::TShockwaveFlash::MovieShown);
    QVERIFY(shown.count() > 0 || shown.wait(kFirstFrameMs));
  }

  QTemporaryDir movies_;
  QString opened_;
  std::unique_ptr<ProgramFolder> folder_;
  std::unique_ptr<MessageBoxWatcher> watcher_;
  std::unique_ptr<StartedProgram> program_;
};

QTEST_MAIN(GamePageTest)
#include "game_page_test.moc"
