// Start-up of the player as the program entry runs it: creation (settings, tile, skin), the
// first showing with the splash, the catalogue and the game list, and the failures on the way.
// Every catalogue is a real one, written by the project's writer into a scratch program folder.
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPaintEvent>
#include <QProgressBar>
#include <QTimer>
#include <QWebEnginePage>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "data/unit_dm.h"
#include "platform/audio_volume.h"
#include "platform/error_box.h"
#include "platform/skin_list_view.h"
#include "platform/tray_icon.h"
#include "program_test_support.h"
#include "ui/unit_main.h"
#include "ui/unit_show.h"

using gamebox::DM;
using gamebox::FrmMain;
using gamebox::FrmShow;
using gamebox::TFrmMain;
using gamebox_test::CatalogDescription;
using gamebox_test::GameColour;
using gamebox_test::MessageBoxWatcher;
using gamebox_test::ProgramFolder;
using gamebox_test::StartedProgram;

namespace {

const QString kTitle = QStringLiteral("测试游戏盒");
const QString kCaption = kTitle + QStringLiteral(" V1.0");
const QString kConnectionError = QStringLiteral("数据库连接出错，请检查配置！");

// Records the splash bar's position each time the bar is painted: start-up runs before the loop,
// so a step that is not repainted at once never shows.
class SplashPaintRecorder : public QObject {
 public:
  SplashPaintRecorder() { qApp->installEventFilter(this); }
  ~SplashPaintRecorder() override { qApp->removeEventFilter(this); }
  std::vector<int> painted;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("ProgressBar1")) {
      const int value = static_cast<QProgressBar*>(watched)->value();
      if (painted.empty() || painted.back() != value) painted.push_back(value);
    }
    return false;
  }
};

// Whether the splash was on screen when each message box came up.
class SplashAtBoxes : public QObject {
 public:
  SplashAtBoxes() { qApp->installEventFilter(this); }
  ~SplashAtBoxes() override { qApp->removeEventFilter(this); }
  std::vector<bool> splash_visible;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
      splash_visible.push_back(FrmShow != nullptr && FrmShow->isVisible());
    }
    return false;
  }
};

std::vector<int> Steps(int from, int to) {
  std::vector<int> steps;
  for (int i = from; i <= to; ++i) steps.push_back(i);
  return steps;
}

// The game-menu entries, in order.
QList<QAction*> GameMenu(const TFrmMain& window) { return window.GameMenuEntries(); }

// Checks that game k of the list is row k of the list, owns image k and menu entry k, and has
// title titles[k].
void VerifyListInStep(const TFrmMain& window, const QStringList& titles) {
  const QList<QAction*> menu = GameMenu(window);
  QCOMPARE(window.ListViewSkin->count(), titles.size());
  QCOMPARE(window.ImageListSkin.Count(), titles.size());
  QCOMPARE(menu.size(), titles.size());
  QCOMPARE(static_cast<qsizetype>(window.Games().size()), titles.size());
  for (int k = 0; k < titles.size(); ++k) {
    const gamebox::ListedGame& game = window.Games()[static_cast<std::size_t>(k)];
    QCOMPARE(gamebox_test::ListCaption(window, k), titles[k]);
    QCOMPARE(game.image, k);
    QCOMPARE(menu[k]->data().toLongLong(), game.id);
    QCOMPARE(game.title, titles[k]);
  }
}

QStringList Titles(const std::vector<gamebox::GameRecord>& games) {
  QStringList titles;
  for (const auto& game : games) titles << QString::fromStdString(*game.title);
  return titles;
}

// A picture of the image list, as the list shows it.
QImage Thumbnail(const TFrmMain& window, int k) {
  return window.ImageListSkin.Pixmap(k).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Opaque, and near the colour expected.
bool Near(QRgb pixel, QColor expected) {
  return qAlpha(pixel) == 255 && gamebox_test::Near(pixel, expected);
}

// Four flat quadrants, so that the part of a picture the list keeps can be told by its colours.
QImage Quadrants(QSize size, QColor top_left, QColor top_right, QColor bottom_left,
                 QColor bottom_right) {
  QImage image(size, QImage::Format_RGB32);
  const int half_w = size.width() / 2;
  const int half_h = size.height() / 2;
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      const QColor colour = y < half_h ? (x < half_w ? top_left : top_right)
                                       : (x < half_w ? bottom_left : bottom_right);
      image.setPixel(x, y, colour.rgb());
    }
  }
  return image;
}

