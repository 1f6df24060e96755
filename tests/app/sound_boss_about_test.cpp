// Getting out of the way and pointing home, offscreen: the sound toggle from its three entries,
// the boss command and the title-bar minimize where the desktop has no notification area, the
// tray icon's hiding and restoring of every window, the web addresses the commands and links
// open, the banner address start-up navigates to, and the About dialog.
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app_test_support.h"
#include "common/program_info.h"
#include "flash_test_support.h"
#include "platform/audio_volume.h"
#include "platform/banner_view.h"
#include "platform/link_label.h"
#include "platform/shockwave_flash.h"
#include "platform/tray_icon.h"
#include "program_test_support.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_about.h"
#include "ui/unit_main.h"

using gamebox::AudioVolume;
using gamebox::FrmPreviewFlash;
using gamebox::TFrmAbout;
using gamebox::TFrmMain;
using gamebox_test::CatalogDescription;
using gamebox_test::MessageBoxWatcher;
using gamebox_test::StartableFolder;
using gamebox_test::StartedProgram;

namespace {

const QString kSoundOn = QStringLiteral("关闭声音");
const QString kSoundOff = QStringLiteral("打开声音");
const QString kMenuSound = QStringLiteral("声音（关闭/打开）");

// What the desktop was asked to open, per scheme, instead of a browser or mail program.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  explicit UrlRecorder(const QStringList& schemes) : schemes_(schemes) {
    for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "Open");
  }
  ~UrlRecorder() override {
    for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
  }
  QList<QUrl> opened;

 public slots:
  void Open(const QUrl& url) { opened << url; }

 private:
  QStringList schemes_;
};

// The About dialogs on screen, oldest first (each new one is created after the others).
QList<TFrmAbout*> ShownAbouts() {
  QList<TFrmAbout*> shown;
  for (QObject* object : QApplication::allWidgets()) {
    auto* about = qobject_cast<TFrmAbout*>(object);
    if (about != nullptr && about->isVisible()) shown << about;
  }
  std::sort(shown.begin(), shown.end(), [](TFrmAbout* a, TFrmAbout* b) {
    return a->property("opened").toInt() < b->property("opened").toInt();
  });
  return shown;
}

// The newest About dialog, marked so that ShownAbouts can order it; null when none shows.
TFrmAbout* NewestAbout() {
  static int opened = 0;
  TFrmAbout* newest = nullptr;
  for (TFrmAbout* about : ShownAbouts()) {
    if (!about->property("opened").isValid()) {
      about->setProperty("opened", ++opened);
      newest = about;
    }
  }
  return newest;
}

// Runs steps inside the event loop of the dialog that blocking_call opens, then returns once
// blocking_call has.
void WhileOpen(const std::function<void()>& blocking_call, const std::function<void()>& steps) {
  QTimer::singleShot(0, steps);
  blocking_call();
}

// The same place and size. The offscreen platform shifts a window it restores by up to its
// emulated frame (2 pixels) when, as here, the window is wider than its screen; the test under a
// real window system checks exact places.
bool SamePlace(const QRect& actual, const QRect& expected) {
  return actual.size() == expected.size() &&
         (actual.topLeft() - expected.topLeft()).manhattanLength() <= 4;
}

[[nodiscard]] bool Activate(QWidget* window) {
  window->activateWindow();
  return QTest::qWaitForWindowActive(window);
}

}  // namespace

class SoundBossAboutTest : public gamebox_test::WebEngineTest {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init() { AudioVolume::Instance().SetValue(0xFFFFFFFF); }

  void soundToggle_data();
  void soundToggle();
  void mutingSilencesTheGame();
  void bossCommandWithoutNotificationArea();
  void titleBarMinimizeWithoutNotificationArea();
  void hideAndRestoreEveryWindow();
  void hidingKeepsAModalDialogAlive();
  void gameGoesOnThroughTheTray();
  void bossCommandDuringFullScreen();
  void webAddresses_data();
  void webAddresses();
  void linkThatCannotOpenStaysSilent();
  void bannerAddressFromCatalogueTitle_data();
  void bannerAddressFromCatalogueTitle();
  void aboutDialog();
  void twoAboutDialogs_data();
  void twoAboutDialogs();
  void aboutOverAnotherWindow();
};

