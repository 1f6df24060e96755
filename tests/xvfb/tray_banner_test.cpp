// What only a real window system shows, on a virtual display with a window manager (run by
// run_with_window_manager.sh): the tray icon in a real notification area (trayer, started and
// stopped by the test), the boss command and the title-bar minimize taking every window into the
// tray, restoring by double click and by the tray menu opened at the pointer, the program without
// a notification area, the notification area restarting; and the banner's request on the wire, a
// banner without scroll bars or context menu, and a server that never answers.
#include <xcb/xcb.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app_test_support.h"
#include "common/program_info.h"
#include "flash_test_support.h"
#include "platform/banner_view.h"
#include "platform/tray_icon.h"
#include "program_test_support.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_about.h"
#include "ui/unit_main.h"
#include "xvfb_test_support.h"

using gamebox::FrmPreviewFlash;
using gamebox::TFrmAbout;
using gamebox::TFrmMain;
using gamebox_test::ClickAt;
using gamebox_test::MessageBoxWatcher;
using gamebox_test::ProgramFolder;
using gamebox_test::StartedProgram;
using gamebox_test::Xdotool;

namespace {

constexpr int kTrayTimeoutMs = 15000;

// The notification area: trayer, run by the test as its own child.
class NotificationArea {
 public:
  ~NotificationArea() { Stop(); }
  bool Start() {
    if (process_.state() != QProcess::NotRunning) return gamebox::TrayIcon::Available();
    process_.start(QStringLiteral("trayer"),
                   {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                    QStringLiteral("right"), QStringLiteral("--widthtype"),
                    QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("32"),
                    QStringLiteral("--SetDockType"), QStringLiteral("true")});
    if (!process_.waitForStarted(5000) ||
        !QTest::qWaitFor([] { return gamebox::TrayIcon::Available(); }, kTrayTimeoutMs)) {
      return false;
    }
    HeardOfTheEnd();
    return true;
  }
  bool Stop() {
    if (process_.state() != QProcess::NotRunning) {
      HeardOfTheEnd();
      process_.terminate();
      if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
      }
    }
    return QTest::qWaitFor([] { return !gamebox::TrayIcon::Available(); }, kTrayTimeoutMs);
  }

 private:
  // Having found the notification area, Qt asks the X server to tell it of the area's end, but
  // leaves that request in its output buffer. With no window of the test drawing meanwhile it
  // may not reach the server before trayer ends, and Qt would then report the area forever. A
  // round trip here sends it, as the program's own drawing does.
  static void HeardOfTheEnd() {
    gamebox::TrayIcon::Available();  // looks the area up again if it changed
    xcb_connection_t* connection =
        qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  }

  QProcess process_;
};

// What the X server says of a window.
QByteArray XWindowInfo(WId window, const QStringList& options = {}) {
  QProcess xwininfo;
  xwininfo.start(QStringLiteral("xwininfo"),
                 QStringList{QStringLiteral("-id"), QString::number(window)} + options);
  if (!xwininfo.waitForFinished(10000)) return {};
  return xwininfo.readAllStandardOutput();
}

// Whether the window system shows the window: mapped and viewable, not merely a Qt widget that
// thinks it is visible.
bool Viewable(QWidget* window) {
  return XWindowInfo(window->winId()).contains("Map State: IsViewable");
}

// Whether the task bar may list the window: it has not asked the window manager to leave it out.
bool InTaskBar(QWidget* window) {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                        QStringLiteral("_NET_WM_STATE")});
  return xprop.waitForFinished(10000) && xprop.exitCode() == 0 &&
         !xprop.readAllStandardOutput().contains("_NET_WM_STATE_SKIP_TASKBAR");
}

// The icon's own window, which an XEmbed notification area takes in.
QWidget* IconWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->inherits("QSystemTrayIconSys")) return widget;
  }
  return nullptr;
}

