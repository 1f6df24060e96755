// Thumbnails: libjpeg at full scale, cut or padded to the list's image size, teal made
// transparent by the image list. Qt's own JPEG reader (libjpeg with default settings) decodes
// the whole picture as the reference.
#include <QTest>
#include <cstdio>
#include <cstdlib>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "app_test_support.h"
#include "platform/image_list.h"
#include "platform/jpeg_thumbnail.h"

using gamebox_test::JpegOptions;

Q_DECLARE_METATYPE(JpegOptions)

namespace {

const QColor kTeal(0, 128, 128);

QImage FullDecode(const jet::Bytes& jpeg) {
  QImage image;
  if (!image.loadFromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPEG")) return {};
  return image.convertToFormat(QImage::Format_RGB32);
}

// Whether two colours differ by at most tolerance in each channel.
bool Near(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The picture at the top left, unchanged (within tolerance in each channel), and white everywhere
// it does not reach.
void CheckCutOrPadded(const QImage& thumbnail, const QImage& full, QSize size, int tolerance = 0) {
  QCOMPARE(thumbnail.size(), size);
  if (!size.isEmpty()) QCOMPARE(thumbnail.format(), QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      const QRgb expected =
          x < full.width() && y < full.height() ? full.pixel(x, y) : qRgb(255, 255, 255);
      if (!Near(thumbnail.pixel(x, y), expected, tolerance)) {
        QFAIL(qPrintable(QString("pixel (%1,%2) is %3, expected %4")
                             .arg(x)
                             .arg(y)
                             .arg(thumbnail.pixel(x, y), 8, 16)
                             .arg(expected, 8, 16)));
      }
    }
  }
}

JpegOptions Options(int h, int v, bool progressive = false,
                    JpegOptions::Colour colour = JpegOptions::Colour::kRgb) {
  JpegOptions options;
  options.h_samp = h;
  options.v_samp = v;
  options.progressive = progressive;
  options.colour = colour;
  return options;
}

QByteArray Bytes(const jet::Bytes& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
}

// Decode and Check fail alike, with libjpeg's number in the message.
void ExpectJpegError(gamebox::ThumbnailDecoder& decoder, const jet::Bytes& bytes, int code) {
  QString messages[2];
  for (int way = 0; way < 2; ++way) {
    try {
      if (way == 0) {
        decoder.Decode(bytes, QSize(130, 91));
      } else {
        decoder.Check(bytes, QSize(130, 91));
      }
      QFAIL(way == 0 ? "Decode threw no JpegError" : "Check threw no JpegError");
    } catch (const gamebox::JpegError& error) {
      messages[way] = QString::fromUtf8(error.what());
      QVERIFY2(messages[way].startsWith(QString("JPEG error #%1").arg(error.code())), error.what());
      if (code >= 0) QCOMPARE(error.code(), code);
    }
  }
  QCOMPARE(messages[1], messages[0]);
}

}  // namespace

class ThumbnailTest : public QObject {
  Q_OBJECT

