/*
 * Helpers for the player tests: they point gamebox::TShockwaveFlash at a player folder, build and
 * repack test movies, and drive the player's web page by running scripts in it. Every helper that
 * takes a page ends in EvaluateScript, which runs the event loop until the script's callback
 * answers or the time runs out. WaitForScript, WaitForStageColour and ShowMovie poll on top of
 * these calls. StagePixels reads colours off a copy of Ruffle's canvas, and StageColour and
 * WaitForStageColour build on it. WebEngineTest's environment must be set before the first web
 * view exists.
 */
#include "flash_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QWebEnginePage>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "swf/generic_fonts.h"
#include "swf/reader.h"
#include "test_support.h"

namespace gamebox_test {

void UseBuiltPlayer() {
  gamebox::TShockwaveFlash::OverridePlayerDir(QStringLiteral(GAMEBOX_PLAYER_DIR));
}

// Copies every file under the built folder into folder, keeping its subfolders, then writes
// ruffle_pin.js. A failed mkpath, copy, open or flush returns false before the override, so the
// player keeps its old folder. QFile::copy does not overwrite, so folder must not already hold
// these files.
bool UsePlayerPinnedTo(const QString& folder, const QString& version) {
  const QDir built(QStringLiteral(GAMEBOX_PLAYER_DIR));
  QDirIterator files(built.path(), QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString source = files.next();
    const QString target = folder + u'/' + built.relativeFilePath(source);
    if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target)) return false;
  }
  QFile pin(folder + QStringLiteral("/ruffle_pin.js"));
  if (!pin.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // A one-element JSON array with its brackets cut off is version as an escaped JS string literal:
  // "1.2" becomes ["1.2"], then "1.2", and the line reads const pinnedRuffle = "1.2";.
  pin.write(
      QStringLiteral("const pinnedRuffle = %1;\n")
          .arg(QString::fromUtf8(
              QJsonDocument(QJsonArray{version}).toJson(QJsonDocument::Compact).chopped(1).mid(1)))
          .toUtf8());
  // Flushing here reports a failed write, which the close at destruction would not.
  if (!pin.flush()) return false;
  gamebox::TShockwaveFlash::OverridePlayerDir(folder);
  return true;
}

void WebEngineTest::initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

WebEngineTest::WebEngineTest() {
  // Made after the application, before the first web view: in time for the engine's profile.
  qputenv("XDG_DATA_HOME", home_.filePath(QStringLiteral("data")).toUtf8());
  qputenv("XDG_CACHE_HOME", home_.filePath(QStringLiteral("cache")).toUtf8());
}

// Called for each right press; it returns take as it stands then, so a test can change it between
// presses.
bool RecordingFlash::RightButtonDown(const QPoint& global_pos) {
  presses << global_pos;
  return take;
}

// Path, background and frame count always go to make_test_movie.py; each other field is added only
// when set (non-empty, positive or true). A default TestMovie gives python3 script path
// --background 0000ff --frames 1. Path is returned as given, for use inline.
QString WriteTestMovie(const QString& path, const TestMovie& movie) {
  const std::string script =
      (testing_support::SourceDir() / "tests" / "app" / "make_test_movie.py").string();
  std::vector<std::string> argv{"python3",
                                script,
                                path.toStdString(),
                                "--background",
                                movie.background.toStdString(),
                                "--frames",
                                std::to_string(movie.frames)};
  if (!movie.square.isEmpty()) argv.insert(argv.end(), {"--square", movie.square.toStdString()});
  // std::to_string of a double prints six decimals, so a tone of 440 goes out as 440.000000.
  if (movie.tone > 0) argv.insert(argv.end(), {"--tone", std::to_string(movie.tone)});
  if (movie.probe) argv.push_back("--probe");
  if (!movie.load.isEmpty()) argv.insert(argv.end(), {"--load", movie.load.toStdString()});
  if (movie.save) argv.push_back("--save");
  if (!movie.text_rows.isEmpty()) {
    // All font names travel as one argument: {"A", "B"} becomes "A,B".
    argv.insert(argv.end(), {"--text-rows", movie.text_rows.join(u',').toStdString()});
  }
  if (!movie.link.isEmpty()) argv.insert(argv.end(), {"--link", movie.link.toStdString()});
  if (!movie.link_at_start.isEmpty()) {
    argv.insert(argv.end(), {"--link-at-start", movie.link_at_start.toStdString()});
  }
  if (movie.full_screen_button) argv.push_back("--full-screen-button");
  if (movie.input_field) argv.push_back("--input-field");
  const testing_support::CommandResult result = testing_support::Run(argv);
  // Only the exit code is checked; the file at path is not looked at.
  if (result.exit_code != 0) {
    throw std::runtime_error("make_test_movie.py failed: " + result.err);
  }
  return path;
}

