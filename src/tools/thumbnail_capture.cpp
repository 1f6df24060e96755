#include "tools/thumbnail_capture.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QObject>
#include <QPixmap>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/collection.h"
#include "common/folders.h"
#include "files/file_services.h"
#include "platform/shockwave_flash.h"
#include "tools/media_check.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define GAMEBOX_LEAK_CHECKER 1
#endif
#endif

namespace gamebox {
namespace {

// A movie that shows nothing in this time never will: the first one includes starting the web
// engine (about a second here, several under the sanitizers).
constexpr int kShowTimeoutMs = 30000;
// After the control takes the movie's proportions, the page needs a few frames to draw at the new
// size; the picture is never taken sooner.
constexpr int kSettleMs = 200;
constexpr int kPollMs = 100;
// The picture is looked at this often while the movie plays. Once it has shown something and
// stays the same this long, the movie has shown what it shows at first: that is its thumbnail.
// A picture of one colour only may be a movie still loading: it must stay so longer. Either way
// the movie plays no longer than --after-ms.
constexpr int kFrameMs = 40;
constexpr int kRedrawMs = 120;  // the first frames at the movie's proportions
constexpr int kSteadyMs = 160;
constexpr int kSteadyBlankMs = 500;
constexpr int kScriptTimeoutMs = 10000;
// The movie is drawn this many times larger than the thumbnail and scaled down smoothly.
constexpr int kOversample = 4;
constexpr int kMaxDrawnSide = 1600;

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& what) {
  throw std::runtime_error(path.string() + ": " + what);
}

// Qt and the web engine talk on the error stream (sandbox notes, graphics back-ends), where the
// tool's own messages are one line each. Theirs show when QT_LOGGING_RULES asks for messages.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  static const bool wanted = qEnvironmentVariableIsSet("QT_LOGGING_RULES");
  if (wanted || type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  }
}

volatile sig_atomic_t stop_requested = 0;

void ThrowIfStopRequested() {
  if (stop_requested != 0) throw std::runtime_error("stopped by a signal");
}

// Waits for Qt's events for ms milliseconds.
void Pump(int ms) {
  ThrowIfStopRequested();
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  ThrowIfStopRequested();
}

// What the player's page says of the movie it runs.
struct PageState {
  bool failed = false;  // Ruffle gave up on the movie and shows its error screen instead
  int width = 0;        // the movie's stage, once known
  int height = 0;
};

// Ruffle shows its error screen in the player element. The page also reports it (MovieFailed),
// but only asking says whether it is there at the moment a picture is taken. The stage size is in
// the movie's metadata.
const QString kStateScript = QStringLiteral(R"((() => {
  if (typeof gamebox === "undefined" || !gamebox.player) return null;
  const player = gamebox.player;
  const failed = gamebox.hasFailed(player);
  let width = 0, height = 0;
  try {
    const metadata = player.ruffle().metadata;
    if (metadata) { width = metadata.width; height = metadata.height; }
  } catch (error) {}
  return [failed, width, height];
})())");

// The largest rectangle of the given proportions (width / height) centred in area.
QRect CentredPart(const QRect& area, double proportions) {
  if (!(proportions > 0) || area.isEmpty()) return area;
  int width = area.width();
  int height = static_cast<int>(std::lround(width / proportions));
  if (height > area.height()) {
    height = area.height();
    width = static_cast<int>(std::lround(height * proportions));
  }
  width = std::clamp(width, 1, area.width());
  height = std::clamp(height, 1, area.height());
  return QRect(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2,
               width, height);
}

// Whether the picture is of one colour only: nothing drawn yet but the background.
bool OneColour(const QImage& image) {
  const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
  if (pixels.isNull()) return true;
  const QRgb first = pixels.pixel(0, 0);
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width(); ++x) {
      if (row[x] != first) return false;
    }
  }
  return true;
}

// Each movie starts in a fresh player: after an error Ruffle's stays on its error screen, and a
// movie that gave its picture has nothing more to play.
struct Unload {
  TShockwaveFlash& control;
  ~Unload() { control.SetMovie(QString()); }
};

}  // namespace

struct ThumbnailCamera::Impl {
  explicit Impl(const CaptureSettings& settings);
  ~Impl();

