// Every game of the bundled sample collection, as the user gets it in the program folder's
// data.xyx, played for a few seconds through the real player on a virtual display: it must show
// a picture, come to life (the picture changes), take the mouse and keyboard, and report no
// error. Run by run_with_window_manager.sh.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <memory>

#include "common/catalog_password.h"
#include "flash_test_support.h"
#include "jet/connection.h"
#include "platform/shockwave_flash.h"
#include "xvfb_test_support.h"

using gamebox::TShockwaveFlash;
using gamebox_test::ClickAt;
using gamebox_test::Screenshot;
using gamebox_test::ShowMovie;
using gamebox_test::Xdotool;

namespace {

QStringList player_errors;

// The player logs the page's errors (Ruffle's among them) as warnings of its category.
void RecordPlayerErrors(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtDebugMsg && QByteArray(context.category) == "gamebox.player") {
    player_errors << text;
  }
  std::fprintf(stderr, "%s\n", qPrintable(text));
}

// The share of pixels that differ between two pictures of the same size.
double ChangedShare(const QImage& a, const QImage& b) {
  qint64 changed = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) ++changed;
    }
  }
  return static_cast<double>(changed) / (static_cast<double>(a.width()) * a.height());
}

int ColourCount(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  }
  return static_cast<int>(colours.size());
}

}  // namespace

class SampleGamesTest : public gamebox_test::WebEngineTest {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid() && movies_.isValid());
    if (const QString missing = gamebox_test::MissingDisplay(); !missing.isEmpty()) {
      QSKIP(qPrintable(missing));
    }
    gamebox_test::UseBuiltPlayer();
    qInstallMessageHandler(RecordPlayerErrors);
    QLoggingCategory::setFilterRules(QStringLiteral("gamebox.player.warning=true"));
    flash_ = std::make_unique<TShockwaveFlash>();
    flash_->resize(480, 360);
    flash_->move(20, 20);
    flash_->show();
    QVERIFY(QTest::qWaitForWindowExposed(flash_.get()));
  }

  void cleanupTestCase() {
    flash_.reset();
    qInstallMessageHandler(nullptr);
  }

  void EveryGamePlays_data() {
    QTest::addColumn<QString>("movie");
    jet::Connection connection;
    connection.SetConnectionText(
        jet::BuildConnectionText(GAMEBOX_SAMPLE_CATALOGUE, gamebox::CatalogPasswordSetting()));
    connection.Open();
    jet::Query query(connection);
    query.SetSql("select * from data order by id");
    query.Open();
    int games = 0;
    for (; !query.Eof(); query.Next(), ++games) {
      const QString title = QString::fromStdString(query.FieldAsText("title"));
      const QString path = movies_.filePath(QStringLiteral("%1.swf").arg(games + 1));
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      query.AppendBlob("swf", [&](std::span<const uint8_t> bytes) {
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
      });
      file.close();
      QTest::newRow(title.toUtf8().constData()) << path;
    }
    // The list must show two rows and the splash its whole bar.
    QVERIFY2(games >= 20, qPrintable(QString::number(games)));
  }

  void EveryGamePlays() {
    QFETCH(QString, movie);
    player_errors.clear();
    QVERIFY(ShowMovie(*flash_, movie));
    QTest::qWait(800);
    const QImage start = Screenshot(*flash_);
    QVERIFY2(ColourCount(start) >= 3, "the start screen shows hardly anything");
    QTest::qWait(1000);
    QVERIFY2(ChangedShare(start, Screenshot(*flash_)) > 0, "nothing moves on the start screen");

    // A click starts a round; then the keys most games use.
    const QPoint middle = flash_->mapToGlobal(QPoint(240, 250));
    QVERIFY(ClickAt(middle));
    const QImage playing = Screenshot(*flash_);
    QVERIFY(Xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"),
                     QStringLiteral("Right"), QStringLiteral("Up"), QStringLiteral("Left"),
                     QStringLiteral("Down"), QStringLiteral("space")}));
    QTest::qWait(1500);
    const QImage later = Screenshot(*flash_);
    QVERIFY2(ChangedShare(start, later) > 0.002, "the game did not react to the click and keys");
    QVERIFY2(ChangedShare(playing, later) > 0, "the game stands still");
    QVERIFY2(player_errors.isEmpty(), qPrintable(player_errors.join(u'\n')));
    QVERIFY(flash_->Movie() == movie);
  }

 private:
  QTemporaryDir movies_;
  std::unique_ptr<TShockwaveFlash> flash_;
};

QTEST_MAIN(SampleGamesTest)
#include "sample_games_test.moc"