// Full quality without chroma subsampling: flat areas decode to nearly their colour. JPEG's
// YCbCr conversion never gives a flat (0, 128, 128) back exactly; a CMYK picture, stored the way
// Adobe programs do, does.
gamebox_test::JpegOptions FlatJpeg(bool cmyk) {
  gamebox_test::JpegOptions options;
  options.quality = 100;
  options.h_samp = 1;
  options.v_samp = 1;
  if (cmyk) options.colour = gamebox_test::JpegOptions::Colour::kCmyk;
  return options;
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { gamebox::AudioVolume::Instance().SetValue(0xFFFFFFFF); }
  void cleanup() { QCOMPARE(FrmMain, nullptr); }

  void startsWithGames_data();
  void startsWithGames();
  void catalogueCannotBeOpened_data();
  void catalogueCannotBeOpened();
  void settingsFile_data();
  void settingsFile();
  void thumbnails_data();
  void thumbnails();
  void titlesAreTrimmedAndKept();
  void undecodableThumbnailsAreListedWhite();
  void thousandsOfGamesWithBrokenThumbnails();
  void gameWithoutTitleIsLeftOut();
  void nullCatalogueTitleReadsEmpty();
  void failingShowStillOpensTheWindow();
  void bannerAddress_data();
  void bannerAddress();
};

void StartupTest::startsWithGames_data() {
  QTest::addColumn<int>("games");
  QTest::addColumn<std::vector<int>>("painted");  // bar positions painted, in order
  // Three stages, then one step per game: 17 games fill the bar exactly at the last one.
  QTest::newRow("17 games") << 17 << Steps(0, 20);
  QTest::newRow("20 games: the bar stays full") << 20 << Steps(0, 20);
  QTest::newRow("no game: the bar stops at 3") << 0 << Steps(0, 3);
  // Thumbnails are decoded ahead of the rows being added: far more rows than are decoded ahead.
  QTest::newRow("100 games") << 100 << Steps(0, 20);
}

void StartupTest::startsWithGames() {
  QFETCH(int, games);
  QFETCH(std::vector<int>, painted);
  ProgramFolder folder({.games = gamebox_test::MakeGames(games)});
  folder.WriteTile(QImage(QSize(16, 16), QImage::Format_RGB32));
  MessageBoxWatcher watcher;
  SplashPaintRecorder recorder;

  StartedProgram program;
  QCOMPARE(recorder.painted, painted);
  QCOMPARE(FrmShow->ProgressBar1->maximum(), 20);
  QCOMPARE(FrmShow->ProgressBar1->value(), painted.back());
  QVERIFY(!FrmShow->isVisible());
  QVERIFY(program->isVisible());
  QCOMPARE(gamebox_test::Page(*program.get()), QStringLiteral("pic"));
  VerifyListInStep(*program.get(), Titles(gamebox_test::MakeGames(games)));
  for (int k = 0; k < games; ++k) {
    QVERIFY2(Near(Thumbnail(*program.get(), k).pixel(65, 45), GameColour(k + 1)),
             qPrintable(QStringLiteral("image %1").arg(k)));
  }
  QCOMPARE(program->windowTitle(), kCaption);
  // The error boxes' caption; as the caption's end it adds nothing to the caption on the desktop.
  QCOMPARE(gamebox::ApplicationTitle(), kTitle);
  QCOMPARE(program->RzTrayIcon1->Hint(), QStringLiteral("测试游戏盒"));
  // Loaded once the window has been painted: the web engine does not hold up the list.
  QTRY_COMPARE_WITH_TIMEOUT(program->EmbeddedWB1->page()->requestedUrl(),
                            gamebox::BannerUrl(QStringLiteral("测试游戏盒")), 10000);
  QTest::qWait(50);  // a notice would be shown once the loop runs
  QCOMPARE(watcher.Count(), 0);
}

void StartupTest::catalogueCannotBeOpened_data() {
  QTest::addColumn<bool>("missing");
  QTest::newRow("no data.xyx") << true;
  QTest::newRow("another password") << false;
}