  jet::Bytes Capture(const std::filesystem::path& path);
  std::optional<std::string> Play(const std::filesystem::path& path);
  void NewControl();
  template <typename Result>
  Result OnFreshControlIfNeeded(const std::filesystem::path& path,
                                const std::function<Result()>& run);
  // Loads the movie into a player of the drawn size and waits for its first frame. Throws
  // std::runtime_error naming it.
  void Start(const std::filesystem::path& path);
  PageState QueryPage();
  QSize DrawnSize(double proportions) const;
  jet::Bytes Encode(const QImage& shot, double proportions) const;

  const CaptureSettings settings;
  // The web profile keeps saved games and caches on disk; a capture leaves none of that behind
  // and never sees what another run (or the user's own player) saved.
  std::optional<files::TempFolder> scratch;
  std::optional<std::string> old_data_home;
  std::unique_ptr<QApplication> application;
  std::unique_ptr<TShockwaveFlash> flash;
  int movies_on_control = 0;  // that it showed well
};

ThumbnailCamera::Impl::Impl(const CaptureSettings& capture) : settings(capture) {
#ifdef GAMEBOX_LEAK_CHECKER
  // The web engine keeps its one-time allocations (and the player's profile, which may never be
  // destroyed) until the process ends. What the tool did before it starts is checked now; the
  // check at exit would only report those.
  __lsan_do_leak_check();
#endif
  // Nothing is shown: the tool works without a display unless told otherwise.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The web engine's sandbox refuses to run as root; an ordinary user keeps it.
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  // Chromium writes its own log lines (graphics on a real display) straight to the error stream.
  // Pictures need no sound: the movies play silently, and the web engine does not even connect
  // to the desktop's sound server (which would leave its files in the user's home).
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3 --disable-audio-output");
  }
  qInstallMessageHandler(QuietMessages);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  static int argc = 1;
  static char name[] = "gamebox-catalog";
  static char* argv[] = {name, nullptr};
  application = std::make_unique<QApplication>(argc, argv);
  // Made once Qt runs: a display system that cannot start ends the program in there.
  // Locked while it lives: what a killed run left is removed by the next (files::TempFolder).
  scratch.emplace(QFile::encodeName(QDir::tempPath()).toStdString(), "gamebox-catalog");
  if (const char* value = std::getenv("XDG_DATA_HOME")) old_data_home = value;
  qputenv("XDG_DATA_HOME", scratch->path().c_str());
  if (!QImageWriter::supportedImageFormats().contains("jpeg")) {
    throw std::runtime_error("Qt's JPEG image plugin (imageformats/libqjpeg) is missing");
  }

  if (settings.player_dir) {
    // Absolute: the page is loaded by its address.
    TShockwaveFlash::OverridePlayerDir(
        QFileInfo(QFile::decodeName(settings.player_dir->c_str())).absoluteFilePath());
  } else {
    // Beside the helper (a program folder), the installed share/gamebox/player (the helper lives
    // in libexec/gamebox), else the build's program folder.
    const QStringList places = {
        GetProgramDir() + QStringLiteral("player/"),
        QDir::cleanPath(GetProgramDir() + QStringLiteral(GAMEBOX_INSTALLED_DATA_DIR "/player")),
        QStringLiteral(GAMEBOX_BUILD_PLAYER_DIR)};
    const auto found = std::find_if(places.cbegin(), places.cend(), [](const QString& place) {
      return QFileInfo::exists(IncludeBackslash(place) + QStringLiteral("player.html"));
    });
    // None: the control names the first place in its error.
    TShockwaveFlash::OverridePlayerDir(found == places.cend() ? places.first() : *found);
  }
  NewControl();
}

void ThumbnailCamera::Impl::NewControl() {
  flash.reset();
  flash = std::make_unique<TShockwaveFlash>();
  flash->SetGameFullScreenAllowed(false);
  // The control reports a movie's first frame only once it is shown. Offscreen, nobody sees it;
  // on a display the user asked for, its window shows while pictures are taken.
  flash->setWindowTitle(QStringLiteral("gamebox-catalog"));
  flash->resize(DrawnSize(0));
  flash->show();
  movies_on_control = 0;
}

