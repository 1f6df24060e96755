// The splash window: its texts from config.dat, its size and place when shown, the corners cut
// by the artwork's colour key, and closing that only hides it.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <utility>

#include "common/folders.h"
#include "common/program_info.h"
#include "ui/unit_show.h"

namespace gamebox {
namespace {

// The six see-through pixels of the top-left corner: three, two and one along the outermost
// three rows. The other corners are its mirror images.
const QPoint kCornerCut[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}};
// Their neighbours on the inside, which belong to the window.
const QPoint kCornerEdge[] = {{3, 0}, {2, 1}, {1, 2}, {0, 3}, {2, 2}};

QList<QPoint> Mirrored(QPoint p, QSize size) {
  const int right = size.width() - 1;
  const int bottom = size.height() - 1;
  return {p, {right - p.x(), p.y()}, {p.x(), bottom - p.y()}, {right - p.x(), bottom - p.y()}};
}

qint64 Area(const QRegion& region) {
  qint64 area = 0;
  for (const QRect& r : region) area += qint64(r.width()) * r.height();
  return area;
}

}  // namespace

class SplashTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(folder_.isValid());
    OverrideAppDir(folder_.path());
    QFile::remove(folder_.filePath(QStringLiteral("config.dat")));
  }
  void cleanup() { OverrideAppDir(QString()); }

  void TitleFromSettings_data() {
    QTest::addColumn<QByteArray>("config");  // null: no config.dat at all
    QTest::addColumn<QString>("title");
    QTest::newRow("title") << QByteArray("[App]\nTitle=游戏盒子精品集\nImgWidth=130\n")
                           << QStringLiteral("游戏盒子精品集");
    QTest::newRow("no file") << QByteArray() << QString();
    QTest::newRow("no key") << QByteArray("[App]\nImgWidth=130\n") << QString();
    QTest::newRow("other section") << QByteArray("[Game]\nTitle=别处\n") << QString();
  }
  void TitleFromSettings() {
    QFETCH(QByteArray, config);
    QFETCH(QString, title);
    if (!config.isNull()) {
      QFile file(folder_.filePath(QStringLiteral("config.dat")));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(config);
    }
    TFrmShow form;
    QCOMPARE(form.LblGameTitle->text(), title);
    QCOMPARE(form.LblTitle->text(), title);
    // The white title lies one pixel up and left of its dark twin, which shows as its shadow.
    QCOMPARE(form.LblTitle->geometry(), form.LblGameTitle->geometry().translated(-1, -1));
  }

  void FixedTexts() {
    TFrmShow form;
    form.ensurePolished();
    QCOMPARE(form.LblVersion->text(), QStringLiteral("V1.0"));
    QCOMPARE(form.RzURLLabel1->text(), SiteUrl);
    QCOMPARE(form.RzURLLabel1->Url(), SiteUrl);
    QCOMPARE(form.RzURLLabel1->cursor().shape(), Qt::PointingHandCursor);
    // The form's own look holds whatever skin the application wears.
    form.LblVersion->ensurePolished();
    QCOMPARE(form.LblVersion->font().pixelSize(), 16);
    QCOMPARE(form.LblVersion->palette().color(QPalette::WindowText), QColor(Qt::white));
    form.RzURLLabel1->ensurePolished();
    QVERIFY(form.RzURLLabel1->font().underline());
    QCOMPARE(form.RzURLLabel1->palette().color(QPalette::WindowText),
             QColor(192, 192, 192));  // silver
    // Boxes measured for another font grow to their text rather than cut it.
    for (QLabel* label :
         {static_cast<QLabel*>(form.LblVersion), static_cast<QLabel*>(form.RzURLLabel1)}) {
      QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
               qPrintable(label->objectName()));
    }
    QCOMPARE(form.LblVersion->pos(), QPoint(306, 21));
    QCOMPARE(form.RzURLLabel1->pos(), QPoint(192, 192));
  }

  void ShowsAtPictureSizeCentredOnTop() {
    TFrmShow form;
    QCOMPARE(form.size(), QSize(359, 216));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.size(), QSize(362, 219));
    const QRect screen = form.screen()->availableGeometry();
    QVERIFY2((form.frameGeometry().center() - screen.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("window at %1,%2").arg(form.x()).arg(form.y())));
    QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  }

  void CornersAreSeeThrough() {
    TFrmShow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRegion mask = form.mask();
    const QSize size = form.size();
    for (const QPoint& p : kCornerCut) {
      for (const QPoint& q : Mirrored(p, size)) {
        QVERIFY2(!mask.contains(q), qPrintable(QStringLiteral("%1,%2").arg(q.x()).arg(q.y())));
      }
    }
    for (const QPoint& p : kCornerEdge) {
      for (const QPoint& q : Mirrored(p, size)) {
        QVERIFY2(mask.contains(q), qPrintable(QStringLiteral("%1,%2").arg(q.x()).arg(q.y())));
      }
    }
    QCOMPARE(Area(mask), qint64(362) * 219 - 4 * 6);
  }

  // The artwork itself: 24-bit without alpha, and the key colour in the corners and nowhere else.
  void ArtworkKeyColour() {
    const QImage picture(QStringLiteral(":/images/splash.png"));
    QCOMPARE(picture.size(), QSize(362, 219));
    QVERIFY(!picture.hasAlphaChannel());
    QList<QPoint> keyed;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        if (picture.pixel(x, y) == qRgb(255, 0, 255)) keyed << QPoint(x, y);
      }
    }
    QList<QPoint> expected;
    for (const QPoint& p : kCornerCut) expected << Mirrored(p, picture.size());
    auto order = [](QPoint a, QPoint b) {
      return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x());
    };
    std::sort(keyed.begin(), keyed.end(), order);
    std::sort(expected.begin(), expected.end(), order);
    QCOMPARE(keyed, expected);
  }

  void CloseOnlyHides() {
    QGuiApplication::setQuitOnLastWindowClosed(true);
    QSignalSpy last_closed(qApp, &QGuiApplication::lastWindowClosed);
    QPointer<TFrmShow> form = new TFrmShow;
    form->ProgressBar1->setMaximum(20);
    form->ProgressBar1->setValue(3);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QVERIFY(form->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(form);
    QVERIFY(!form->isVisible());
    QCOMPARE(form->ProgressBar1->value(), 3);
    // The splash is never what ends the program, even when it was the last window shown.
    QCOMPARE(last_closed.count(), 0);
    delete form;
  }

 private:
  QTemporaryDir folder_;
};

}  // namespace gamebox

QTEST_MAIN(gamebox::SplashTest)
#include "splash_test.moc"