// Through the program entry itself: the error notice, the window closes, the loop ends and
// shutdown gives back the volume it saved.
void StartupTest::catalogueCannotBeOpened() {
  QFETCH(bool, missing);
  CatalogDescription catalog{.games = gamebox_test::MakeGames(3)};
  catalog.password = "other.5867";
  ProgramFolder folder(catalog);
  folder.WriteTile(QImage(QSize(16, 16), QImage::Format_RGB32));
  if (missing) folder.Remove("data.xyx");
  MessageBoxWatcher watcher;
  SplashAtBoxes splash;

  constexpr uint32_t kVolume = 0x80004000;
  gamebox::AudioVolume::Instance().SetValue(kVolume);
  // Muted while the program runs, so that shutdown has something to give back.
  QTimer::singleShot(0, [] { gamebox::AudioVolume::Instance().SetValue(0); });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  watchdog.start(30000);
  const int code = gamebox::RunProgram();
  QVERIFY2(watchdog.isActive(), "the loop did not end when the catalogue could not be opened");
  QCOMPARE(code, 0);

  QCOMPARE(watcher.Count(), 1);
  QCOMPARE(watcher.Boxes()[0].caption, QStringLiteral("错误"));
  QCOMPARE(watcher.Boxes()[0].text, kConnectionError);
  QCOMPARE(watcher.Boxes()[0].icon, QMessageBox::Critical);
  QVERIFY(!watcher.AllText().contains(QStringLiteral("other.5867")));
  // The splash stays on top of everything: it must not hide the notice.
  QCOMPARE(splash.splash_visible, std::vector<bool>{false});
  QCOMPARE(gamebox::AudioVolume::Instance().Value(), kVolume);
  QCOMPARE(DM, nullptr);
  QCOMPARE(FrmShow, nullptr);
}

void StartupTest::settingsFile_data() {
  QTest::addColumn<QByteArray>("config");
  QTest::addColumn<QSize>("image");    // of ImageListSkin afterwards
  QTest::addColumn<QSize>("spacing");  // of ListViewSkin; invalid: not set
  QTest::addColumn<QString>("error");  // the error box's text; empty: none
  QTest::addColumn<QString>("splash");

  QTest::newRow("names in other letter case")
      << QByteArray(
             "[app]\r\ntitle=Mini\r\nimgwidth=100\r\nIMGHEIGHT=70\r\nLstviewW=120\r\n"
             "lstviewH=110\r\n")
      << QSize(100, 70) << QSize(120, 110) << QString() << QStringLiteral("Mini");
  QTest::newRow("blanks and quotes around values")
      << QByteArray(
             "[App]\nTitle = \"小游戏\" \nImgWidth =  \"100\"\nImgHeight=\t70 \n"
             "LstViewW=\"120\"\nLstViewH= 110\n")
      << QSize(100, 70) << QSize(120, 110) << QString() << QStringLiteral("小游戏");
  QTest::newRow("GB2312 file with a Chinese title")
      << QByteArray(
             "[App]\r\nTitle=\xd3\xce\xcf\xb7\xba\xd0\xd7\xd3\r\nImgWidth=130\r\n"
             "ImgHeight=91\r\nLstViewW=150\r\nLstViewH=132\r\n")
      << QSize(130, 91) << QSize(150, 132) << QString() << QStringLiteral("游戏盒子");
  // The remaining creation steps are skipped: the spacing keeps its default.
  QTest::newRow("list setting missing")
      << QByteArray("[App]\nImgWidth=100\nImgHeight=70\nLstViewW=120\n") << QSize(100, 70)
      << QSize() << QStringLiteral("'' is not a valid integer value") << QString();
  QTest::newRow("thumbnail width not a number")
      << QByteArray("[App]\nImgWidth=abc\nImgHeight=70\nLstViewW=120\nLstViewH=110\n")
      << QSize(130, 91) << QSize() << QStringLiteral("'abc' is not a valid integer value")
      << QString();
  QTest::newRow("spacing with a unit")
      << QByteArray("[App]\nImgWidth=100\nImgHeight=70\nLstViewW=120px\nLstViewH=110\n")
      << QSize(100, 70) << QSize() << QStringLiteral("'120px' is not a valid integer value")
      << QString();
  QTest::newRow("thumbnail height of 0")
      << QByteArray("[App]\nImgWidth=100\nImgHeight=0\nLstViewW=120\nLstViewH=110\n")
      << QSize(100, 91) << QSize() << QStringLiteral("ImgHeight in config.dat is 0") << QString();
}

