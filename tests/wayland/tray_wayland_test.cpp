// The boss command and the tray as a Wayland client (under weston, run by run_on_weston.sh, on a
// session bus of its own). A Wayland session's tray is a StatusNotifierItem shown by a host; this
// test plays the host's part through a StatusNotifierWatcher of its own, over D-Bus as Plasma's
// task bar and GNOME's AppIndicator extension do: it reads the icon's menu and clicks its entries
// through com.canonical.dbusmenu and activates the icon. With a host the boss command takes every
// window off the screen and out of the task bar, and the icon brings them back as they were, the
// game playing on. Without one the program only minimizes, so that the task bar keeps it.
//
// Which of the two a run has is fixed for the whole process (Qt decides once whether the tray is
// a D-Bus one), so CTest runs this program twice: GAMEBOX_TRAY_HOST=1 with the tests that need a
// host, =0 with the one that needs none.
#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMenu>
#include <QMutex>
#include <QThread>
#include <QWebEnginePage>
#include <QWindow>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "app_test_support.h"
#include "flash_test_support.h"
#include "platform/shockwave_flash.h"
#include "platform/tray_icon.h"
#include "program_test_support.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_main.h"
#include "xvfb_test_support.h"

using gamebox::FrmPreviewFlash;
using gamebox::TFrmMain;
using gamebox_test::EvaluateScript;
using gamebox_test::MessageBoxWatcher;
using gamebox_test::ProgramFolder;
using gamebox_test::StartedProgram;

namespace {

constexpr int kTimeoutMs = 30000;
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// The watcher of the StatusNotifierItem protocol, with a host registered. It answers on a
// connection and a thread of its own: the program asks it with blocking calls from the main
// thread.
class Watcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
  Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)

 public:
  bool IsStatusNotifierHostRegistered() const { return true; }
  int ProtocolVersion() const { return 0; }
  QStringList RegisteredStatusNotifierItems() const {
    QMutexLocker lock(&mutex_);
    return items_;
  }

 public slots:
  void RegisterStatusNotifierItem(const QString& service) {
    // A bus name, or an object path on the caller's connection.
    const QString item = service.startsWith(u'/') ? message().service() + service : service;
    QMutexLocker lock(&mutex_);
    items_ << item;
  }
  void RegisterStatusNotifierHost(const QString&) {}

 private:
  mutable QMutex mutex_;
  QStringList items_;
};

// One entry of a dbusmenu layout: (ia{sv}av), the children being layouts in variants.
struct MenuEntry {
  int id = 0;
  QString label;
};

void ReadLayout(const QDBusArgument& argument, QList<MenuEntry>& entries) {
  MenuEntry entry;
  QVariantMap properties;
  argument.beginStructure();
  argument >> entry.id >> properties;
  entry.label = properties.value(QStringLiteral("label")).toString();
  entries << entry;
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusVariant child;
    argument >> child;
    ReadLayout(child.variant().value<QDBusArgument>(), entries);
  }
  argument.endArray();
  argument.endStructure();
}

// What a host sees of the program's icon: its bus name and path, as the watcher was told.
struct Item {
  QString service;
  QString path = QStringLiteral("/StatusNotifierItem");
};

std::unique_ptr<ProgramFolder> Folder() {
  return gamebox_test::StartableFolder(
      {.games = {gamebox_test::MakeGame(1, "红色", QSize(130, 91), QColor(220, 30, 30))}});
}

bool HostRun() { return qEnvironmentVariable("GAMEBOX_TRAY_HOST") == QLatin1String("1"); }

}  // namespace