void SoundBossAboutTest::initTestCase() {
  QVERIFY(home_.isValid());
  // Offscreen there is no notification area: what is tested here is the program without one,
  // and the tray icon's own hiding called directly. The tray itself is tested under Xvfb.
  QVERIFY(!gamebox::TrayIcon::Available());
  gamebox_test::UseBuiltPlayer();
}

// --- Sound -------------------------------------------------------------------------------------

void SoundBossAboutTest::soundToggle_data() {
  QTest::addColumn<QString>("first");                    // the entry that mutes
  QTest::addColumn<QString>("second");                   // the entry that unmutes
  QTest::addColumn<uint32_t>("start");                   // the volume when the program starts
  QTest::addColumn<std::optional<uint32_t>>("outside");  // set by someone else while muted
  const uint32_t half = 0x80004000;                      // right channel half, left a quarter
  QTest::newRow("tool button twice") << "BtnSound"
                                     << "BtnSound" << half << std::optional<uint32_t>();
  QTest::newRow("main menu twice") << "N15"
                                   << "N15" << half << std::optional<uint32_t>();
  QTest::newRow("tray menu twice") << "N23"
                                   << "N23" << half << std::optional<uint32_t>();
  QTest::newRow("menu mutes, button unmutes") << "N23"
                                              << "BtnSound" << half << std::optional<uint32_t>();
  QTest::newRow("start volume 0") << "BtnSound"
                                  << "N15" << 0u << std::optional<uint32_t>();
  QTest::newRow("outside change while muted")
      << "BtnSound"
      << "N23" << half << std::optional<uint32_t>(0x12341234);
  QTest::newRow("start 0, outside change while muted")
      << "N15"
      << "N15" << 0u << std::optional<uint32_t>(0x12341234);
}

void SoundBossAboutTest::soundToggle() {
  QFETCH(QString, first);
  QFETCH(QString, second);
  QFETCH(uint32_t, start);
  QFETCH(std::optional<uint32_t>, outside);
  auto folder = StartableFolder({.games = gamebox_test::MakeGames(2)});
  MessageBoxWatcher watcher;
  AudioVolume& volume = AudioVolume::Instance();
  volume.SetValue(start);
  StartedProgram program;
  QCOMPARE(program->BtnSound->text(), kSoundOn);
  const auto choose = [&program](const QString& name) {
    if (auto* button = program->findChild<QToolButton*>(name)) {
      button->click();
    } else {
      program->findChild<QAction*>(name)->trigger();
    }
  };

  choose(first);
  QCOMPARE(volume.Value(), 0u);
  QCOMPARE(program->BtnSound->text(), kSoundOff);
  // The menu entries run the same handler and keep their own caption.
  QCOMPARE(program->N15->text(), kMenuSound);
  QCOMPARE(program->N23->text(), kMenuSound);

  if (outside) volume.SetValue(*outside);
  choose(second);
  // The volume of the start comes back, whatever was set meanwhile; a start of 0 stays 0.
  QCOMPARE(volume.Value(), start);
  QCOMPARE(program->BtnSound->text(), kSoundOn);
  QCOMPARE(program->N15->text(), kMenuSound);
  QCOMPARE(program->N23->text(), kMenuSound);
  QVERIFY2(watcher.Count() == 0, qPrintable(watcher.AllText()));
}