void StartupTest::settingsFile() {
  QFETCH(QByteArray, config);
  QFETCH(QSize, image);
  QFETCH(QSize, spacing);
  QFETCH(QString, error);
  QFETCH(QString, splash);
  ProgramFolder folder({.games = gamebox_test::MakeGames(2, QSize(200, 150))});
  folder.WriteTile(QImage(QSize(16, 16), QImage::Format_RGB32));
  folder.WriteConfig(config.toStdString());
  MessageBoxWatcher watcher;
  constexpr uint32_t kVolume = 0x12345678;
  gamebox::AudioVolume::Instance().SetValue(kVolume);
  StartedProgram program;
  if (error.isEmpty()) {
    QCOMPARE(watcher.Count(), 0);
    QCOMPARE(program->ListViewSkin->IconSpacing(), spacing);
    QCOMPARE(program->FOldVolume, kVolume);
  } else {
    QCOMPARE(watcher.Count(), 1);
    QVERIFY2(watcher.Boxes()[0].text.startsWith(error), qPrintable(watcher.Boxes()[0].text));
    QCOMPARE(watcher.Boxes()[0].icon, QMessageBox::Critical);
    QVERIFY(program->ListViewSkin->IconSpacing() != QSize(120, 110));
    QCOMPARE(program->FOldVolume, 0u);  // so shutdown restores nothing
  }
  QCOMPARE(program->ImageListSkin.Size(), image);
  // Start-up goes on whatever creation did: the games are there, in the list's image size.
  VerifyListInStep(*program.get(), Titles(gamebox_test::MakeGames(2)));
  QCOMPARE(program->ListViewSkin->iconSize(), image);
  QCOMPARE(Thumbnail(*program.get(), 0).size(), image);
  if (!splash.isNull()) {
    QCOMPARE(FrmShow->LblTitle->text(), splash);
    QCOMPARE(FrmShow->LblGameTitle->text(), splash);
  }
}

void StartupTest::thumbnails_data() {
  QTest::addColumn<QImage>("picture");
  QTest::addColumn<bool>("teal");  // the picture's left half is teal (0, 128, 128)
  // Probes: image-list pixel -> the colour expected there (invalid colour: transparent).
  QTest::addColumn<QList<QPoint>>("points");
  QTest::addColumn<QList<QColor>>("colours");

  const QColor red(220, 30, 30), green(30, 200, 40), blue(30, 40, 210), yellow(230, 220, 40);
  const QColor white(255, 255, 255);
  QTest::newRow("exactly the image size")
      << Quadrants(QSize(130, 91), red, green, blue, yellow) << false
      << QList<QPoint>{{20, 15}, {110, 15}, {20, 80}, {110, 80}}
      << QList<QColor>{red, green, blue, yellow};
  // Only the top-left quarter of a picture twice the size is shown, not a scaled picture.
  QTest::newRow("twice the image size")
      << Quadrants(QSize(260, 182), red, green, blue, yellow) << false
      << QList<QPoint>{{10, 10}, {120, 10}, {10, 84}, {120, 84}, {64, 45}}
      << QList<QColor>{red, red, red, red, red};
  QTest::newRow("smaller: white right of and below it")
      << Quadrants(QSize(64, 48), red, green, blue, yellow) << false
      << QList<QPoint>{{8, 8}, {56, 8}, {8, 40}, {56, 40}, {100, 10}, {10, 80}, {129, 90}}
      << QList<QColor>{red, green, blue, yellow, white, white, white};
  const QColor teal(0, 128, 128);
  QTest::newRow("teal pixels are transparent")
      << Quadrants(QSize(130, 91), teal, red, teal, red) << true
      << QList<QPoint>{{10, 10}, {30, 70}, {110, 20}, {110, 80}}
      << QList<QColor>{QColor(), QColor(), red, red};
}