 private slots:
  void CutOrPaddedToTheImageSize_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<JpegOptions>("options");
    const QSize list(130, 91);
    QTest::newRow("exactly the image size") << list << list << Options(2, 2);
    QTest::newRow("twice as large: top-left quarter") << QSize(260, 182) << list << Options(2, 2);
    QTest::newRow("smaller: white right and below") << QSize(61, 40) << list << Options(2, 2);
    QTest::newRow("wider and shorter") << QSize(333, 50) << list << Options(2, 2);
    QTest::newRow("narrower and taller") << QSize(50, 333) << list << Options(2, 2);
    QTest::newRow("4:2:2 wider") << QSize(401, 120) << list << Options(2, 1);
    QTest::newRow("4:4:4 wider") << QSize(401, 120) << list << Options(1, 1);
    QTest::newRow("4:1:1 wider") << QSize(401, 120) << list << Options(4, 1);
    QTest::newRow("progressive, larger") << QSize(317, 211) << list << Options(2, 2, true);
    QTest::newRow("grayscale, larger")
        << QSize(317, 211) << list << Options(1, 1, false, JpegOptions::Colour::kGrayscale);
    QTest::newRow("grayscale, smaller")
        << QSize(40, 30) << list << Options(1, 1, false, JpegOptions::Colour::kGrayscale);
    QTest::newRow("CMYK, larger") << QSize(317, 211) << list
                                  << Options(1, 1, false, JpegOptions::Colour::kCmyk);
    JpegOptions rgb;
    rgb.store_rgb = true;
    QTest::newRow("stored as RGB, larger") << QSize(317, 211) << list << rgb;
    QTest::newRow("one pixel") << QSize(1, 1) << list << Options(2, 2);
    QTest::newRow("empty size") << QSize(64, 64) << QSize(0, 0) << Options(2, 2);
  }
  void CutOrPaddedToTheImageSize() {
    QFETCH(QSize, picture);
    QFETCH(QSize, size);
    QFETCH(JpegOptions, options);
    const jet::Bytes jpeg = gamebox_test::EncodeJpeg(gamebox_test::PatternImage(picture), options);
    const QImage full = FullDecode(jpeg);
    QCOMPARE(full.size(), picture);
    gamebox::ThumbnailDecoder decoder;
    // Qt's own decoder rounds its CMYK conversion from 6.8 on and truncated before, as ours does:
    // one step apart at most.
    const int tolerance = options.colour == JpegOptions::Colour::kCmyk ? 1 : 0;
    CheckCutOrPadded(decoder.Decode(jpeg, size), full, size, tolerance);
  }

  // Columns and rows past the cut are never decoded; what is kept must not differ from a full
  // decode at any cut, also where the cut falls inside a block or a chroma pair.
  void CroppedDecodeEqualsFullDecode_data() {
    QTest::addColumn<JpegOptions>("options");
    QTest::newRow("4:2:0") << Options(2, 2);
    QTest::newRow("4:2:2") << Options(2, 1);
    QTest::newRow("4:4:4") << Options(1, 1);
    QTest::newRow("4:2:0 progressive") << Options(2, 2, true);
  }
  void CroppedDecodeEqualsFullDecode() {
    QFETCH(JpegOptions, options);
    const jet::Bytes jpeg =
        gamebox_test::EncodeJpeg(gamebox_test::PatternImage(QSize(203, 77)), options);
    const QImage full = FullDecode(jpeg);
    gamebox::ThumbnailDecoder decoder;
    for (int width = 1; width <= 203; width += 3) {
      for (int height : {1, 9, 16, 17, 76}) {
        const QSize size(width, height);
        CheckCutOrPadded(decoder.Decode(jpeg, size), full, size);
        if (QTest::currentTestFailed()) {
          qWarning("at size %dx%d", width, height);
          return;
        }
      }
    }
  }

  void TealBecomesTransparent() {
    // Teal, a colour one step off teal, and red, kept exact by RGB storage at full quality.
    const QColor near(0, 128, 129);
    QImage picture(100, 60, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 64; ++x) picture.setPixelColor(x, y, x < 32 ? kTeal : near);
    }
    JpegOptions options;
    options.store_rgb = true;
    options.quality = 100;
    const jet::Bytes jpeg = gamebox_test::EncodeJpeg(picture, options);
    gamebox::ThumbnailDecoder decoder;
    const QImage thumbnail = decoder.Decode(jpeg, QSize(130, 91));