// The toggle reaches the running game: muted it goes silent, and a game launched while muted
// starts silent; unmuted it plays at the volume of the start.
void SoundBossAboutTest::mutingSilencesTheGame() {
  const QString tone =
      gamebox_test::WriteTestMovie(home_.filePath(QStringLiteral("tone.swf")),
                                   {.frames = 24, .square = QStringLiteral("ffffff"), .tone = 440});
  QFile file(tone);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  std::vector<gamebox::GameRecord> games = gamebox_test::MakeGames(2);
  for (gamebox::GameRecord& game : games) game.swf = jet::Bytes(bytes.begin(), bytes.end());
  auto folder = StartableFolder({.games = games});
  MessageBoxWatcher watcher;
  AudioVolume::Instance().SetValue(0x80008000);
  StartedProgram program;
  const double start_level = AudioVolume::Instance().Level();
  program->GameMenuEntries().at(0)->trigger();
  QVERIFY(FrmPreviewFlash != nullptr);
  gamebox::TShockwaveFlash* flash = FrmPreviewFlash->FFlash;
  QSignalSpy shown(flash, &gamebox::TShockwaveFlash::MovieShown);
  QVERIFY(shown.wait(30000));
  const auto movie_volume = [flash] { return gamebox_test::MovieVolume(flash->Page()); };
  QTRY_VERIFY_WITH_TIMEOUT(qAbs(movie_volume() - start_level) < 1e-6, 10000);
  QTRY_VERIFY_WITH_TIMEOUT(flash->Page()->recentlyAudible(), 15000);

  program->BtnSound->click();
  QTRY_COMPARE_WITH_TIMEOUT(movie_volume(), 0.0, 10000);
  QTRY_VERIFY_WITH_TIMEOUT(!flash->Page()->recentlyAudible(), 15000);
  // Another game launched while muted.
  shown.clear();
  program->GameMenuEntries().at(1)->trigger();
  QVERIFY(shown.wait(30000));
  QCOMPARE(movie_volume(), 0.0);
  QTest::qWait(1500);
  QVERIFY(!flash->Page()->recentlyAudible());

  program->N23->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(qAbs(movie_volume() - start_level) < 1e-6, 10000);
  QTRY_VERIFY_WITH_TIMEOUT(flash->Page()->recentlyAudible(), 15000);
  QVERIFY2(watcher.Count() == 0, qPrintable(watcher.AllText()));
}

// --- Boss command, minimize and restore --------------------------------------------------------

// Without a notification area nothing could bring a hidden program back: the boss command then
// minimizes into the task bar, and the program comes back as it was.
void SoundBossAboutTest::bossCommandWithoutNotificationArea() {
  auto folder = StartableFolder({.games = gamebox_test::MakeGames(3)});
  MessageBoxWatcher watcher;
  StartedProgram program;
  QVERIFY(Activate(program.get()));
  program->ListViewSkin->setFocus();
  const QRect geometry = program->geometry();

  for (const QString& entry : {"BBtnbase", "N13", "N21"}) {
    if (auto* button = program->findChild<QToolButton*>(entry)) {
      button->click();
    } else {
      program->findChild<QAction*>(entry)->trigger();
    }
    // Posted: nothing has happened yet when the command returns.
    QVERIFY2(!program->isMinimized(), qPrintable(entry));
    QTRY_VERIFY2(program->isMinimized(), qPrintable(entry));
    QVERIFY2(program->isVisible(), qPrintable(entry));  // its task-bar entry stays
    QCOMPARE(gamebox_test::Page(*program.get()), QStringLiteral("pic"));

    program->N29->trigger();  // "显示游戏窗口"
    QVERIFY(!program->isMinimized());
    QVERIFY(program->isVisible());
    QVERIFY(SamePlace(program->geometry(), geometry));
    QTRY_COMPARE(QApplication::activeWindow(), program.get());
    QCOMPARE(QApplication::focusWidget(), program->ListViewSkin);
  }
  // The tray icon stays all along, and the boss command leaves the sound alone.
  QVERIFY(program->RzTrayIcon1->Visible());
  QCOMPARE(AudioVolume::Instance().Value(), 0xFFFFFFFFu);
  QVERIFY2(watcher.Count() == 0, qPrintable(watcher.AllText()));
}