// A movie that brings Ruffle down (a panic in its WebAssembly) takes the page's Ruffle with it:
// every later movie on that page fails too. So a movie fails only on a fresh control; one that
// fails on a used control is tried once more on a new one.
template <typename Result>
Result ThumbnailCamera::Impl::OnFreshControlIfNeeded(const std::filesystem::path& path,
                                                     const std::function<Result()>& run) {
  try {
    Result result = run();
    ++movies_on_control;
    return result;
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    // Not the movie's fault (the player is missing, a signal): nothing to try again.
    if (!message.starts_with(path.string() + ": ")) throw;
    const bool fresh = movies_on_control == 0;
    NewControl();
    // Waiting as long again for a movie that showed nothing helps nobody.
    if (fresh || message.find("showed no picture") != std::string::npos) throw;
  }
  Result result = run();
  ++movies_on_control;
  return result;
}

ThumbnailCamera::Impl::~Impl() {
  // The control (with its page) goes before the application, the application before the folder
  // its profile lives in.
  flash.reset();
  application.reset();
  if (old_data_home) {
    ::setenv("XDG_DATA_HOME", old_data_home->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

// The control's size for a movie of the given proportions (0: not known yet): it covers the
// thumbnail drawn kOversample times larger, so that Ruffle draws the movie without bars.
QSize ThumbnailCamera::Impl::DrawnSize(double proportions) const {
  const double scale =
      std::max(1.0, std::min<double>(kOversample, double{kMaxDrawnSide} /
                                                      std::max(settings.width, settings.height)));
  double width = settings.width * scale;
  double height = settings.height * scale;
  if (proportions > 0) {
    // Very wide or tall movies keep bars; the picture is cut out of what Ruffle draws anyway.
    width = std::min(std::max(width, height * proportions), 2 * width);
    height = std::min(std::max(height, width / proportions), 2 * height);
  }
  return QSize(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
}

PageState ThumbnailCamera::Impl::QueryPage() {
  QWebEnginePage* page = flash->Page();
  if (page == nullptr) return {};
  // Shared with the callback, which may come after this has given up waiting.
  auto state = std::make_shared<PageState>();
  auto done = std::make_shared<bool>(false);
  page->runJavaScript(kStateScript, [state, done](const QVariant& value) {
    *done = true;
    const QVariantList list = value.toList();
    if (list.size() != 3) return;
    state->failed = list[0].toBool();
    state->width = list[1].toInt();
    state->height = list[2].toInt();
  });
  const QDeadlineTimer deadline(kScriptTimeoutMs);
  while (!*done && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, kPollMs);
  }
  return *state;
}

void ThumbnailCamera::Impl::Start(const std::filesystem::path& path) {
  // The page loads the movie by its address, which must be absolute.
  const QString movie = QFileInfo(QFile::decodeName(path.c_str())).absoluteFilePath();
  flash->resize(DrawnSize(0));
  bool shown = false;
  bool refused = false;
  QEventLoop wait;
  QObject watcher;  // ends the connections however this returns
  QObject::connect(flash.get(), &TShockwaveFlash::MovieShown, &watcher,
                   [&](const QString& shown_path) {
                     shown = shown || shown_path == movie;
                     if (shown) wait.quit();
                   });
  // The player gave up on the movie: it could not load it, or shows its error screen.
  QObject::connect(flash.get(), &TShockwaveFlash::MovieFailed, &watcher,
                   [&](const QString& failed_path) {
                     refused = refused || failed_path == movie;
                     if (refused) wait.quit();
                   });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &wait, &QEventLoop::quit);
  poll.start(kPollMs);
  flash->SetMovie(movie);  // throws when the web engine or the player's files are missing
  // Games make sounds; a tool that takes pictures should not.
  flash->Page()->setAudioMuted(true);

  const QDeadlineTimer deadline(kShowTimeoutMs);
  while (!shown) {
    if (refused) Fail(path, "the player could not load the movie");
    if (deadline.hasExpired()) {
      Fail(path,
           "the movie showed no picture within " + std::to_string(kShowTimeoutMs / 1000) + " s");
    }
    wait.exec();
    ThrowIfStopRequested();
    if (!shown && !refused && QueryPage().failed) Fail(path, "the player cannot read the movie");
  }
}

std::optional<std::string> ThumbnailCamera::Impl::Play(const std::filesystem::path& path) {
  const Unload unload{*flash};
  try {
    Start(path);
  } catch (const std::runtime_error& e) {
    // The missing player is the tool's failure, not the movie's.
    if (flash->Page() == nullptr) throw;
    return std::string(e.what()).substr(path.string().size() + 2);
  }
  Pump(std::max(settings.after_ms, kSettleMs));
  if (QueryPage().failed) return "the player stopped the movie with an error";
  return std::nullopt;
}

jet::Bytes ThumbnailCamera::Impl::Capture(const std::filesystem::path& path) {
  const Unload unload{*flash};
  Start(path);
  QElapsedTimer playing;
  playing.start();
  PageState state = QueryPage();
  const double proportions =
      state.width > 0 && state.height > 0 ? double(state.width) / state.height : 0.0;
  flash->resize(DrawnSize(proportions));
  // The movie plays until its picture has stayed the same for a moment, at most after_ms.
  const int longest = std::max(settings.after_ms, kRedrawMs);
  QImage shot;
  qint64 same_since = -1;
  for (;;) {
    Pump(kFrameMs);
    const qint64 now = playing.elapsed();
    QImage next = flash->View()->grab().toImage();
    if (now < kRedrawMs) continue;
    if (next.isNull() || next != shot) {
      shot = std::move(next);
      same_since = now;
    }
    if (now >= longest) break;
    const qint64 steady = now - same_since;
    if (!shot.isNull() && steady >= kSteadyMs && steady >= (OneColour(shot) ? kSteadyBlankMs : 0)) {
      break;
    }
  }
  // The error screen may come while the movie plays; it must not become the thumbnail.
  state = QueryPage();
  if (state.failed) Fail(path, "the player stopped the movie with an error");
  if (shot.isNull()) Fail(path, "the player's picture could not be taken");
  return Encode(shot, proportions);
}

jet::Bytes ThumbnailCamera::Impl::Encode(const QImage& shot, double proportions) const {
  // Where Ruffle drew the movie (it keeps bars beside one whose proportions differ), then the
  // middle of that with the thumbnail's proportions.
  const QRect stage = CentredPart(shot.rect(), proportions);
  const QRect part = CentredPart(stage, double(settings.width) / settings.height);
  const QImage picture =
      shot.copy(part)
          .scaled(settings.width, settings.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
          .convertToFormat(QImage::Format_RGB888);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(90);
  if (!writer.write(picture)) {
    throw std::runtime_error("cannot encode the thumbnail as JPEG: " +
                             writer.errorString().toStdString());
  }
  return jet::Bytes(bytes.begin(), bytes.end());
}

void RequestCaptureStop() { stop_requested = 1; }

ThumbnailCamera::ThumbnailCamera(CaptureSettings settings) : settings_(std::move(settings)) {}

ThumbnailCamera::~ThumbnailCamera() = default;

jet::Bytes ThumbnailCamera::Capture(const std::filesystem::path& movie) {
  // Before anything starts: a file that is no movie needs no web engine to say so.
  CheckMovieFile(movie);
  if (!impl_) impl_ = std::make_unique<Impl>(settings_);
  return impl_->OnFreshControlIfNeeded<jet::Bytes>(movie, [&] { return impl_->Capture(movie); });
}

std::optional<std::string> ThumbnailCamera::Play(const std::filesystem::path& movie) {
  if (!impl_) impl_ = std::make_unique<Impl>(settings_);
  const std::string prefix = movie.string() + ": ";
  try {
    return impl_->OnFreshControlIfNeeded<std::optional<std::string>>(movie, [&] {
      std::optional<std::string> problem = impl_->Play(movie);
      // A refusal counts as a failure here too, so that it is tried on a fresh control.
      if (problem) throw std::runtime_error(prefix + *problem);
      return problem;
    });
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    if (!message.starts_with(prefix)) throw;
    return message.substr(prefix.size());
  }
}

}  // namespace gamebox