// The icon shows inside the notification area: its window is viewable and no longer a child of
// the root window.
bool Embedded() {
  QWidget* icon = IconWindow();
  if (icon == nullptr || !Viewable(icon)) return false;
  const QByteArray tree = XWindowInfo(icon->winId(), {QStringLiteral("-children")});
  const qsizetype parent = tree.indexOf("Parent window id:");
  return parent >= 0 && !tree.mid(parent, tree.indexOf('\n', parent) - parent).contains("root");
}

// The middle of the icon on the screen, as the X server places it (Qt does not learn where the
// notification area puts it).
QPoint IconCentre() {
  QWidget* icon = IconWindow();
  if (icon == nullptr) return {};
  const QByteArray info = XWindowInfo(icon->winId());
  const auto value = [&info](const QByteArray& name) {
    const qsizetype at = info.indexOf(name);
    if (at < 0) return -1;
    const qsizetype end = info.indexOf('\n', at);
    return info.mid(at + name.size(), end - at - name.size()).trimmed().toInt();
  };
  return QPoint(value("Absolute upper-left X:") + value("Width:") / 2,
                value("Absolute upper-left Y:") + value("Height:") / 2);
}

// The main window is on screen and its icon has taken its place in the notification area.
[[nodiscard]] bool ShownWithIcon(QWidget* window) {
  return QTest::qWaitForWindowExposed(window) && QTest::qWaitFor(Embedded, kTrayTimeoutMs);
}

std::unique_ptr<ProgramFolder> Folder() {
  return gamebox_test::StartableFolder({.games = gamebox_test::MakeGames(3)},
                                       gamebox_test::TempFolder::kShared);
}

QSystemTrayIcon* Icon(const TFrmMain& window) {
  return window.RzTrayIcon1->findChild<QSystemTrayIcon*>();
}

// Counts the close events a window gets.
class CloseRecorder : public QObject {
 public:
  explicit CloseRecorder(QWidget* window) { window->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) ++count;
    return QObject::eventFilter(watched, event);
  }
};

// Records the banner's requests to the site and sends them to a local server instead.
class SiteRedirect : public QWebEngineUrlRequestInterceptor {
 public:
  explicit SiteRedirect(quint16 port) : port_(port) {}
  QList<QUrl> requested;

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    if (url.host() != QUrl(gamebox::SiteUrl).host()) return;
    requested << url;
    QUrl local = url;
    local.setHost(QStringLiteral("127.0.0.1"));
    local.setPort(port_);
    info.redirect(local);
  }

 private:
  quint16 port_;
};

// A web server on 127.0.0.1 that records each request's first line and answers with page, or
// never answers when page is empty.
class LocalServer : public QObject {
 public:
  explicit LocalServer(QByteArray page) : page_(std::move(page)) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        held_ << socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Answer(socket); });
      }
    });
  }
  bool Listen() { return server_.listen(QHostAddress::LocalHost); }
  quint16 Port() const { return server_.serverPort(); }
  QList<QByteArray> request_lines;
  int connections() const { return static_cast<int>(held_.size()); }

 private:
  void Answer(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    if (!buffer.contains("\r\n\r\n")) return;
    request_lines << buffer.left(buffer.indexOf("\r\n"));
    buffer.clear();
    if (page_.isEmpty()) return;  // taken, never answered
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(page_.size()) + "\r\nConnection: close\r\n\r\n" + page_);
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  QByteArray page_;
  QList<QTcpSocket*> held_;
  QHash<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace

class TrayBannerTest : public gamebox_test::WebEngineTest {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();

  void bossCommandHidesEveryWindowIntoTheTray();
  void titleBarMinimizeHidesIntoTheTray();
  void bossCommandDuringFullScreen();
  void broughtBackFromTheWindowList();
  void trayMenuOpensAtThePointer();
  void trayMenuWorksWhileAboutIsOpen();
  void quitFromTheTrayWhileHidden();
  void withoutNotificationAreaTheTaskBarKeepsTheProgram();
  void notificationAreaRestarting();