// Only the header's packing changes; the unpacked body bytes go back to swf::Pack as they came. A
// movie that cannot be unpacked, or whose body is not complete, throws rather than being repacked
// in part.
QString RepackMovie(const QString& from, const QString& to, MoviePacking packing) {
  const std::string movie = testing_support::ReadFile(from.toStdString());
  // A view of the string's bytes without a copy; movie outlives it inside this function.
  const auto* const bytes = reinterpret_cast<const uint8_t*>(movie.data());
  swf::Result<swf::Body> body = swf::Unpack(std::span(bytes, movie.size()));
  if (!body || body->end != swf::BodyEnd::kComplete) {
    throw std::runtime_error(from.toStdString() + " is no whole movie");
  }
  body->header.packing = packing == MoviePacking::kNone   ? swf::Packing::kNone
                         : packing == MoviePacking::kZlib ? swf::Packing::kZlib
                                                          : swf::Packing::kLzma;
  const std::vector<uint8_t> out = swf::Pack(body->header, body->bytes);
  // An empty result from swf::Pack counts as a failure.
  if (out.empty()) throw std::runtime_error("the movie could not be packed");
  testing_support::WriteFile(to.toStdString(), std::string(out.begin(), out.end()));
  return to;
}

// Scales the row's band from the 550-wide stage to the picture by width, then sums darkness (1 -
// grey / 255) over every pixel in it: white adds 0, black 1. In a 1100-wide picture the scale is 2
// and row 1 spans y 96 up to 172. Only bottom is clamped, so a row below the picture gives 0.
double TextRowInk(const QImage& stage, int row) {
  const double scale = stage.width() / double(kStageWidth);
  const int top = static_cast<int>((kTextTop + row * kTextRow) * scale);
  const int bottom =
      std::min(stage.height(), static_cast<int>((kTextTop + (row + 1) * kTextRow) * scale));
  double ink = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < stage.width(); ++x) ink += 1.0 - qGray(stage.pixel(x, y)) / 255.0;
  }
  return ink;
}

QVariant EvaluateScript(QWebEnginePage* page, const QString& script, int timeout_ms) {
  // Shared with the callback: it may come after a time-out, when this frame is gone.
  auto answer = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
  page->runJavaScript(script, [answer](const QVariant& value) {
    answer->first = true;
    answer->second = value;
  });
  // The wait's result is dropped: after a time-out answer->second is still the invalid QVariant it
  // started as.
  static_cast<void>(QTest::qWaitFor([&] { return answer->first; }, timeout_ms));
  return answer->second;
}

bool WaitForScript(QWebEnginePage* page, const QString& script, int timeout_ms) {
  // Each try gets only what is left of the deadline, at least 1 ms. A script that never answers
  // uses up the whole time in one try.
  const QDeadlineTimer deadline(timeout_ms);
  while (!deadline.hasExpired()) {
    if (EvaluateScript(page, script,
                       static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))
            .toBool()) {
      return true;
    }
    // A false or missing answer is retried after 50 ms.
    QTest::qWait(50);
  }
  return false;
}

// The script's last value is true, so true means it ran to its end; a failed or late run gives an
// invalid QVariant, which reads as false.
bool RecordPointerEvents(QWebEnginePage* page) {
  // Captured at the window, ahead of every listener of the page and of Ruffle.
  return EvaluateScript(page, QStringLiteral("window.gamebox_test_events = [];"
                                             "for (const type of ['mousedown', 'contextmenu'])"
                                             "  window.addEventListener(type, e => "
                                             "    window.gamebox_test_events.push(type), true);"
                                             "true"))
      .toBool();
}