void StartupTest::thumbnails() {
  QFETCH(QImage, picture);
  QFETCH(bool, teal);
  QFETCH(QList<QPoint>, points);
  QFETCH(QList<QColor>, colours);
  gamebox::GameRecord game = gamebox_test::MakeGame(1, "方块");
  game.pic = gamebox_test::EncodeJpeg(picture, FlatJpeg(teal));
  ProgramFolder folder({.games = {game}});
  folder.WriteTile(QImage(QSize(16, 16), QImage::Format_RGB32));
  MessageBoxWatcher watcher;

  StartedProgram program;
  QCOMPARE(watcher.Count(), 0);
  const QImage image = Thumbnail(*program.get(), 0);
  QCOMPARE(image.size(), QSize(130, 91));
  // The list draws the same picture.
  const QImage icon = program->ListViewSkin->model()
                          ->index(0, 0)
                          .data(Qt::DecorationRole)
                          .value<QIcon>()
                          .pixmap(QSize(130, 91))
                          .toImage()
                          .convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(icon.size(), QSize(130, 91));
  for (int i = 0; i < points.size(); ++i) {
    const QPoint p = points[i];
    for (const QImage& shown : {image, icon}) {
      if (colours[i].isValid()) {
        QVERIFY2(Near(shown.pixel(p), colours[i]),
                 qPrintable(QStringLiteral("pixel (%1, %2) is %3")
                                .arg(p.x())
                                .arg(p.y())
                                .arg(QColor::fromRgba(shown.pixel(p)).name(QColor::HexArgb))));
      } else {
        QCOMPARE(qAlpha(shown.pixel(p)), 0);
      }
    }
  }
  if (!teal) {
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) QCOMPARE(qAlpha(image.pixel(x, y)), 255);
    }
  }
}

void StartupTest::titlesAreTrimmedAndKept() {
  const QColor colour(10, 120, 200);
  std::vector<gamebox::GameRecord> games = {
      gamebox_test::MakeGame(1, "  赛车\t", QSize(130, 91), colour),
      gamebox_test::MakeGame(2, "赛车", QSize(130, 91), colour),
      gamebox_test::MakeGame(3, "猫&老鼠", QSize(130, 91), colour),
      gamebox_test::MakeGame(4, "", QSize(130, 91), colour),
  };
  ProgramFolder folder({.games = games});
  folder.WriteTile(QImage(QSize(16, 16), QImage::Format_RGB32));
  MessageBoxWatcher watcher;

  StartedProgram program;
  // Repeated and empty titles each get their own item, image and menu entry.
  VerifyListInStep(*program.get(), {QStringLiteral("赛车"), QStringLiteral("赛车"),
                                    QStringLiteral("猫&老鼠"), QString()});
  // The menu shows "&" as it is instead of underlining the next letter with it.
  QCOMPARE(GameMenu(*program.get())[2]->text(), QStringLiteral("猫&&老鼠"));
  QTest::qWait(50);
  QCOMPARE(watcher.Count(), 0);
}

// One game whose thumbnail cannot be shown must not hide the games after it; the user hears of
// it once, after start-up.
void StartupTest::undecodableThumbnailsAreListedWhite() {
  std::vector<gamebox::GameRecord> games = gamebox_test::MakeGames(60);
  jet::Bytes valid = *games[0].pic;
  games[1].pic.reset();                                           // NULL
  games[2].pic = jet::Bytes{};                                    // empty
  games[3].pic = jet::Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0};  // not JPEG
  games[4].pic = jet::Bytes(valid.begin(), valid.begin() + 20);   // cut off in its header
  games[5].pic = jet::Bytes(33 << 20, 0xFF);  // far beyond any thumbnail: not even read
  games[50].pic.reset();                      // well after the rows decoded ahead
  ProgramFolder folder({.games = games});
  folder.WriteTile(QImage(QSize(16, 16), QImage::Format_RGB32));
  MessageBoxWatcher watcher;

  StartedProgram program;
  VerifyListInStep(*program.get(), Titles(games));
  QVERIFY(!FrmShow->isVisible());
  QCOMPARE(gamebox_test::Page(*program.get()), QStringLiteral("pic"));
  QCOMPARE(FrmShow->ProgressBar1->value(), 20);
  const std::vector<int> bad = {1, 2, 3, 4, 5, 50};
  for (int k : bad) {
    QVERIFY(!program->Games()[static_cast<std::size_t>(k)].has_thumbnail);
    const QImage white = Thumbnail(*program.get(), k);
    QCOMPARE(white.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(white.pixel(129, 90), qRgb(255, 255, 255));
  }
  for (int k = 0; k < 60; ++k) {
    if (std::find(bad.begin(), bad.end(), k) != bad.end()) continue;
    QVERIFY(program->Games()[static_cast<std::size_t>(k)].has_thumbnail);
    QVERIFY(Near(Thumbnail(*program.get(), k).pixel(60, 40), GameColour(k + 1)));
  }

  QVERIFY(watcher.WaitForCount(1));
  QTest::qWait(50);
  QCOMPARE(watcher.Count(), 1);
  const gamebox_test::ShownBox& box = watcher.Boxes()[0];
  QCOMPARE(box.caption, QStringLiteral("提示"));
  QCOMPARE(box.icon, QMessageBox::Warning);
  for (int k : bad) QVERIFY2(box.text.contains(Titles(games)[k]), qPrintable(box.text));
  QCOMPARE(box.text.count(QStringLiteral("游戏 ")), static_cast<qsizetype>(bad.size()));
  QVERIFY(program->isVisible());
}