  void bannerRequestsTheAdPage();
  void bannerGivesUpOnASilentServer();
  void bannerShowsNoErrorPage();

 private:
  NotificationArea tray_;
};

void TrayBannerTest::initTestCase() {
  QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
           "run under a display, through run_with_window_manager.sh");
  QVERIFY(home_.isValid());
  QVERIFY2(!gamebox::TrayIcon::Available(), "a notification area runs already");
  gamebox_test::UseBuiltPlayer();
}

void TrayBannerTest::init() {
  // Every test starts with a notification area unless it stops it itself.
  if (!gamebox::TrayIcon::Available()) QVERIFY(tray_.Start());
}

// "老板来了": back to the list, then the program leaves the screen, every window of it, and only
// the icon stays. A double click on the icon brings every window back where it was, with the
// focus where it was.
void TrayBannerTest::bossCommandHidesEveryWindowIntoTheTray() {
  const auto folder = Folder();
  MessageBoxWatcher watcher;
  StartedProgram program;
  QVERIFY(ShownWithIcon(program.get()));
  // Another window of the program, with the focus in it.
  QWidget other;
  other.setWindowTitle(QStringLiteral("other"));
  auto* edit = new QLineEdit(&other);
  other.setGeometry(60, 700, 300, 120);
  other.show();
  QVERIFY(QTest::qWaitForWindowExposed(&other));
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  edit->setFocus();
  QTest::qWait(300);  // the window manager settles the frames
  const QPoint main_place = program->pos();
  const QPoint other_place = other.pos();

  program->BBtnbase->click();
  QTRY_VERIFY_WITH_TIMEOUT(program->isMinimized() && other.isMinimized(), 5000);
  QTRY_VERIFY_WITH_TIMEOUT(!Viewable(program.get()) && !Viewable(&other), 5000);
  QTRY_VERIFY_WITH_TIMEOUT(!InTaskBar(program.get()) && !InTaskBar(&other), 5000);
  // And it stays so once the window manager has done its part.
  QTest::qWait(1000);
  QVERIFY(!Viewable(program.get()) && !Viewable(&other));
  QVERIFY(program->RzTrayIcon1->ApplicationHidden());
  QVERIFY(Icon(*program.get())->isVisible());
  QVERIFY(Embedded());
  QCOMPARE(gamebox_test::Page(*program.get()), QStringLiteral("pic"));

  QVERIFY(ClickAt(IconCentre(), 1, 2));
  QTRY_VERIFY_WITH_TIMEOUT(Viewable(program.get()) && Viewable(&other), 5000);
  QVERIFY(!program->isMinimized() && !other.isMinimized());
  QTRY_VERIFY_WITH_TIMEOUT(InTaskBar(program.get()) && InTaskBar(&other), 5000);
  QTRY_COMPARE_WITH_TIMEOUT(program->pos(), main_place, 5000);
  QTRY_COMPARE_WITH_TIMEOUT(other.pos(), other_place, 5000);
  QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &other, 5000);
  QCOMPARE(QApplication::focusWidget(), edit);
  QCOMPARE(watcher.Count(), 0);
}

// The title-bar button minimizes; the program then goes into the tray like with the boss
// command, but the list is not brought back.
void TrayBannerTest::titleBarMinimizeHidesIntoTheTray() {
  const auto folder = Folder();
  MessageBoxWatcher watcher;
  StartedProgram program;
  QVERIFY(ShownWithIcon(program.get()));
  // As if a game were shown: the page stays as it is.
  program->Notebook1->setCurrentWidget(program->Notebook1->findChild<QWidget*>("flash"));
  QVERIFY(Xdotool({QStringLiteral("windowminimize"), QString::number(program->winId())}));
  QTRY_VERIFY_WITH_TIMEOUT(program->RzTrayIcon1->ApplicationHidden(), 5000);
  QVERIFY(!Viewable(program.get()));
  QTRY_VERIFY_WITH_TIMEOUT(!InTaskBar(program.get()), 5000);
  QCOMPARE(gamebox_test::Page(*program.get()), QStringLiteral("flash"));
  program->N29->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(Viewable(program.get()), 5000);
  QVERIFY(!program->isMinimized());
  QTRY_VERIFY_WITH_TIMEOUT(InTaskBar(program.get()), 5000);
  QCOMPARE(watcher.Count(), 0);
}