void SoundBossAboutTest::titleBarMinimizeWithoutNotificationArea() {
  auto folder = StartableFolder({.games = gamebox_test::MakeGames(1)});
  MessageBoxWatcher watcher;
  StartedProgram program;
  program->setWindowState(Qt::WindowMinimized);  // as the window system reports the button
  QTest::qWait(50);
  QVERIFY(program->isMinimized());
  QVERIFY(program->isVisible());
  QVERIFY(!program->RzTrayIcon1->ApplicationHidden());
  // Restored from the task bar, nothing is left to do; the tray entry also restores.
  program->N29->trigger();
  QVERIFY(!program->isMinimized());
  QVERIFY2(watcher.Count() == 0, qPrintable(watcher.AllText()));
}

// What the tray icon does when the program is minimized with a notification area: every window
// leaves the screen, a full-screen one included, and comes back as it was, focus included.
// (Whether they also leave the task bar only a window manager shows: tested under Xvfb.)
void SoundBossAboutTest::hideAndRestoreEveryWindow() {
  auto folder = StartableFolder({.games = gamebox_test::MakeGames(2)});
  MessageBoxWatcher watcher;
  StartedProgram program;
  const QRect main_geometry = program->geometry();
  // Another window of the program, full screen, with the focus in it.
  QWidget other;
  auto* edit = new QLineEdit(&other);
  other.showFullScreen();
  QVERIFY(QTest::qWaitForWindowExposed(&other));
  QVERIFY(Activate(&other));
  edit->setFocus();
  QCOMPARE(QApplication::focusWidget(), edit);
  gamebox::TrayIcon& tray = *program->RzTrayIcon1;

  tray.HideApplication();
  QVERIFY(tray.ApplicationHidden());
  QVERIFY(program->isMinimized());
  QVERIFY(other.isMinimized());
  QVERIFY(tray.Visible());
  // Chosen again while hidden: the back-to-list step runs, the program stays hidden.
  program->N21->trigger();
  QTest::qWait(50);
  QVERIFY(tray.ApplicationHidden());
  QVERIFY(program->isMinimized() && other.isMinimized());

  program->N29->trigger();
  QVERIFY(!tray.ApplicationHidden());
  QVERIFY(program->isVisible() && !program->isMinimized());
  QVERIFY(SamePlace(program->geometry(), main_geometry));
  QVERIFY(other.isVisible() && !other.isMinimized());
  QVERIFY(other.isFullScreen());
  QTRY_COMPARE(QApplication::activeWindow(), &other);
  QTRY_COMPARE(QApplication::focusWidget(), edit);

  // Shown already: "显示游戏窗口" brings the program forward and changes nothing else.
  program->N29->trigger();
  QVERIFY(!program->isMinimized() && !other.isMinimized() && other.isFullScreen());
  QVERIFY(SamePlace(program->geometry(), main_geometry));
  QVERIFY2(watcher.Count() == 0, qPrintable(watcher.AllText()));
}

// A dialog waiting for its user goes with the program and comes back still waiting.
void SoundBossAboutTest::hidingKeepsAModalDialogAlive() {
  auto folder = StartableFolder({.games = gamebox_test::MakeGames(1)});
  MessageBoxWatcher watcher;
  StartedProgram program;
  QPointer<TFrmAbout> about;
  bool hidden_while_waiting = false;
  bool back_while_waiting = false;
  WhileOpen([&] { program->N9->trigger(); },
            [&] {
              about = NewestAbout();
              if (!about) return;
              program->RzTrayIcon1->HideApplication();
              hidden_while_waiting = program->isMinimized() && about->isMinimized();
              QTest::qWait(50);
              program->RzTrayIcon1->Restore();
              back_while_waiting =
                  about && about->isVisible() && !about->isMinimized() && !program->isMinimized();
              if (about) about->Button1->click();
            });
  QVERIFY(hidden_while_waiting);
  QVERIFY(back_while_waiting);
  QVERIFY(about.isNull());
  QVERIFY2(watcher.Count() == 0, qPrintable(watcher.AllText()));
}