// A large collection stored out of id order, with broken pictures at its start, middle and end
// and a row without a title among them: listed in id order, the splash full, and one notice
// naming each game that cannot be shown as it is, in list order.
void StartupTest::thousandsOfGamesWithBrokenThumbnails() {
  constexpr int kGames = 3000;
  const std::vector<gamebox::GameRecord> by_id = gamebox_test::MakeGames(kGames);
  std::vector<gamebox::GameRecord> stored = by_id;
  std::shuffle(stored.begin(), stored.end(), std::mt19937(7));
  const jet::Bytes valid = *by_id[0].pic;
  // By id: what each broken row holds instead of its picture, or no title.
  const std::map<int32_t, std::function<void(gamebox::GameRecord&)>> broken = {
      {1, [](gamebox::GameRecord& game) { game.pic.reset(); }},
      {2, [](gamebox::GameRecord& game) { game.pic = jet::Bytes{'G', 'I', 'F', '8', '9', 'a'}; }},
      {1200, [](gamebox::GameRecord& game) { game.title.reset(); }},
      {1500,
       [&valid](gamebox::GameRecord& game) {
         game.pic = jet::Bytes(valid.begin(), valid.begin() + 20);
       }},
      {2999, [](gamebox::GameRecord& game) { game.pic = jet::Bytes{}; }},
      {3000, [](gamebox::GameRecord& game) { game.pic = jet::Bytes(100, 0xFF); }},
  };
  for (gamebox::GameRecord& game : stored) {
    if (const auto it = broken.find(*game.id); it != broken.end()) it->second(game);
  }
  ProgramFolder folder({.games = stored});
  folder.WriteTile(QImage(QSize(16, 16), QImage::Format_RGB32));
  MessageBoxWatcher watcher;
  SplashPaintRecorder recorder;

  StartedProgram program;
  QStringList titles = Titles(by_id);
  titles.removeAt(1200 - 1);
  VerifyListInStep(*program.get(), titles);
  QCOMPARE(recorder.painted, Steps(0, 20));
  QCOMPARE(FrmShow->ProgressBar1->value(), 20);
  QVERIFY(!FrmShow->isVisible());

  // Listed games by id: the row without a title leaves a gap.
  const auto listed = [](int32_t id) {
    return static_cast<std::size_t>(id < 1200 ? id - 1 : id - 2);
  };
  QStringList named;
  for (const auto& [id, change] : broken) {
    named << (id == 1200 ? QStringLiteral("编号 1200") : Titles(by_id)[id - 1]);
    if (id == 1200) continue;
    QVERIFY(!program->Games()[listed(id)].has_thumbnail);
    QCOMPARE(Thumbnail(*program.get(), static_cast<int>(listed(id))).pixel(65, 45),
             qRgb(255, 255, 255));
  }
  for (int32_t id = 3; id < kGames - 1; id += 97) {
    if (broken.contains(id)) continue;
    QVERIFY(program->Games()[listed(id)].has_thumbnail);
    QVERIFY2(
        Near(Thumbnail(*program.get(), static_cast<int>(listed(id))).pixel(65, 45), GameColour(id)),
        qPrintable(QStringLiteral("game %1").arg(id)));
  }
  QCOMPARE(static_cast<qsizetype>(program->LoadProblems().size()), named.size());
  for (std::size_t k = 0; k < program->LoadProblems().size(); ++k) {
    const gamebox::LoadProblem& problem = program->LoadProblems()[k];
    QCOMPARE(problem.game, named[static_cast<qsizetype>(k)]);
    QVERIFY2(problem.reason.startsWith(problem.game == QStringLiteral("编号 1200")
                                           ? QStringLiteral("没有标题")
                                           : QStringLiteral("缩略图无法显示（JPEG error #")),
             qPrintable(problem.reason));
  }

  QVERIFY(watcher.WaitForCount(1));
  QTest::qWait(50);
  QCOMPARE(watcher.Count(), 1);
  const QString& text = watcher.Boxes()[0].text;
  qsizetype at = 0;
  for (const QString& game : named) {
    at = text.indexOf(game + QStringLiteral("："), at);
    QVERIFY2(at >= 0, qPrintable(game + QStringLiteral(" in order in: ") + text));
  }
}