// "老板来了" over a game in full screen: the player window closes with its game, and the main
// window goes into the tray. Brought back, the list shows.
void TrayBannerTest::bossCommandDuringFullScreen() {
  const auto folder = Folder();
  folder->UsePrivateTempDir();
  MessageBoxWatcher watcher;
  StartedProgram program;
  QVERIFY(ShownWithIcon(program.get()));
  program->GameMenuEntries().at(0)->trigger();
  QVERIFY(FrmPreviewFlash != nullptr);
  QSignalSpy shown(FrmPreviewFlash->FFlash, &gamebox::TShockwaveFlash::MovieShown);
  QVERIFY(shown.wait(30000));
  program->BBtnFull->click();
  QVERIFY(FrmPreviewFlash->isWindow());
  QTRY_VERIFY_WITH_TIMEOUT(Viewable(FrmPreviewFlash), 5000);

  program->BBtnbase->click();
  QTRY_VERIFY_WITH_TIMEOUT(!Viewable(program.get()) && !Viewable(FrmPreviewFlash), 5000);
  QTRY_VERIFY_WITH_TIMEOUT(!InTaskBar(program.get()), 5000);
  QCOMPARE(FrmPreviewFlash->FFlash->Movie(), gamebox::PlaceholderMovie);

  program->N29->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(Viewable(program.get()), 5000);
  QVERIFY(!FrmPreviewFlash->isVisible());
  QCOMPARE(gamebox_test::Page(*program.get()), QStringLiteral("pic"));
  QCOMPARE(watcher.Count(), 0);
}

// Hidden in the tray, the main window brought back from the window manager's own list brings
// the rest of the program and the task-bar entries back too.
void TrayBannerTest::broughtBackFromTheWindowList() {
  const auto folder = Folder();
  MessageBoxWatcher watcher;
  StartedProgram program;
  QVERIFY(ShownWithIcon(program.get()));
  QWidget other;
  other.setGeometry(60, 700, 300, 120);
  other.show();
  QVERIFY(QTest::qWaitForWindowExposed(&other));
  program->BBtnbase->click();
  QTRY_VERIFY_WITH_TIMEOUT(!InTaskBar(program.get()) && !InTaskBar(&other), 5000);
  QVERIFY(!Viewable(&other));

  QVERIFY(Xdotool({QStringLiteral("windowactivate"), QString::number(program->winId())}));
  QTRY_VERIFY_WITH_TIMEOUT(Viewable(program.get()) && Viewable(&other), 5000);
  QTRY_VERIFY_WITH_TIMEOUT(InTaskBar(program.get()) && InTaskBar(&other), 5000);
  QVERIFY(!program->RzTrayIcon1->ApplicationHidden());
  QCOMPARE(watcher.Count(), 0);
}