// Hidden in the tray and back, a running game goes on: it is not loaded and started again.
void SoundBossAboutTest::gameGoesOnThroughTheTray() {
  auto folder = StartableFolder({.games = gamebox_test::MakeGames(2)});
  MessageBoxWatcher watcher;
  StartedProgram program;
  program->GameMenuEntries().at(0)->trigger();
  QVERIFY(FrmPreviewFlash != nullptr);
  gamebox::TShockwaveFlash* flash = FrmPreviewFlash->FFlash;
  QSignalSpy shown(flash, &gamebox::TShockwaveFlash::MovieShown);
  QVERIFY(shown.wait(30000));
  const QString movie = flash->Movie();

  shown.clear();
  program->RzTrayIcon1->HideApplication();
  QTest::qWait(200);
  program->N29->trigger();
  QVERIFY(!program->isMinimized());
  QVERIFY(FrmPreviewFlash->isVisible());
  QCOMPARE(FrmPreviewFlash->DockedInto(), program->PnlFlash);
  QCOMPARE(gamebox_test::Page(*program.get()), QStringLiteral("flash"));
  QVERIFY(!shown.wait(3000));
  QCOMPARE(flash->Movie(), movie);
  QVERIFY2(watcher.Count() == 0, qPrintable(watcher.AllText()));
}

// "老板来了" while a game is in full screen: the game stops, the player window closes, the list
// comes back and the program leaves the screen (minimized here, with no notification area).
// Brought back, it shows the list; the game has to be launched again.
void SoundBossAboutTest::bossCommandDuringFullScreen() {
  auto folder = StartableFolder({.games = gamebox_test::MakeGames(2)});
  MessageBoxWatcher watcher;
  StartedProgram program;
  program->GameMenuEntries().at(1)->trigger();
  QVERIFY(FrmPreviewFlash != nullptr);
  QSignalSpy shown(FrmPreviewFlash->FFlash, &gamebox::TShockwaveFlash::MovieShown);
  QVERIFY(shown.wait(30000));
  program->BBtnFull->click();
  QVERIFY(FrmPreviewFlash->isWindow());
  QVERIFY(FrmPreviewFlash->isVisible());

  program->BBtnbase->click();
  QVERIFY(!FrmPreviewFlash->isVisible());
  QCOMPARE(FrmPreviewFlash->FFlash->Movie(), gamebox::PlaceholderMovie);
  QCOMPARE(gamebox_test::Page(*program.get()), QStringLiteral("pic"));
  QTRY_VERIFY(program->isMinimized());

  program->N29->trigger();
  QVERIFY(!program->isMinimized());
  QVERIFY(!FrmPreviewFlash->isVisible());
  QCOMPARE(gamebox_test::Page(*program.get()), QStringLiteral("pic"));
  QCOMPARE(AudioVolume::Instance().Value(), 0xFFFFFFFFu);
  QVERIFY2(watcher.Count() == 0, qPrintable(watcher.AllText()));
}

// --- Web addresses -----------------------------------------------------------------------------

void SoundBossAboutTest::webAddresses_data() {
  QTest::addColumn<QString>("entry");  // a menu entry, or "About:<label>"
  QTest::addColumn<QUrl>("opened");
  const QUrl site(gamebox::SiteUrl);
  QTest::newRow("N18 游戏网站") << "N18" << site;
  QTest::newRow("N28 访问网站") << "N28" << site;
  QTest::newRow("N5 意见反馈") << "N5" << QUrl(gamebox::SiteUrl + QStringLiteral("/ask/"));
  QTest::newRow("About site link") << "About:RzURLLabel1" << site;
  QTest::newRow("About mail link")
      << "About:RzURLLabel2" << QUrl(QStringLiteral("mailto:") + gamebox::ContactMail);
}

