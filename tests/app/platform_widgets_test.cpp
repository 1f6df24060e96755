// The small platform pieces the windows stand on: the skin, the in-program Esc key, the banner's
// web view, the link label and the tray icon.
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <memory>

#include "common/program_info.h"
#include "flash_test_support.h"
#include "platform/banner_view.h"
#include "platform/escape_key.h"
#include "platform/link_label.h"
#include "platform/skin.h"
#include "platform/tray_icon.h"

namespace gamebox {
namespace {

using gamebox_test::EvaluateScript;

// A line edit that remembers which keys reached it.
class KeyRecorder : public QLineEdit {
 public:
  // Keys in the order their presses arrived; the Esc tests read it to tell whether the filter let
  // a key through to the field.
  QList<int> pressed;

 protected:
  // Records the key before handing it on, so the field still edits as a normal QLineEdit would.
  void keyPressEvent(QKeyEvent* event) override {
    pressed << event->key();
    QLineEdit::keyPressEvent(event);
  }
};

// Returns an empty path when the file cannot be opened for writing. The QFile closes when it goes
// out of scope, so the bytes are on disk before the caller uses the path. The path is only good
// while dir lives.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return QString();
  file.write(bytes);
  return path;
}

}  // namespace

// Receives what the desktop would have been asked to open.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  // Each URL the desktop was asked to open, in order; LinkOpensOnClick compares this with the
  // row's expected address.
  QList<QUrl> opened;

 public slots:
  // Looked up by its name, "Open", through QDesktopServices::setUrlHandler, so renaming it
  // silently stops recording.
  void Open(const QUrl& url) { opened << url; }
};

class PlatformWidgetsTest : public QObject {
  Q_OBJECT

 public:
  // The web engine shares its GL contexts with the widgets; this must be said before the
  // application object exists.
  static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

 private slots:
  // Runs after every test function, so a skin applied by one test never styles the widgets of the
  // next.
  void cleanup() { qApp->setStyleSheet(QString()); }

  // --- SkinData

  void SkinFromFile() {
    QTemporaryDir dir;
    // The non-ASCII comment and font name check that the sheet is read as UTF-8 and passed on byte
    // for byte, since the comparison below uses QString::fromUtf8.
    const QByteArray sheet = "/* 皮肤 */ QLabel#Probe { color: #123456; font-family: \"宋体\"; }";
    SkinData skin;
    skin.SetSkinFile(WriteFile(dir, QStringLiteral("skin.skn"), sheet));
    skin.SetActive(true);
    QVERIFY(skin.Active());
    QCOMPARE(qApp->styleSheet(), QString::fromUtf8(sheet));
    QLabel probe;
    probe.setObjectName(QStringLiteral("Probe"));
    // Polishing applies the application sheet now, so the palette already holds #123456, which is
    // (0x12, 0x34, 0x56).
    probe.ensurePolished();
    QCOMPARE(probe.palette().color(QPalette::WindowText), QColor(0x12, 0x34, 0x56));
    // Switching the skin off must clear the application sheet, not only mark the skin inactive.
    skin.SetActive(false);
    QVERIFY(qApp->styleSheet().isEmpty());
  }