// The right button on the icon opens the tray menu at the pointer; a click elsewhere closes it.
// Its entries work while the program is hidden.
void TrayBannerTest::trayMenuOpensAtThePointer() {
  const auto folder = Folder();
  MessageBoxWatcher watcher;
  StartedProgram program;
  QVERIFY(ShownWithIcon(program.get()));
  QMenu* menu = program->PopupMenu1;

  const QPoint icon = IconCentre();
  QVERIFY(ClickAt(icon, 3));
  QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 5000);
  // At the pointer (the menu may be moved to stay on the screen, never away from the pointer).
  QVERIFY2(menu->geometry().adjusted(-2, -2, 2, 2).contains(icon) ||
               (menu->geometry().topLeft() - icon).manhattanLength() < 64,
           qPrintable(QStringLiteral("menu at %1,%2, pointer at %3,%4")
                          .arg(menu->x())
                          .arg(menu->y())
                          .arg(icon.x())
                          .arg(icon.y())));
  QVERIFY(ClickAt(QPoint(400, 600)));
  QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 5000);

  // Hidden by "最小化托盘" chosen in the menu, brought back by "显示游戏窗口" in the menu.
  QVERIFY(ClickAt(icon, 3));
  QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 5000);
  QVERIFY(ClickAt(menu->mapToGlobal(menu->actionGeometry(program->N21).center())));
  QTRY_VERIFY_WITH_TIMEOUT(!Viewable(program.get()), 5000);
  QVERIFY(ClickAt(icon, 3));
  QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 5000);
  QVERIFY(ClickAt(menu->mapToGlobal(menu->actionGeometry(program->N29).center())));
  QTRY_VERIFY_WITH_TIMEOUT(Viewable(program.get()), 5000);
  QCOMPARE(watcher.Count(), 0);
}

// An About dialog waits for its user but leaves the tray menu usable: "关于" there opens a
// second dialog over the first.
void TrayBannerTest::trayMenuWorksWhileAboutIsOpen() {
  const auto folder = Folder();
  MessageBoxWatcher watcher;
  StartedProgram program;
  QVERIFY(ShownWithIcon(program.get()));
  QMenu* menu = program->PopupMenu1;
  const auto abouts = [] {
    QList<TFrmAbout*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* about = qobject_cast<TFrmAbout*>(widget); about && about->isVisible()) {
        shown << about;
      }
    }
    return shown;
  };
  // Each dialog waits for its user, so they are watched from a timer: once two show, both are
  // closed. Should the second never come, the first is closed after a while.
  int most_shown = 0;
  QTimer closer;
  connect(&closer, &QTimer::timeout, [&] {
    const QList<TFrmAbout*> shown = abouts();
    most_shown = std::max(most_shown, static_cast<int>(shown.size()));
    if (shown.size() == 2) {
      for (TFrmAbout* about : shown) about->close();
    }
  });
  closer.start(50);
  QTimer give_up;
  give_up.setSingleShot(true);
  connect(&give_up, &QTimer::timeout, [&] {
    for (TFrmAbout* about : abouts()) about->close();
  });
  give_up.start(15000);
  bool menu_opened = false;
  QTimer::singleShot(0, [&] {
    // Inside the first dialog's wait: the tray menu, then its "关于".
    ClickAt(IconCentre(), 3);
    menu_opened = QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000);
    if (menu_opened) ClickAt(menu->mapToGlobal(menu->actionGeometry(program->N25).center()));
  });
  program->N9->trigger();
  QVERIFY(menu_opened);
  QCOMPARE(most_shown, 2);
  QVERIFY(abouts().isEmpty());
  QCOMPARE(watcher.Count(), 0);
}

// "退出" in the tray menu ends the program while it is hidden; the icon goes with it.
void TrayBannerTest::quitFromTheTrayWhileHidden() {
  const auto folder = Folder();
  MessageBoxWatcher watcher;
  StartedProgram program;
  QVERIFY(ShownWithIcon(program.get()));
  program->BBtnbase->click();
  QTRY_VERIFY_WITH_TIMEOUT(program->RzTrayIcon1->ApplicationHidden(), 5000);
  QMenu* menu = program->PopupMenu1;
  QVERIFY(ClickAt(IconCentre(), 3));
  QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 5000);
  CloseRecorder closes(program.get());
  QVERIFY(ClickAt(menu->mapToGlobal(menu->actionGeometry(program->N26).center())));
  // The main window closes, which ends the loop; the entry then destroys the windows.
  QTRY_COMPARE_WITH_TIMEOUT(closes.count, 1, 5000);
  QPointer<QSystemTrayIcon> icon = Icon(*program.get());
  program.Destroy();
  QVERIFY(icon.isNull());
  QCOMPARE(watcher.Count(), 0);
}