QVariant RecordedPointerEvents(QWebEnginePage* page) {
  return EvaluateScript(page, QStringLiteral("window.gamebox_test_events"));
}

bool RuffleMenuHidden(QWebEnginePage* page) {
  return EvaluateScript(page,
                        QStringLiteral("gamebox.player.shadowRoot.getElementById("
                                       "'context-menu-overlay').classList.contains('hidden')"))
      .toBool();
}

// A page that does not answer reads as 0 players, since an invalid QVariant converts to 0.
int PlayerCount(QWebEnginePage* page) {
  return EvaluateScript(page, QStringLiteral("document.querySelectorAll('ruffle-player').length"))
      .toInt();
}

double MovieVolume(QWebEnginePage* page) {
  const QVariant volume = EvaluateScript(page, QStringLiteral("gamebox.volumeOfMovie()"));
  // A null or invalid answer, a time-out among them, becomes -1.
  return volume.isNull() ? -1 : volume.toDouble();
}

QList<QColor> StagePixels(QWebEnginePage* page, const QList<QPointF>& points, const QSizeF& stage) {
  QVariantList at;
  // Each point goes to the script as an [x, y] pair inside one JSON array.
  for (const QPointF& point : points) at.append(QVariant(QVariantList{point.x(), point.y()}));
  // Copied onto a canvas of the page's own, which reads back whatever Ruffle draws with. The
  // whole stage is in view in the middle of the canvas (Ruffle's show-all scaling).
  const QString script =
      QStringLiteral(R"(((points, stageWidth, stageHeight) => {
    const player = typeof gamebox !== "undefined" && gamebox.player;
    const source = player && player.shadowRoot.querySelector("canvas");
    if (!source || !source.width || !source.height) return null;
    const copy = document.createElement("canvas");
    copy.width = source.width;
    copy.height = source.height;
    const context = copy.getContext("2d");
    context.drawImage(source, 0, 0);
    const scale = Math.min(source.width / stageWidth, source.height / stageHeight);
    const left = (source.width - stageWidth * scale) / 2;
    const top = (source.height - stageHeight * scale) / 2;
    return points.map(([x, y]) => Array.from(context.getImageData(
        Math.round(left + x * scale), Math.round(top + y * scale), 1, 1).data));
  })(%1, %2, %3))")
          .arg(QString::fromUtf8(
              QJsonDocument(QJsonArray::fromVariantList(at)).toJson(QJsonDocument::Compact)))
          .arg(stage.width())
          .arg(stage.height());
  QList<QColor> colours;
  for (const QVariant& pixel : EvaluateScript(page, script).toList()) {
    const QVariantList rgb = pixel.toList();
    // Each pixel arrives as RGBA; alpha is dropped, and one entry of another size makes the whole
    // answer empty rather than partial.
    if (rgb.size() != 4) return {};
    colours.append(QColor(rgb[0].toInt(), rgb[1].toInt(), rgb[2].toInt()));
  }
  return colours;
}

// value(0) turns an empty reading into an invalid QColor.
QColor StageColour(QWebEnginePage* page) {
  // The middle of the canvas is the middle of the stage, whatever its size.
  return StagePixels(page, {QPointF(0.5, 0.5)}, QSizeF(1, 1)).value(0);
}

bool WaitForStageColour(QWebEnginePage* page, const QColor& colour, int timeout_ms) {
  return QTest::qWaitFor(
      [&] {
        const QColor seen = StageColour(page);
        // An invalid colour, while no movie is drawn, never matches, so the wait goes on.
        return seen.isValid() && Near(seen, colour, 8);
      },
      timeout_ms);
}

// The connection is made before SetMovie, so a MovieShown sent during the call is not missed. Only
// a signal for this path counts, so an earlier movie's signal does not end the wait.
bool ShowMovie(gamebox::TShockwaveFlash& flash, const QString& path, int timeout_ms) {
  bool shown = false;
  QObject watcher;  // ends the connection however this returns
  QObject::connect(&flash, &gamebox::TShockwaveFlash::MovieShown, &watcher,
                   [&](const QString& movie) { shown = shown || movie == path; });
  flash.SetMovie(path);
  return QTest::qWaitFor([&] { return shown; }, timeout_ms);
}

}  // namespace gamebox_test