void StartupTest::gameWithoutTitleIsLeftOut() {
  std::vector<gamebox::GameRecord> games = gamebox_test::MakeGames(4);
  games[1].title.reset();
  games[1].id = 42;
  ProgramFolder folder({.games = games});
  folder.WriteTile(QImage(QSize(16, 16), QImage::Format_RGB32));
  MessageBoxWatcher watcher;

  StartedProgram program;
  VerifyListInStep(*program.get(), {QStringLiteral("游戏 01"), QStringLiteral("游戏 03"),
                                    QStringLiteral("游戏 04")});
  // Its own picture is not in the image list: image k still belongs to item k.
  QVERIFY(Near(Thumbnail(*program.get(), 1).pixel(60, 40), GameColour(3)));
  QCOMPARE(FrmShow->ProgressBar1->value(), 7);  // every row advances the bar
  QVERIFY(watcher.WaitForCount(1));
  QCOMPARE(watcher.Boxes()[0].caption, QStringLiteral("提示"));
  QVERIFY2(watcher.Boxes()[0].text.contains(QStringLiteral("编号 42")),
           qPrintable(watcher.Boxes()[0].text));
}

void StartupTest::nullCatalogueTitleReadsEmpty() {
  CatalogDescription catalog{.games = gamebox_test::MakeGames(2)};
  catalog.titles = {std::nullopt, std::optional<std::string>("第二行")};
  ProgramFolder folder(catalog);
  folder.WriteTile(QImage(QSize(16, 16), QImage::Format_RGB32));
  MessageBoxWatcher watcher;

  StartedProgram program;
  QCOMPARE(program->FGameTitle, QString());
  QCOMPARE(program->windowTitle(), QStringLiteral(" V1.0"));
  QCOMPARE(gamebox::ApplicationTitle(), QString());
  QCOMPARE(program->RzTrayIcon1->Hint(), QString());
  VerifyListInStep(*program.get(), Titles(gamebox_test::MakeGames(2)));
  QCOMPARE(gamebox_test::Page(*program.get()), QStringLiteral("pic"));
  QVERIFY(!FrmShow->isVisible());
  QTest::qWait(50);
  QCOMPARE(watcher.Count(), 0);
}

// An exception that ends the first showing is shown, the splash goes, and the window opens.
void StartupTest::failingShowStillOpensTheWindow() {
  ProgramFolder folder({.games = gamebox_test::MakeGames(2)});
  folder.WriteTile(QImage(QSize(16, 16), QImage::Format_RGB32));
  MessageBoxWatcher watcher;
  SplashAtBoxes splash;

  StartedProgram program({.data_module = false});
  QCOMPARE(watcher.Count(), 1);
  QCOMPARE(watcher.Boxes()[0].icon, QMessageBox::Critical);
  QCOMPARE(splash.splash_visible, std::vector<bool>{false});
  QVERIFY(program->isVisible());
  QVERIFY(!FrmShow->isVisible());
  QCOMPARE(FrmShow->ProgressBar1->value(), 1);
  QCOMPARE(program->ListViewSkin->count(), 0);
}

void StartupTest::bannerAddress_data() {
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("address");
  QTest::newRow("empty") << QString() << QStringLiteral("http://www.gamebox.example/ad.html?");
  QTest::newRow("Chinese and blanks")
      << QStringLiteral("游戏 盒")
      << QStringLiteral("http://www.gamebox.example/ad.html?%E6%B8%B8%E6%88%8F%20%E7%9B%92");
  // Characters that would end the query or start another parameter stay in the title.
  QTest::newRow("# & % + =") << QStringLiteral("a#b&c%d+e=f")
                             << QStringLiteral(
                                    "http://www.gamebox.example/ad.html?a%23b%26c%25d%2Be%3Df");
}

void StartupTest::bannerAddress() {
  QFETCH(QString, title);
  QFETCH(QString, address);
  const QUrl url = gamebox::BannerUrl(title);
  QCOMPARE(url.toString(QUrl::FullyEncoded), address);
  QCOMPARE(url.query(QUrl::FullyDecoded), title);
}

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