// Without a notification area the program minimizes into the task bar and stays reachable.
void TrayBannerTest::withoutNotificationAreaTheTaskBarKeepsTheProgram() {
  QVERIFY(tray_.Stop());
  const auto folder = Folder();
  MessageBoxWatcher watcher;
  StartedProgram program;
  QVERIFY(QTest::qWaitForWindowExposed(program.get()));
  program->BBtnbase->click();
  QTRY_VERIFY_WITH_TIMEOUT(program->isMinimized(), 5000);
  QTest::qWait(300);
  QVERIFY(!Viewable(program.get()));
  QVERIFY(!program->RzTrayIcon1->ApplicationHidden());
  QVERIFY(InTaskBar(program.get()));
  program->N29->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(Viewable(program.get()), 5000);
  QCOMPARE(watcher.Count(), 0);
}

// The icon comes back when the notification area restarts. Should the notification area go
// while the program is hidden in it, the program comes back minimized in the task bar.
void TrayBannerTest::notificationAreaRestarting() {
  QVERIFY(tray_.Stop());
  const auto folder = Folder();
  MessageBoxWatcher watcher;
  StartedProgram program;
  QVERIFY(QTest::qWaitForWindowExposed(program.get()));
  // Started without one: the icon takes its place once there is one.
  QVERIFY(tray_.Start());
  QTRY_VERIFY_WITH_TIMEOUT(Embedded(), kTrayTimeoutMs);

  program->BBtnbase->click();
  QTRY_VERIFY_WITH_TIMEOUT(!InTaskBar(program.get()), 5000);
  QVERIFY(tray_.Stop());
  QTRY_VERIFY_WITH_TIMEOUT(InTaskBar(program.get()), 5000);
  QVERIFY(program->isMinimized());
  QVERIFY(!Viewable(program.get()));
  QVERIFY(!program->RzTrayIcon1->ApplicationHidden());

  QVERIFY(tray_.Start());
  QTRY_VERIFY_WITH_TIMEOUT(Embedded(), kTrayTimeoutMs);
  QVERIFY(ClickAt(IconCentre(), 1, 2));
  QTRY_VERIFY_WITH_TIMEOUT(Viewable(program.get()), 5000);
  QVERIFY(!program->isMinimized());
  QCOMPARE(watcher.Count(), 0);
}

// --- Banner ------------------------------------------------------------------------------------

// Start-up asks once for the site's ad page with the catalogue title as its query; the page
// shows in the 468 x 60 banner without scroll bars, and the right button opens no menu.
void TrayBannerTest::bannerRequestsTheAdPage() {
  LocalServer server(
      "<html><body style='margin:0;background:#00ff00'>"
      "<div style='width:2000px;height:2000px'></div></body></html>");
  QVERIFY(server.Listen());
  SiteRedirect redirect(server.Port());
  const auto folder = Folder();
  MessageBoxWatcher watcher;
  QWebEngineProfile* profile = nullptr;
  StartedProgram program({.prepare = [&](TFrmMain& window) {
    profile = window.EmbeddedWB1->page()->profile();
    profile->setUrlRequestInterceptor(&redirect);
  }});
  QSignalSpy loaded(program->EmbeddedWB1, &QWebEngineView::loadFinished);
  QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
  QVERIFY(loaded.first().first().toBool());
  // "测试游戏盒", the fixture's catalogue title, is the whole query.
  const QString expected =
      gamebox::SiteUrl + QStringLiteral("/ad.html?%E6%B5%8B%E8%AF%95%E6%B8%B8%E6%88%8F%E7%9B%92");
  QCOMPARE(redirect.requested.size(), 1);
  QCOMPARE(redirect.requested.first().toString(QUrl::FullyEncoded), expected);
  // On the wire the title arrives whole, as the only query, encoded as UTF-8 (the browser may
  // ask the server for more, an icon for instance).
  QVERIFY(!server.request_lines.isEmpty());
  QCOMPARE(server.request_lines.first(),
           QByteArray("GET /ad.html?%E6%B5%8B%E8%AF%95%E6%B8%B8%E6%88%8F%E7%9B%92 HTTP/1.1"));

  // The page is far larger than the banner: no scroll bar may take its right or bottom edge.
  QTest::qWait(500);
  const QImage shown = program->EmbeddedWB1->grab().toImage();
  QCOMPARE(shown.size(), QSize(468, 60));
  for (int y = 0; y < shown.height(); ++y) {
    QCOMPARE(QColor(shown.pixel(shown.width() - 2, y)), QColor(0, 255, 0));
  }
  for (int x = 0; x < shown.width(); ++x) {
    QCOMPARE(QColor(shown.pixel(x, shown.height() - 2)), QColor(0, 255, 0));
  }
  QVERIFY(ClickAt(program->EmbeddedWB1->mapToGlobal(QPoint(200, 30)), 3));
  QTest::qWait(500);
  QCOMPARE(QApplication::activePopupWidget(), nullptr);
  // Navigated once: nothing asks for the page again.
  QCOMPARE(redirect.requested.size(), 1);
  QCOMPARE(std::count_if(server.request_lines.begin(), server.request_lines.end(),
                         [](const QByteArray& line) { return line.contains("/ad.html"); }),
           1);
  profile->setUrlRequestInterceptor(nullptr);
  QCOMPARE(watcher.Count(), 0);
}