class TrayWaylandTest : public gamebox_test::WebEngineTest {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(gamebox_test::OnWayland(), "run under a Wayland compositor, through run_on_weston.sh");
    QVERIFY(home_.isValid());
    gamebox_test::UseBuiltPlayer();
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus (dbus-run-session)");
    if (!HostRun()) return;
    // Before the program first asks for a tray: Qt settles the kind of tray once.
    watcher_ = new Watcher;
    watcher_bus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("watcher")));
    QVERIFY(watcher_bus_->registerObject(QStringLiteral("/StatusNotifierWatcher"), watcher_,
                                         QDBusConnection::ExportAllContents));
    watcher_thread_.start();
    watcher_->moveToThread(&watcher_thread_);
    QVERIFY(watcher_bus_->registerService(kWatcherService));
    QTRY_VERIFY_WITH_TIMEOUT(gamebox::TrayIcon::Available(), kTimeoutMs);
  }

  void cleanupTestCase() {
    if (watcher_bus_) {
      watcher_bus_->unregisterService(kWatcherService);
      QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
      watcher_bus_.reset();
    }
    watcher_thread_.quit();
    watcher_thread_.wait();
    delete watcher_;  // its thread has ended
  }

  // "老板来了" while a game plays: every window of the program leaves the screen and the task bar
  // (hidden: a Wayland task bar lists every shown window), and stays so. The icon's activation
  // brings them back, the game where it was and still playing its first start.
  void bossCommandHidesIntoTheTrayAndActivationBringsItBack() {
    if (!HostRun()) QSKIP("this run has no tray host (GAMEBOX_TRAY_HOST=1 runs it)");
    const auto folder = Folder();
    MessageBoxWatcher boxes;
    StartedProgram program;
    QVERIFY(QTest::qWaitForWindowExposed(program.get()));
    const Item item = Registered();
    QVERIFY(!item.service.isEmpty());

    QVERIFY(gamebox_test::ClickGameInList(*program.get(), 0, kTimeoutMs));
    QWebEnginePage* page = FrmPreviewFlash->FFlash->Page();
    QVERIFY(gamebox_test::WaitForScript(page, QStringLiteral("pageBridge.last === 'shown 1'")));
    QWidget other;  // another window of the program
    other.setWindowTitle(QStringLiteral("other"));
    other.resize(300, 120);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));

    program->BBtnbase->click();
    QTRY_VERIFY_WITH_TIMEOUT(program->isHidden() && other.isHidden(), 5000);
    QVERIFY(program->windowHandle() == nullptr || !program->windowHandle()->isVisible());
    QTest::qWait(1000);  // and it stays so once the compositor has done its part
    QVERIFY(program->isHidden() && other.isHidden());
    QVERIFY(program->RzTrayIcon1->ApplicationHidden());
    // The boss command went back to the list first.
    QCOMPARE(gamebox_test::Page(*program.get()), QStringLiteral("pic"));

    QVERIFY(Call(item, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"),
                 {0, 0}));
    QTRY_VERIFY_WITH_TIMEOUT(program->isVisible() && other.isVisible(), 5000);
    QVERIFY(QTest::qWaitForWindowExposed(program.get()));
    QVERIFY(!program->isMinimized() && !program->RzTrayIcon1->ApplicationHidden());
    QCOMPARE(boxes.Count(), 0);

    // Once back, an activation changes nothing and the boss command works again.
    QVERIFY(Call(item, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"),
                 {0, 0}));
    QTest::qWait(300);
    QVERIFY(program->isVisible());
    program->BBtnbase->click();
    QTRY_VERIFY_WITH_TIMEOUT(program->isHidden(), 5000);
    QVERIFY(ClickMenuEntry(item, QStringLiteral("显示游戏窗口")));
    QTRY_VERIFY_WITH_TIMEOUT(program->isVisible(), 5000);
  }

  // Hidden with the game full screen: the tray menu's entry brings it back full screen, the game
  // playing on (its page was not loaded again), and Esc then docks it.
  void trayMenuBringsBackTheFullScreenGame() {
    if (!HostRun()) QSKIP("this run has no tray host (GAMEBOX_TRAY_HOST=1 runs it)");
    const auto folder = Folder();
    MessageBoxWatcher boxes;
    StartedProgram program;
    QVERIFY(QTest::qWaitForWindowExposed(program.get()));
    const Item item = Registered();
    QVERIFY(gamebox_test::ClickGameInList(*program.get(), 0, kTimeoutMs));
    program->BBtnFull->click();
    gamebox::TFrmPreviewFlash* player = FrmPreviewFlash;
    QTRY_VERIFY_WITH_TIMEOUT(player->isWindow() && player->isFullScreen(), kTimeoutMs);
    QWebEnginePage* page = player->FFlash->Page();
    // Full screen starts the game afresh: the page reports its second movie.
    QVERIFY(gamebox_test::WaitForScript(page, QStringLiteral("pageBridge.last === 'shown 2'")));

    const QString movies_loaded = QStringLiteral("gamebox.serial");
    QCOMPARE(EvaluateScript(page, movies_loaded).toInt(), 2);

    program->RzTrayIcon1->HideApplication();
    QTRY_VERIFY_WITH_TIMEOUT(program->isHidden() && player->isHidden(), 5000);
    QVERIFY(ClickMenuEntry(item, QStringLiteral("显示游戏窗口")));
    QTRY_VERIFY_WITH_TIMEOUT(player->isVisible() && player->isFullScreen(), 5000);
    QVERIFY(QTest::qWaitForWindowExposed(player));
    QTest::qWait(1000);
    // No movie was loaded again: the game plays on.
    QCOMPARE(EvaluateScript(page, movies_loaded).toInt(), 2);
    QCOMPARE(EvaluateScript(page, QStringLiteral("pageBridge.last")),
             QVariant(QStringLiteral("shown 2")));

    QVERIFY(gamebox_test::PressKey(QStringLiteral("Escape")));
    QTRY_COMPARE_WITH_TIMEOUT(player->DockedInto(), program->PnlFlash, kTimeoutMs);
    QCOMPARE(boxes.Count(), 0);
  }

  // No tray: the boss command asks the compositor to minimize the main window and hides nothing,
  // so that the task bar (or the compositor's window list) keeps the program. A Wayland client
  // never learns whether it is minimized (here the next change of focus says it is not): the
  // request is what can be seen, and the next boss command asks again.
  void withoutTrayTheBossCommandOnlyMinimizes() {
    if (HostRun()) QSKIP("this run has a tray host (GAMEBOX_TRAY_HOST=0 runs it)");
    QVERIFY(!gamebox::TrayIcon::Available());
    const auto folder = Folder();
    MessageBoxWatcher boxes;
    StartedProgram program;
    QVERIFY(QTest::qWaitForWindowExposed(program.get()));
    QSignalSpy states(program->windowHandle(), &QWindow::windowStateChanged);
    const auto asked_to_minimize = [&states] {
      return std::any_of(states.cbegin(), states.cend(), [](const QList<QVariant>& signal) {
        return signal.at(0).value<Qt::WindowState>() == Qt::WindowMinimized;
      });
    };
    for (int round = 0; round < 2; ++round) {
      states.clear();
      program->BBtnbase->click();
      QTRY_VERIFY_WITH_TIMEOUT(asked_to_minimize(), 5000);
      QTest::qWait(500);
      QVERIFY(program->isVisible() && program->windowHandle()->isVisible());
      QVERIFY(!program->RzTrayIcon1->ApplicationHidden());
      // As the task bar brings it back, where the compositor has not said so already.
      if (program->isMinimized()) {
        program->setWindowState(program->windowState() & ~Qt::WindowMinimized);
      }
      QTRY_VERIFY_WITH_TIMEOUT(!program->isMinimized(), 5000);
    }
    QCOMPARE(boxes.Count(), 0);
  }

 private:
  // The program's icon, once it has told the watcher of itself.
  Item Registered() {
    Item item;
    if (!QTest::qWaitFor([this] { return !watcher_->RegisteredStatusNotifierItems().isEmpty(); },
                         kTimeoutMs)) {
      return item;
    }
    const QStringList items = watcher_->RegisteredStatusNotifierItems();
    if (!items.isEmpty()) item.service = items.last();
    return item;
  }

  // A call to the program's icon as the host makes it, from the host's own connection.
  QDBusMessage CallWithReply(const Item& item, const QString& interface, const QString& path,
                             const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(item.service, path, interface, method);
    call.setArguments(arguments);
    // Asynchronous: the program answers on its main thread, which is this one.
    QDBusPendingCall pending = watcher_bus_->asyncCall(call);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, kTimeoutMs)) return {};
    return pending.reply();
  }
  bool Call(const Item& item, const QString& interface, const QString& method,
            const QVariantList& arguments) {
    return CallWithReply(item, interface, item.path, method, arguments).type() ==
           QDBusMessage::ReplyMessage;
  }

  // Reads the icon's menu (the path in its Menu property) and clicks the entry labelled label.
  bool ClickMenuEntry(const Item& item, const QString& label) {
    const QDBusMessage menu_path = CallWithReply(
        item, QStringLiteral("org.freedesktop.DBus.Properties"), item.path, QStringLiteral("Get"),
        {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
    if (menu_path.type() != QDBusMessage::ReplyMessage) return false;
    const QString path = menu_path.arguments()
                             .value(0)
                             .value<QDBusVariant>()
                             .variant()
                             .value<QDBusObjectPath>()
                             .path();
    const QString dbusmenu = QStringLiteral("com.canonical.dbusmenu");
    CallWithReply(item, dbusmenu, path, QStringLiteral("AboutToShow"), {0});
    const QDBusMessage layout =
        CallWithReply(item, dbusmenu, path, QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() < 2) return false;
    QList<MenuEntry> entries;
    ReadLayout(layout.arguments().at(1).value<QDBusArgument>(), entries);
    for (const MenuEntry& entry : entries) {
      if (QString(entry.label).remove(u'_') != label) continue;
      return CallWithReply(
                 item, dbusmenu, path, QStringLiteral("Event"),
                 {entry.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u})
                 .type() == QDBusMessage::ReplyMessage;
    }
    qWarning() << "no entry" << label << "in the tray menu";
    return false;
  }

  QThread watcher_thread_;
  Watcher* watcher_ = nullptr;
  std::unique_ptr<QDBusConnection> watcher_bus_;
};

QTEST_MAIN(TrayWaylandTest)
#include "tray_wayland_test.moc"