  void SkinMissingOrUnreadable_data() {
    // Each row is an unusable skin path; the skin still reports itself active, but no sheet is
    // applied.
    QTest::addColumn<QString>("name");  // inside a fresh folder; "." is the folder itself
    QTest::newRow("missing") << QStringLiteral("skin.skn");
    QTest::newRow("a folder") << QStringLiteral(".");
    QTest::newRow("no name") << QString();
  }
  void SkinMissingOrUnreadable() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    SkinData skin;
    // An empty name must become an empty path, because dir.filePath("") would give the folder's
    // own path instead.
    skin.SetSkinFile(name.isEmpty() ? QString() : dir.filePath(name));
    skin.SetActive(true);
    QVERIFY(skin.Active());
    QVERIFY(qApp->styleSheet().isEmpty());
  }

  // --- EscapeKeyFilter

  void EscapeTakenEverywhere_data() {
    QTest::addColumn<int>("key");
    // How many times the filter's callback must run for this key: once for Esc, never for the
    // others.
    QTest::addColumn<int>("handled");
    QTest::addColumn<bool>("widget_sees_it");
    QTest::newRow("Esc") << int(Qt::Key_Escape) << 1 << false;
    QTest::newRow("other key") << int(Qt::Key_A) << 0 << true;
    QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << true;
  }
  void EscapeTakenEverywhere() {
    QFETCH(int, key);
    QFETCH(int, handled);
    QFETCH(bool, widget_sees_it);
    QWidget window;
    // The layout hands the field to the window, which deletes it.
    auto* field = new KeyRecorder;
    (new QVBoxLayout(&window))->addWidget(field);
    // A shortcut on Esc would take the key before the widget: the filter must still get it.
    QShortcut shortcut(QKeySequence(Qt::Key_Escape), &window);
    // Must stay at zero: the filter takes Esc before shortcut matching, so the window's Esc
    // shortcut never fires.
    QSignalSpy shortcut_fired(&shortcut, &QShortcut::activated);
    int runs = 0;
    // The filter is given no widget, yet it must see keys sent to the field inside this window.
    EscapeKeyFilter filter([&runs] { ++runs; });
    window.show();
    // The key is only delivered to the focused field once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    // keyClick sends a press and a release; the recorder logs only the press.
    QTest::keyClick(field, Qt::Key(key));
    QCOMPARE(runs, handled);
    QCOMPARE(field->pressed.contains(key), widget_sees_it);
    QCOMPARE(shortcut_fired.count(), 0);
  }

  void EscapeFilterGoneWithItsOwner() {
    QWidget window;
    auto* field = new KeyRecorder;
    (new QVBoxLayout(&window))->addWidget(field);
    int runs = 0;
    auto filter = std::make_unique<EscapeKeyFilter>([&runs] { ++runs; });
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    // Destroying the filter before the key is sent checks that it stops listening; afterwards Esc
    // must go straight to the field, and the callback, which captures runs by reference, must not
    // run.
    filter.reset();
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(runs, 0);
    QCOMPARE(field->pressed, QList<int>{Qt::Key_Escape});
  }

  // An open menu keeps its Esc: the key closes the menu and nothing else happens.
  void EscapeClosesAnOpenMenuFirst() {
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    int runs = 0;
    EscapeKeyFilter filter([&runs] { ++runs; });
    QMenu menu(&window);
    menu.addAction(QStringLiteral("显示游戏窗口"));
    // popup() returns at once, unlike exec(), so the test can go on and send the key to the open
    // menu.
    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QTest::keyClick(&menu, Qt::Key_Escape);
    // QTRY is used because the menu may close only after the event loop has run.
    QTRY_VERIFY(!menu.isVisible());
    QCOMPARE(runs, 0);
  }

  // The game lives in a web page: Esc must not reach the page, other keys must.
  void EscapeNeverReachesThePage() {
    QTemporaryDir dir;
    // The page logs the key value of each keydown, so the test can read what reached the page.
    const QString page_file =
        WriteFile(dir, QStringLiteral("keys.html"),
                  "<html><body><script>window.keys = [];"
                  "document.addEventListener('keydown', e => window.keys.push(e.key));</script>"
                  "</body></html>");
    int runs = 0;
    EscapeKeyFilter filter([&runs] { ++runs; });
    BannerView view;
    view.resize(300, 200);
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.Navigate(QUrl::fromLocalFile(page_file));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The 30 s limit leaves room for the web engine to start on a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
    QVERIFY(loaded.first().first().toBool());
    // The render widget is made asynchronously and becomes the view's focus proxy only then, so it
    // is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(view.focusProxy() != nullptr, 10000);
    QWidget* render = view.focusProxy();
    render->setFocus();
    QTest::keyClick(render, Qt::Key_Escape);
    QTest::keyClick(render, Qt::Key_A);
    // Only "a" may appear: Esc was taken by the filter, which ran exactly once.
    QTRY_COMPARE_WITH_TIMEOUT(EvaluateScript(view.page(), QStringLiteral("window.keys.join(',')")),
                              QVariant(QStringLiteral("a")), 10000);
    QCOMPARE(runs, 1);
  }

  // --- BannerView

  void BannerIsBare() {
    BannerView view;
    QCOMPARE(view.contextMenuPolicy(), Qt::NoContextMenu);
    // 15000 ms is the time a banner page gets to load by default.
    QCOMPARE(view.Timeout(), 15000);
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.Navigate(QUrl(QStringLiteral("about:blank")));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
    // The settings are read after a load has finished, so they must still hold once a page is
    // shown.
    QWebEngineSettings* settings = view.page()->settings();
    QVERIFY(!settings->testAttribute(QWebEngineSettings::ErrorPageEnabled));
    QVERIFY(!settings->testAttribute(QWebEngineSettings::ShowScrollBars));
    QVERIFY(!settings->testAttribute(QWebEngineSettings::FocusOnNavigationEnabled));
  }

  // A page that loads in time stays, even after the time-out would have passed.
  void BannerLoadsALocalPage() {
    QTemporaryDir dir;
    const QUrl url = QUrl::fromLocalFile(
        WriteFile(dir, QStringLiteral("ad.html"), "<html><body><p id=ad>广告</p></body></html>"));
    BannerView view;
    // Long enough for a local page on a busy machine with the sanitizers, short for the test.
    view.SetTimeout(4000);
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.Navigate(url);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
    QVERIFY(loaded.first().first().toBool());
    // Waits 500 ms beyond the 4000 ms time-out to show that the timer does not blank a page that
    // has already loaded.
    QTest::qWait(view.Timeout() + 500);
    QCOMPARE(view.url(), url);
    QCOMPARE(
        EvaluateScript(view.page(), QStringLiteral("document.getElementById('ad').textContent")),
        QVariant(QStringLiteral("广告")));
  }

  // A server that takes the connection and never answers: the banner gives up and stays blank.
  void BannerGivesUpOnASilentServer() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // Sockets taken from the server and never written to, so the request hangs until the banner
    // gives up.
    QList<QTcpSocket*> held;  // kept open, never answered
    connect(&server, &QTcpServer::newConnection, this, [&] {
      while (QTcpSocket* socket = server.nextPendingConnection()) held << socket;
    });
    BannerView view;
    view.SetTimeout(1500);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/ad.html?游戏盒子").arg(server.serverPort()));
    view.Navigate(url);
    // Waiting for the connection first shows that the later blanking comes from the time-out, not
    // from a refused connection.
    QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 20000);
    // After the 1500 ms time-out the view must have gone to about:blank, with an empty body.
    QTRY_COMPARE_WITH_TIMEOUT(view.url(), QUrl(QStringLiteral("about:blank")), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(
        EvaluateScript(view.page(), QStringLiteral("document.body.innerHTML")), QVariant(QString()),
        10000);
  }

  // --- LinkLabel

  void LinkOpensOnClick_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("release_inside");
    // Row "no address: the text": with an empty URL the label opens its own text instead.
    QTest::addColumn<QString>("opened");  // empty: nothing opened
    QTest::newRow("left click") << SiteUrl << Qt::LeftButton << true << SiteUrl;
    QTest::newRow("no address: the text")
        << QString() << Qt::LeftButton << true << QStringLiteral("http://text.example");
    QTest::newRow("right click") << SiteUrl << Qt::RightButton << true << QString();
    QTest::newRow("dragged off") << SiteUrl << Qt::LeftButton << false << QString();
  }
  void LinkOpensOnClick() {
    QFETCH(QString, url);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, release_inside);
    QFETCH(QString, opened);
    UrlRecorder recorder;
    // Routes http to the recorder, so no real browser opens.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "Open");
    LinkLabel label;
    label.setText(QStringLiteral("http://text.example"));
    label.SetUrl(url);
    label.resize(200, 20);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
    // The label is 200 pixels wide: a release at (12, 10) counts as a click, one at (250, 10) has
    // been dragged off, and neither a right click nor a drag may open anything.
    QTest::mousePress(&label, button, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(&label, button, Qt::NoModifier,
                        release_inside ? QPoint(12, 10) : QPoint(250, 10));
    // Unset before the comparison, so a failed check does not leave the handler pointing at the
    // recorder after it is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(recorder.opened, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
  }

  // --- TrayIcon

  void TrayIconHintAndEvents() {
    // Declared before the tray so it is destroyed after it, and the icon never holds a dangling
    // menu.
    QMenu menu;
    TrayIcon tray;
    tray.SetHint(QStringLiteral("游戏盒子样品"));
    tray.SetPopupMenu(&menu);
    QCOMPARE(tray.Hint(), QStringLiteral("游戏盒子样品"));
    // The QSystemTrayIcon is a child of TrayIcon and is found through findChild.
    auto* icon = tray.findChild<QSystemTrayIcon*>();
    QVERIFY(icon);
    QCOMPARE(icon->toolTip(), QStringLiteral("游戏盒子样品"));
    QCOMPARE(icon->contextMenu(), &menu);
    QVERIFY(!icon->icon().isNull());
    QSignalSpy double_clicked(&tray, &TrayIcon::DoubleClicked);
    // Emits the icon's signal directly instead of clicking the tray; only DoubleClick may become
    // DoubleClicked.
    emit icon->activated(QSystemTrayIcon::Trigger);
    emit icon->activated(QSystemTrayIcon::Context);
    QCOMPARE(double_clicked.count(), 0);
    emit icon->activated(QSystemTrayIcon::DoubleClick);
    QCOMPARE(double_clicked.count(), 1);
  }
};

}  // namespace gamebox

// QTEST_MAIN calls initMain before it creates the application object, which the GL sharing
// attribute requires.
QTEST_MAIN(gamebox::PlatformWidgetsTest)
#include "platform_widgets_test.moc"