void SoundBossAboutTest::webAddresses() {
  QFETCH(QString, entry);
  QFETCH(QUrl, opened);
  // Every address derives from the two constants: a site root without a trailing slash.
  QVERIFY(gamebox::SiteUrl.startsWith(QStringLiteral("http://")));
  QVERIFY(!gamebox::SiteUrl.endsWith(QLatin1Char('/')));
  QVERIFY(QUrl(gamebox::SiteUrl, QUrl::StrictMode).isValid());
  QVERIFY(gamebox::ContactMail.contains(QLatin1Char('@')));

  auto folder = StartableFolder({.games = gamebox_test::MakeGames(1)});
  MessageBoxWatcher watcher;
  StartedProgram program;
  UrlRecorder recorder({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")});
  if (!entry.startsWith(QStringLiteral("About:"))) {
    program->findChild<QAction*>(entry)->trigger();
  } else {
    const QString name = entry.mid(6);
    bool visited_before = true;
    bool visited_after = false;
    QColor colour_before;
    QColor colour_after;
    WhileOpen([&] { program->N9->trigger(); },
              [&] {
                TFrmAbout* about = NewestAbout();
                if (about == nullptr) return;
                auto* label = about->findChild<gamebox::LinkLabel*>(name);
                visited_before = label->Visited();
                colour_before = label->palette().color(label->foregroundRole());
                QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
                visited_after = label->Visited();
                colour_after = label->palette().color(label->foregroundRole());
                about->Button1->click();
              });
    // Blue until the desktop has opened the link, then purple.
    QVERIFY(!visited_before);
    QCOMPARE(colour_before, QColor(Qt::blue));
    QVERIFY(visited_after);
    QCOMPARE(colour_after, QColor(128, 0, 128));
  }
  QCOMPARE(recorder.opened, QList<QUrl>{opened});
  QVERIFY2(watcher.Count() == 0, qPrintable(watcher.AllText()));
}

// Offscreen no program handles mail links: opening one reports nothing and the label keeps its
// colour. The menu commands are just as quiet about a site nothing can open.
void SoundBossAboutTest::linkThatCannotOpenStaysSilent() {
  auto folder = StartableFolder({.games = gamebox_test::MakeGames(1)});
  MessageBoxWatcher watcher;
  StartedProgram program;
  program->N18->trigger();
  program->N5->trigger();
  bool visited = true;
  QColor colour;
  WhileOpen([&] { program->N9->trigger(); },
            [&] {
              TFrmAbout* about = NewestAbout();
              if (about == nullptr) return;
              QTest::mouseClick(about->RzURLLabel2, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
              visited = about->RzURLLabel2->Visited();
              colour = about->RzURLLabel2->palette().color(about->RzURLLabel2->foregroundRole());
              about->Button1->click();
            });
  QVERIFY(!visited);
  QCOMPARE(colour, QColor(Qt::blue));
  QTest::qWait(50);
  QVERIFY2(watcher.Count() == 0, qPrintable(watcher.AllText()));
}

void SoundBossAboutTest::bannerAddressFromCatalogueTitle_data() {
  QTest::addColumn<std::optional<std::string>>("title");  // nullopt: table config has no row
  QTest::addColumn<QString>("address");
  const QString page = gamebox::SiteUrl + QStringLiteral("/ad.html?");
  QTest::newRow("no title") << std::optional<std::string>() << page;
  QTest::newRow("empty title") << std::optional<std::string>("") << page;
  QTest::newRow("spaces and Chinese")
      << std::optional<std::string>("  游戏 盒 子 ")  // trimmed at the ends only
      << page + QStringLiteral("%E6%B8%B8%E6%88%8F%20%E7%9B%92%20%E5%AD%90");
  QTest::newRow("Latin with spaces")
      << std::optional<std::string>("Mini Games 2") << page + QStringLiteral("Mini%20Games%202");
}

// Start-up navigates the banner once to the site's ad page with the catalogue title as the whole
// query: no parameter name, nothing added or lost (encoded as an address must be).
void SoundBossAboutTest::bannerAddressFromCatalogueTitle() {
  QFETCH(std::optional<std::string>, title);
  QFETCH(QString, address);
  CatalogDescription catalog{.games = gamebox_test::MakeGames(1)};
  catalog.titles.clear();
  if (title) catalog.titles.push_back(*title);
  auto folder = StartableFolder(catalog);
  MessageBoxWatcher watcher;
  StartedProgram program;
  QTRY_VERIFY_WITH_TIMEOUT(!program->EmbeddedWB1->page()->requestedUrl().isEmpty(), 10000);
  const QUrl requested = program->EmbeddedWB1->page()->requestedUrl();
  QCOMPARE(requested.toString(QUrl::FullyEncoded), address);
  QCOMPARE(requested.query(QUrl::FullyDecoded), program->FGameTitle);
  QCOMPARE(program->EmbeddedWB1->size(), QSize(468, 60));
  QVERIFY2(watcher.Count() == 0, qPrintable(watcher.AllText()));
}

// --- About -------------------------------------------------------------------------------------

void SoundBossAboutTest::aboutDialog() {
  auto folder = StartableFolder({.games = gamebox_test::MakeGames(1)});
  MessageBoxWatcher watcher;
  StartedProgram program;
  struct Seen {
    QString caption;
    QSize size;
    bool fixed = false;
    bool modal = false;
    Qt::WindowFlags flags;
    bool owned_by_main_window = false;
    QFont font;
    QMap<QString, QString> texts;
    QMap<QString, QRect> places;
    QString site_url;
    QString mail_url;
    QSize picture;
    bool button_has_focus = false;
    QPoint centre_offset;
  } seen;
  QPointer<TFrmAbout> about;
  WhileOpen([&] { program->N9->trigger(); },
            [&] {
              about = NewestAbout();
              if (!about) return;
              seen.caption = about->windowTitle();
              seen.size = about->size();
              seen.fixed = about->minimumSize() == about->maximumSize();
              seen.modal = about->isModal();
              seen.flags = about->windowFlags();
              seen.owned_by_main_window = about->parentWidget() == program.get();
              seen.font = about->font();
              for (const char* name : {"Label2", "Label3", "RzURLLabel1", "RzURLLabel2"}) {
                auto* label = about->findChild<QLabel*>(QLatin1String(name));
                seen.texts[QLatin1String(name)] = label->text();
                seen.places[QLatin1String(name)] = label->geometry();
              }
              for (const char* name : {"Image1", "Bevel1", "Button1"}) {
                seen.places[QLatin1String(name)] =
                    about->findChild<QWidget*>(QLatin1String(name))->geometry();
              }
              seen.texts[QStringLiteral("Button1")] = about->Button1->text();
              seen.site_url = about->RzURLLabel1->Url();
              seen.mail_url = about->RzURLLabel2->Url();
              seen.picture = about->Image1->pixmap().size();
              // First in the tab order: the dialog opens with the focus on it.
              seen.button_has_focus = about->focusWidget() == about->Button1;
              const QRect screen = about->screen()->availableGeometry();
              seen.centre_offset = about->frameGeometry().center() - screen.center();
              about->Button1->click();
            });
  QVERIFY(about.isNull());  // destroyed once closed
  QCOMPARE(seen.caption, QStringLiteral("关于"));
  QCOMPARE(seen.size, QSize(266, 120));
  QVERIFY(seen.fixed);
  QVERIFY(seen.modal);
  QVERIFY(!(seen.flags & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(seen.flags & Qt::WindowMaximizeButtonHint));
  QVERIFY(seen.owned_by_main_window);
  QCOMPARE(seen.font.family(), QStringLiteral("宋体"));
  QCOMPARE(seen.font.pixelSize(), 12);
  QCOMPARE(seen.texts.value("Label2"), QStringLiteral("网址："));
  QCOMPARE(seen.texts.value("Label3"), QStringLiteral("邮件："));
  QCOMPARE(seen.texts.value("RzURLLabel1"), gamebox::SiteUrl);
  QCOMPARE(seen.texts.value("RzURLLabel2"), gamebox::ContactMail);
  QCOMPARE(seen.texts.value("Button1"), QStringLiteral("确定"));
  QCOMPARE(seen.site_url, gamebox::SiteUrl);
  QCOMPARE(seen.mail_url, QStringLiteral("mailto:") + gamebox::ContactMail);
  QCOMPARE(seen.places.value("Image1"), QRect(8, 8, 32, 32));
  QCOMPARE(seen.picture, QSize(32, 32));
  QCOMPARE(seen.places.value("Label2").topLeft(), QPoint(48, 33));
  QCOMPARE(seen.places.value("RzURLLabel1").topLeft(), QPoint(88, 32));
  // The links end inside the dialog, at its margin, whatever face stands for "宋体" here.
  for (const char* link : {"RzURLLabel1", "RzURLLabel2"}) {
    QVERIFY2(seen.places.value(link).right() < 266 - 8, link);
  }
  QCOMPARE(seen.places.value("Label3").topLeft(), QPoint(48, 56));
  QCOMPARE(seen.places.value("RzURLLabel2").topLeft(), QPoint(88, 56));
  QCOMPARE(seen.places.value("Bevel1"), QRect(8, 80, 249, 9));
  QCOMPARE(seen.places.value("Button1"), QRect(96, 90, 75, 25));
  QVERIFY(seen.button_has_focus);
  QVERIFY2(
      seen.centre_offset.manhattanLength() <= 2,
      qPrintable(QStringLiteral("%1,%2").arg(seen.centre_offset.x()).arg(seen.centre_offset.y())));
  QVERIFY2(watcher.Count() == 0, qPrintable(watcher.AllText()));
}

void SoundBossAboutTest::twoAboutDialogs_data() {
  QTest::addColumn<bool>("close_newer_first");
  QTest::newRow("newer closed first") << true;
  QTest::newRow("older closed first") << false;
}

// "关于" from the tray menu while an About dialog is up opens a second one over it; each closes
// on its own, the other staying as it is, and both are gone in the end.
void SoundBossAboutTest::twoAboutDialogs() {
  QFETCH(bool, close_newer_first);
  auto folder = StartableFolder({.games = gamebox_test::MakeGames(1)});
  MessageBoxWatcher watcher;
  StartedProgram program;
  QPointer<TFrmAbout> older;
  QPointer<TFrmAbout> newer;
  int shown_together = 0;
  bool other_intact_after_first_close = false;
  bool newer_gone_when_closed = false;
  WhileOpen([&] { program->N9->trigger(); },
            [&] {
              older = NewestAbout();
              if (!older) return;
              WhileOpen([&] { program->N25->trigger(); },
                        [&] {
                          newer = NewestAbout();
                          if (!newer) return;
                          shown_together = static_cast<int>(ShownAbouts().size());
                          if (close_newer_first) {
                            newer->Button1->click();
                          } else {
                            older->close();  // the title bar's close button
                            other_intact_after_first_close = !older->isVisible() &&
                                                             newer->isVisible() &&
                                                             ShownAbouts() == QList{newer.data()};
                            newer->Button1->click();
                          }
                        });
              newer_gone_when_closed = newer.isNull();
              if (close_newer_first) {
                other_intact_after_first_close =
                    older && older->isVisible() && ShownAbouts() == QList{older.data()};
              }
              if (older) older->Button1->click();
            });
  QCOMPARE(shown_together, 2);
  QVERIFY(other_intact_after_first_close);
  QVERIFY(newer_gone_when_closed);
  QVERIFY(older.isNull());
  QVERIFY(ShownAbouts().isEmpty());
  QVERIFY2(watcher.Count() == 0, qPrintable(watcher.AllText()));
}

// The player's menu opens the same dialog over the player's own window.
void SoundBossAboutTest::aboutOverAnotherWindow() {
  QWidget player;
  auto* inside = new QWidget(&player);
  player.show();
  QPointer<TFrmAbout> about;
  QWidget* parent = nullptr;
  QSize size;
  WhileOpen([inside] { gamebox::ShowAbout(inside); },
            [&] {
              about = NewestAbout();
              if (!about) return;
              parent = about->parentWidget();
              size = about->size();
              about->Button1->click();
            });
  QCOMPARE(parent, &player);
  QCOMPARE(size, QSize(266, 120));
  QVERIFY(about.isNull());
}

QTEST_MAIN(SoundBossAboutTest)
#include "sound_boss_about_test.moc"