    gamebox::ImageList list(QSize(130, 91));
    QCOMPARE(list.AddMasked(Bytes(jpeg), kTeal), 0);
    const QImage stored = list.Pixmap(0).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(stored.size(), QSize(130, 91));
    int transparent = 0;
    int kept_near = 0;
    for (int y = 0; y < 91; ++y) {
      for (int x = 0; x < 130; ++x) {
        const bool teal = thumbnail.pixelColor(x, y) == kTeal;
        QCOMPARE(qAlpha(stored.pixel(x, y)), teal ? 0 : 255);
        if (teal) {
          ++transparent;
        } else {
          QCOMPARE(stored.pixel(x, y), thumbnail.pixel(x, y));  // the rest unchanged
          if (thumbnail.pixelColor(x, y) == near) ++kept_near;
        }
      }
    }
    QVERIFY2(transparent >= 28 * 60, qPrintable(QString::number(transparent)));
    QVERIFY2(kept_near >= 28 * 60, qPrintable(QString::number(kept_near)));
    QCOMPARE(stored.pixel(129, 90), qRgb(255, 255, 255));  // the white padding stays
  }

  // Pictures are decoded when asked for, to the list's size; the list forgets the decoded ones
  // it no longer needs, and a change of size empties it, decoded pictures included.
  void ImageListDecodesWhenAsked() {
    const jet::Bytes large = gamebox_test::EncodeJpeg(gamebox_test::PatternImage(QSize(300, 200)));
    const jet::Bytes small = gamebox_test::EncodeJpeg(gamebox_test::PatternImage(QSize(40, 30)));
    gamebox::ThumbnailDecoder decoder;
    gamebox::ImageList list(QSize(130, 91));
    QCOMPARE(list.AddMasked(Bytes(large), kTeal), 0);
    QCOMPARE(list.AddMasked(Bytes(small), kTeal), 1);
    QCOMPARE(list.AddMasked(QByteArray("not a picture"), kTeal), 2);
    QCOMPARE(list.AddMasked(QByteArray(), kTeal), 3);
    QCOMPARE(list.Count(), 4);
    QCOMPARE(list.Pixmap(0).toImage(), decoder.Decode(large, QSize(130, 91)));
    QCOMPARE(list.Pixmap(1).toImage(), decoder.Decode(small, QSize(130, 91)));
    QImage white(130, 91, QImage::Format_RGB32);
    white.fill(Qt::white);
    QCOMPARE(list.Pixmap(2).toImage(), white);
    QCOMPARE(list.Pixmap(3).toImage(), white);

    // Far more pictures than stay decoded: each still gives its own picture, the first ones too.
    for (int i = 0; i < 600; ++i) list.AddMasked(Bytes(i % 2 == 0 ? large : small), kTeal);
    for (int i = 0; i < list.Count(); ++i) QCOMPARE(list.Pixmap(i).size(), QSize(130, 91));
    QCOMPARE(list.Pixmap(0).toImage(), decoder.Decode(large, QSize(130, 91)));
    QCOMPARE(list.Pixmap(1).toImage(), decoder.Decode(small, QSize(130, 91)));

    list.SetSize(QSize(130, 91));
    QCOMPARE(list.Count(), 604);
    list.SetWidth(64);
    QCOMPARE(list.Count(), 0);
    QCOMPARE(list.Size(), QSize(64, 91));
    QCOMPARE(list.AddMasked(Bytes(large), kTeal), 0);
    QCOMPARE(list.Pixmap(0).toImage(), decoder.Decode(large, QSize(64, 91)));
  }

  void ErrorsCarryLibjpegsNumber() {
    gamebox::ThumbnailDecoder decoder;
    ExpectJpegError(decoder, {}, JERR_INPUT_EMPTY);
    const std::string text = "this is not a picture";
    ExpectJpegError(decoder, jet::Bytes(text.begin(), text.end()), JERR_NO_SOI);
    const jet::Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0};
    ExpectJpegError(decoder, png, JERR_NO_SOI);
    // Cut inside the header: some error, in the same form.
    const jet::Bytes jpeg = gamebox_test::MakeJpeg(QSize(64, 64), Qt::red);
    ExpectJpegError(decoder, jet::Bytes(jpeg.begin(), jpeg.begin() + 30), -1);
    // The decoder is whole again after every error.
    const QImage after = decoder.Decode(jpeg, QSize(64, 64));
    CheckCutOrPadded(after, FullDecode(jpeg), QSize(64, 64));
    decoder.Check(jpeg, QSize(64, 64));
  }

  void ATruncatedPictureDecodesAsFarAsItGoes() {
    const jet::Bytes jpeg =
        gamebox_test::EncodeJpeg(gamebox_test::PatternImage(QSize(130, 200)), Options(2, 2));
    const QImage full = FullDecode(jpeg);
    const jet::Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
    gamebox::ThumbnailDecoder decoder;
    QImage thumbnail;
    try {
      thumbnail = decoder.Decode(cut, QSize(130, 200));
      decoder.Check(cut, QSize(130, 200));
    } catch (const gamebox::JpegError& error) {
      QFAIL(error.what());
    }
    QCOMPARE(thumbnail.size(), QSize(130, 200));
    // The rows the data still held (a quarter of the picture, safely inside the half) as in the
    // whole picture.
    CheckCutOrPadded(thumbnail.copy(0, 0, 130, 48), full.copy(0, 0, 130, 48), QSize(130, 48));
  }

  // The checker tells, in the order the pictures came, what Check tells of each, whichever of
  // its two threads checked it; a reason handed over stays as it is.
  void CheckerTellsEachPictureInOrder() {
    const jet::Bytes good = gamebox_test::EncodeJpeg(gamebox_test::PatternImage(QSize(200, 120)));
    const std::vector<jet::Bytes> kinds = {
        good,
        {},
        jet::Bytes(good.begin(), good.begin() + 30),
        gamebox_test::EncodeJpeg(gamebox_test::PatternImage(QSize(50, 40)), Options(1, 1, true)),
        {'G', 'I', 'F', '8', '9', 'a'},
    };
    constexpr int kPictures = 500;
    gamebox::ThumbnailDecoder decoder;
    std::vector<std::string> expected;
    gamebox::ThumbnailChecker checker(kPictures, QSize(130, 91));
    for (int i = 0; i < kPictures; ++i) {
      if (i % 7 == 3) {
        checker.AddFailed("reason " + std::to_string(i));
        expected.push_back("reason " + std::to_string(i));
        continue;
      }
      const jet::Bytes& jpeg = kinds[static_cast<std::size_t>(i * 3 % 5)];
      try {
        decoder.Check(jpeg, QSize(130, 91));
        expected.emplace_back();
      } catch (const gamebox::JpegError& error) {
        expected.emplace_back(error.what());
      }
      checker.Add(Bytes(jpeg));
    }
    const std::vector<std::string> told = checker.Finish();
    QCOMPARE(told.size(), expected.size());
    for (std::size_t i = 0; i < told.size(); ++i) {
      QVERIFY2(told[i] == expected[i], qPrintable(QString("picture %1: \"%2\", expected \"%3\"")
                                                      .arg(i)
                                                      .arg(told[i].c_str(), expected[i].c_str())));
    }
    QVERIFY(std::count(told.begin(), told.end(), std::string()) > 0);
  }

  // Fewer pictures than there is room for, none, or a checker left without Finish (start-up
  // ended by an error): it ends without waiting for pictures that never come.
  void CheckerEndsWhateverCame() {
    const QByteArray jpeg = Bytes(gamebox_test::MakeJpeg(QSize(130, 91), Qt::red));
    {
      gamebox::ThumbnailChecker checker(10, QSize(130, 91));
      checker.Add(jpeg);
      checker.AddFailed("no picture");
      QCOMPARE(checker.Finish(), (std::vector<std::string>{"", "no picture"}));
    }
    {
      gamebox::ThumbnailChecker checker(3, QSize(130, 91));
      QCOMPARE(checker.Finish(), std::vector<std::string>{});
    }
    {
      gamebox::ThumbnailChecker checker(100, QSize(130, 91));
      for (int i = 0; i < 50; ++i) checker.Add(jpeg);
    }
    gamebox::ThumbnailChecker full(1, QSize(130, 91));
    full.Add(jpeg);
    QVERIFY_THROWS_EXCEPTION(std::logic_error, full.Add(jpeg));
  }

  void OneDecoderServesManyPictures() {
    gamebox::ThumbnailDecoder decoder;
    const jet::Bytes first = gamebox_test::EncodeJpeg(gamebox_test::PatternImage(QSize(300, 200)));
    const jet::Bytes second =
        gamebox_test::EncodeJpeg(gamebox_test::PatternImage(QSize(90, 70)), Options(1, 1, true));
    const QImage a = decoder.Decode(first, QSize(130, 91));
    const QImage b = decoder.Decode(second, QSize(130, 91));
    CheckCutOrPadded(b, FullDecode(second), QSize(130, 91));
    QCOMPARE(decoder.Decode(first, QSize(130, 91)), a);
  }
};

QTEST_MAIN(ThumbnailTest)
#include "thumbnail_test.moc"