// A server that takes the request and never answers: the banner gives up and stays blank.
void TrayBannerTest::bannerGivesUpOnASilentServer() {
  LocalServer server{QByteArray()};
  QVERIFY(server.Listen());
  SiteRedirect redirect(server.Port());
  const auto folder = Folder();
  MessageBoxWatcher watcher;
  QWebEngineProfile* profile = nullptr;
  StartedProgram program({.prepare = [&](TFrmMain& window) {
    profile = window.EmbeddedWB1->page()->profile();
    profile->setUrlRequestInterceptor(&redirect);
    window.EmbeddedWB1->SetTimeout(2000);
  }});
  QTRY_COMPARE_WITH_TIMEOUT(server.request_lines.size(), 1, 30000);
  QTRY_COMPARE_WITH_TIMEOUT(program->EmbeddedWB1->url(), QUrl(QStringLiteral("about:blank")),
                            20000);
  QCOMPARE(gamebox_test::EvaluateScript(program->EmbeddedWB1->page(),
                                        QStringLiteral("document.body.innerHTML")),
           QVariant(QString()));
  profile->setUrlRequestInterceptor(nullptr);
  QCOMPARE(watcher.Count(), 0);
}

// A site that cannot be reached: the banner shows no error page of the web view, only nothing.
void TrayBannerTest::bannerShowsNoErrorPage() {
  quint16 closed_port = 0;
  {
    QTcpServer probe;  // a port that was free a moment ago, and is closed again
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    closed_port = probe.serverPort();
  }
  SiteRedirect redirect(closed_port);
  const auto folder = Folder();
  MessageBoxWatcher watcher;
  QWebEngineProfile* profile = nullptr;
  StartedProgram program({.prepare = [&](TFrmMain& window) {
    profile = window.EmbeddedWB1->page()->profile();
    profile->setUrlRequestInterceptor(&redirect);
  }});
  QSignalSpy loaded(program->EmbeddedWB1, &QWebEngineView::loadFinished);
  QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
  QVERIFY(!loaded.first().first().toBool());
  QCOMPARE(gamebox_test::EvaluateScript(
               program->EmbeddedWB1->page(),
               QStringLiteral("document.body ? document.body.innerText.trim() : ''")),
           QVariant(QString()));
  profile->setUrlRequestInterceptor(nullptr);
  QCOMPARE(watcher.Count(), 0);
}

QTEST_MAIN(TrayBannerTest)
#include "tray_banner_test.moc"
