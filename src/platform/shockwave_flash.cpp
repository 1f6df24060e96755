#include "platform/shockwave_flash.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/collection.h"
#include "common/folders.h"
#include "platform/audio_volume.h"
#include "platform/movie_scheme.h"
#include "platform/web_profile.h"
#include "platform/web_rendering.h"

namespace gamebox {

// The page's console and failed movies, for whoever switches it on (QT_LOGGING_RULES).
Q_LOGGING_CATEGORY(lcPlayer, "gamebox.player", QtWarningMsg)

namespace {

QString& PlayerDirOverride() {
  static QString folder;
  return folder;
}

[[noreturn]] void ThrowMissing(const QString& path) {
  throw std::runtime_error("The game player is missing: " +
                           QDir::toNativeSeparators(path).toStdString() + " not found.");
}

// The web engine ends the program (qFatal) when it cannot find its helper process or its
// resources; looking where it looks first turns that into an error the program can show.
void CheckWebEngine() {
  const QString process_name = QStringLiteral("QtWebEngineProcess");
  const QString app_dir = QCoreApplication::applicationDirPath();
  QString process = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
  if (process.isEmpty()) {
    process = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + u'/' + process_name;
  }
  if (!QFileInfo(process).isFile()) {
    const QString fallback = app_dir + u'/' + process_name;
    if (!QFileInfo(fallback).isFile()) ThrowMissing(process);
  }

  const QString pak = QStringLiteral("qtwebengine_resources.pak");
  const QString data_dir = QLibraryInfo::path(QLibraryInfo::DataPath);
  QStringList resource_dirs;
  const QString from_environment = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
  if (!from_environment.isEmpty()) resource_dirs << from_environment;
  resource_dirs << data_dir + QStringLiteral("/resources") << data_dir << app_dir;
  const bool found =
      std::any_of(resource_dirs.cbegin(), resource_dirs.cend(),
                  [&](const QString& dir) { return QFileInfo::exists(dir + u'/' + pak); });
  if (!found) ThrowMissing(resource_dirs.first() + u'/' + pak);
}

void CheckPlayerFiles(const QString& dir) {
  for (const char* name : {"player.html", "player.js", "ruffle/ruffle.js"}) {
    const QString path = dir + QString::fromLatin1(name);
    if (!QFileInfo(path).isFile()) ThrowMissing(path);
  }
  const QDir ruffle(dir + QStringLiteral("ruffle"));
  if (ruffle.entryList({QStringLiteral("*.wasm")}, QDir::Files).isEmpty()) {
    ThrowMissing(ruffle.filePath(QStringLiteral("*.wasm")));
  }
}

QString JsonValue(const QJsonValue& value) {
  // A one-element array is the simplest document that carries any value; strip its brackets.
  const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(text.mid(1, text.size() - 2));
}

QString RuffleQuality(int quality) {
  return quality == TShockwaveFlash::kQualityLow || quality == TShockwaveFlash::kQualityAutoLow
             ? QStringLiteral("low")
             : QStringLiteral("high");
}

// A game's link may open in the browser only this soon after the user's press or key: the game
// handles the press at once, and the request comes back to the program in a moment, later on a
// busy machine.
constexpr qint64 kLinkAfterUserActionMs = 2000;

bool IsWebAddress(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// The player's page: stays on its own address, opens no windows, keeps its console to itself.
// Where a game would lead it away, the control hears of the address.
class PlayerPage : public QWebEnginePage {
 public:
  PlayerPage(QWebEngineProfile* profile, const QUrl& home, TShockwaveFlash* control)
      : QWebEnginePage(profile), home_(home), control_(control) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) override {
    if (url == home_) return true;
    if (is_main_frame) control_->LinkRequested(url);
    return false;
  }
  // A game's errors (Ruffle reports what it cannot play here) are worth a warning in the log.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int line, const QString& source) override {
    if (level == ErrorMessageLevel) {
      qCWarning(lcPlayer) << source << line << message;
    } else {
      qCDebug(lcPlayer) << source << line << message;
    }
  }

 private:
  QUrl home_;
  TShockwaveFlash* const control_;  // which owns this page
};

}  // namespace

// Lets the page have its own files and the current movie (at its address of the program's), and
// nothing else.
class PlayerRequestFilter : public QWebEngineUrlRequestInterceptor {
 public:
  PlayerRequestFilter(TShockwaveFlash* control, const QString& player_dir)
      : control_(control), player_dir_(QFileInfo(player_dir).canonicalFilePath() + u'/') {}

  void SetMovie(const QUrl& url) { movie_ = url; }

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    if (Allowed(url)) return;
    info.block(true);
    // Called on the user-interface thread (Qt 6), in the middle of whatever the control does:
    // the signal goes out once that is done.
    QMetaObject::invokeMethod(
        control_, [control = control_, url] { emit control->RequestBlocked(url); },
        Qt::QueuedConnection);
  }

 private:
  bool Allowed(const QUrl& url) const {
    if (url.scheme() == QLatin1String(kMovieScheme)) {
      // Compared as decoded: the web engine may spell the name's characters otherwise.
      return url.host() == movie_.host() &&
             url.path(QUrl::FullyDecoded) == movie_.path(QUrl::FullyDecoded) &&
             PlayerMovies().Offers(url);
    }
    if (!url.isLocalFile() || !url.host().isEmpty()) return false;
    // Links and ".." resolved: a name that only looks as if it were inside the folder is not.
    const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
    return !path.isEmpty() && path.startsWith(player_dir_);
  }

  TShockwaveFlash* const control_;  // which owns this filter
  const QString player_dir_;
  QUrl movie_;
};

TShockwaveFlash::TShockwaveFlash(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  setAutoFillBackground(true);
  ApplyBackground();
  qApp->installEventFilter(this);
  connect(&AudioVolume::Instance(), &AudioVolume::Changed, this, [this] { ApplyVolume(); });
}

TShockwaveFlash::~TShockwaveFlash() {
  qApp->removeEventFilter(this);
  PlayerMovies().Withdraw(movie_url_);
  // The view goes before its page, and every page before its profile.
  delete view_;
  view_ = nullptr;
  page_.reset();
  retired_page_.reset();
  filter_.reset();
  profile_.reset();
}

QString TShockwaveFlash::PlayerDir() {
  const QString& folder = PlayerDirOverride();
  return folder.isEmpty() ? GetPlayerAssetsDir() : folder;
}

void TShockwaveFlash::OverridePlayerDir(const QString& folder) {
  PlayerDirOverride() = folder.isEmpty() ? QString() : IncludeBackslash(folder);
}

void TShockwaveFlash::SetMovie(const QString& path) {
  movie_ = path;
  scale_ = 1.0;
  PlayerMovies().Withdraw(std::exchange(movie_url_, QUrl()));
  if (!QFileInfo(path).isFile()) {
    // The placeholder: nothing to play, so what plays goes.
    load_pending_ = false;
    if (filter_) filter_->SetMovie(QUrl());
    if (page_ready_) {
      RunScript(QStringLiteral("gamebox.unload();"));
      TakeSaves();
      if (movies_on_page_ >= kMoviesPerPage) RenewWhenIdle();
    }
    return;
  }
  StartEngine();
  renewal_queued_ = false;  // a game plays now: its page stays
  movie_url_ = PlayerMovies().Offer(path);
  filter_->SetMovie(movie_url_);
  ++serial_;
  load_pending_ = true;
  if (page_ready_ && movies_on_page_ >= kMoviesPerPageAtMost) RenewPage();
  if (page_ready_) LoadMovie();
}

bool TShockwaveFlash::Prepare() {
  try {
    StartEngine();
    return true;
  } catch (const std::exception& error) {
    qCWarning(lcPlayer) << "the player cannot be prepared:" << error.what();
    return false;
  }
}

void TShockwaveFlash::Play() {
  if (page_ready_) RunScript(QStringLiteral("gamebox.play();"));
}

void TShockwaveFlash::Zoom(int percent) {
  if (percent < 0) return;
  if (percent == 0) {
    scale_ = 1.0;
  } else {
    // Flash keeps zooming within sensible bounds; so does this.
    scale_ = std::clamp(scale_ * 100.0 / percent, 1.0 / 20, 20.0);
  }
  ApplyScale();
}

void TShockwaveFlash::SetQuality(int quality) {
  if (quality >= kQualityLow && quality <= kQualityAutoHigh) quality_ = quality;
}

void TShockwaveFlash::SetBackgroundColor(int color) {
  background_color_ = color;
  ApplyBackground();
}

bool TShockwaveFlash::RightButtonDown(const QPoint&) { return false; }

void TShockwaveFlash::StartEngine() {
  if (page_) return;
  PrepareWebRendering();
  CheckWebEngine();
  const QString dir = PlayerDir();
  CheckPlayerFiles(dir);

  profile_ = PlayerProfile();
  filter_ = std::make_unique<PlayerRequestFilter>(this, dir);
  home_ = QUrl::fromLocalFile(dir + QStringLiteral("player.html"));
  view_ = new QWebEngineView(this);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  layout()->addWidget(view_);
  setFocusProxy(view_);
  OpenPage();
}

// A page of its own for the view, loading the player. The page before it, if any, goes once the
// event that replaced it is over (it may be the page's own signal).
void TShockwaveFlash::OpenPage() {
  const bool retired_was_ready = page_ready_;
  const QSet<QString> retired_movies = std::exchange(movies_on_page_names_, {});
  page_ready_ = false;
  page_full_screen_ = false;
  movies_on_page_ = 0;
  retired_page_ = std::move(page_);
  if (retired_page_) retired_page_->disconnect(this);  // its last words are no longer news
  if (bridge_ != nullptr) bridge_->disconnect(this);
  page_ = std::make_unique<PlayerPage>(profile_.get(), home_, this);
  InstallBridge();
  page_->setUrlRequestInterceptor(filter_.get());
  QWebEngineSettings* settings = page_->settings();
  // Without this a game stays silent until the user clicks into it.
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
  // Windows only on a user's gesture, and even then none opens here (see newWindowRequested).
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  // A game's own full-screen button reaches the program as a request.
  settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  // The page's own files (Ruffle's among them) are file:// addresses beside it; the filter above
  // keeps it to them.
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
  connect(page_.get(), &QWebEnginePage::loadFinished, this, &TShockwaveFlash::OnPageLoaded);
  connect(page_.get(), &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) {
            // Never opened in the program (the request is left unanswered): a link the game may
            // open goes to the browser. Without a gesture that the engine saw, nothing goes.
            if (request.isUserInitiated()) {
              LinkRequested(request.requestedUrl());
            } else {
              qCWarning(lcPlayer) << "a game's link without a click or key refused:"
                                  << request.requestedUrl();
            }
          });
  connect(page_.get(), &QWebEnginePage::fullScreenRequested, this,
          [this](QWebEngineFullScreenRequest request) {
            request.accept();
            page_full_screen_ = request.toggleOn();
            emit FullScreenRequested(page_full_screen_);
          });
  ApplyBackground();
  view_->setPage(page_.get());
  if (retired_page_) {
    // Its game's last saves are taken first; a page that does not answer goes all the same.
    QWebEnginePage* const retired = retired_page_.get();
    const auto drop = [this, retired] {
      QTimer::singleShot(0, this, [this, retired] {
        if (retired_page_.get() == retired) retired_page_.reset();
      });
    };
    if (retired_was_ready) {
      TakeSaves(retired, retired_movies, QStringLiteral("gamebox.retire()"), drop);
      QTimer::singleShot(kRetiredPageAnswerMs, this, drop);
    } else {
      drop();
    }
  }
  page_->load(home_);
}

void TShockwaveFlash::LeaveFullScreen() {
  if (page_ && page_full_screen_) page_->triggerAction(QWebEnginePage::ExitFullScreen);
}

void TShockwaveFlash::LinkRequested(const QUrl& url) {
  const bool by_user =
      since_user_action_.isValid() && since_user_action_.elapsed() <= kLinkAfterUserActionMs;
  if (!IsWebAddress(url) || !by_user) {
    qCWarning(lcPlayer) << "a game's link refused:" << url;
    return;
  }
  since_user_action_.invalidate();  // one link for one press or key
  emit LinkOpened(url);
}

void TShockwaveFlash::OnPageLoaded(bool ok) {
  page_ready_ = ok;
  if (!ok) {
    qCWarning(lcPlayer) << "the player page did not load:" << page_->url();
    return;
  }
  ApplyBackground();
  ApplyVolume();
  if (load_pending_) {
    LoadMovie();
  } else {
    RunScript(QStringLiteral("gamebox.warm();"));
  }
}

// Ruffle keeps a little of every movie it played (its WebAssembly memory only grows, and the
// page's own memory creeps too), so after a number of movies the page starts afresh. A new page
// gets a renderer process of its own, and the old process goes with all it held (a reload would
// keep the process and much of its memory).
void TShockwaveFlash::RenewPage() {
  renewal_queued_ = false;
  OpenPage();
}

// Renewed once the event that unloaded the game is over, unless a movie has come meanwhile (the
// player's full screen and its way back unload one movie and start the next at once): the user
// is back on the list, and the fresh page is ready before the next game.
void TShockwaveFlash::RenewWhenIdle() {
  if (renewal_queued_) return;
  renewal_queued_ = true;
  QTimer::singleShot(0, this, [this] {
    if (renewal_queued_ && page_ready_) RenewPage();
  });
}

void TShockwaveFlash::LoadMovie() {
  load_pending_ = false;
  ++movies_on_page_;
  const QString name = QFileInfo(movie_).fileName();
  movies_on_page_names_.insert(name);
  const QJsonObject saves = saves_.read ? saves_.read(name) : QJsonObject();
  // The file's own address gives the game its folder; the page reads the file at the movie's.
  RunScript(QStringLiteral("gamebox.load(%1, %2, %3, %4, %5, %6);")
                .arg(JsonValue(QUrl::fromLocalFile(movie_).toString(QUrl::FullyEncoded)))
                .arg(serial_)
                .arg(JsonValue(RuffleQuality(quality_)))
                .arg(JsonValue(game_full_screen_allowed_))
                .arg(QString::fromUtf8(QJsonDocument(saves).toJson(QJsonDocument::Compact)))
                .arg(JsonValue(movie_url_.toString(QUrl::FullyEncoded))));
  ApplyScale();
  // The first movie brings the view into a control that is already on screen.
  if (isVisible()) FocusGame();
}

void TShockwaveFlash::FocusGame() {
  // Keys go to the focused widget: the game should have them without a click first.
  view_->setFocus();
  if (page_ready_) RunScript(QStringLiteral("gamebox.focus();"));
}

// The page talks to the program through one object of a web channel, which lives in a script
// world of the page's own (ApplicationWorld): the page's scripts, Ruffle and the games it plays
// run in the main world and cannot reach it; the page's reports come over to it as DOM events
// (bridge.js), checked there one by one. The title is only a title.
void TShockwaveFlash::InstallBridge() {
  auto* channel = new QWebChannel(page_.get());
  bridge_ = new PlayerBridge(channel);
  channel->registerObject(QStringLiteral("program"), bridge_);
  page_->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
  QWebEngineScript script;
  script.setName(QStringLiteral("gamebox-bridge"));
  script.setSourceCode(PlayerBridge::PageWorldScript());
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setRunsOnSubFrames(false);
  page_->scripts().insert(script);
  connect(bridge_, &PlayerBridge::Shown, this, &TShockwaveFlash::OnShown);
  connect(bridge_, &PlayerBridge::Failed, this, &TShockwaveFlash::OnFailed);
  connect(bridge_, &PlayerBridge::SavesChanged, this, [this] { TakeSaves(); });
  connect(bridge_, &PlayerBridge::WarmedUp, this, &TShockwaveFlash::WarmedUp);
}

void TShockwaveFlash::OnShown(int serial) {
  if (serial == serial_) emit MovieShown(movie_);
}

void TShockwaveFlash::OnFailed(int serial, PlayerBridge::Failure failure) {
  if (serial != serial_) return;
  if (failure == PlayerBridge::Failure::kPlayerVersion) {
    qCWarning(lcPlayer) << "the player's Ruffle is not the one its page is written for";
  } else {
    qCWarning(lcPlayer) << "the player cannot play" << movie_;
  }
  emit MovieFailed(movie_, failure);
}

void TShockwaveFlash::TakeSaves() {
  if (page_ready_) {
    TakeSaves(page_.get(), movies_on_page_names_, QStringLiteral("gamebox.takeSaves()"), {});
  }
}

void TShockwaveFlash::TakeSaves(QWebEnginePage* page, const QSet<QString>& played,
                                const QString& script, const std::function<void()>& done) {
  page->runJavaScript(script, [this, played, done](const QVariant& taken) {
    KeepSaves(taken, played);
    if (done) done();
  });
}

void TShockwaveFlash::KeepSaves(const QVariant& taken, const QSet<QString>& movies) {
  const QVariantMap by_movie = taken.toMap();
  for (auto movie = by_movie.constBegin(); movie != by_movie.constEnd(); ++movie) {
    if (!movies.contains(movie.key()) || movie.value().typeId() != QMetaType::QVariantMap) {
      qCWarning(lcPlayer) << "saves of a movie that did not play here ignored:" << movie.key();
      continue;
    }
    const QJsonObject changes = QJsonObject::fromVariantMap(movie.value().toMap());
    if (saves_.write && !changes.isEmpty()) saves_.write(movie.key(), changes);
  }
}

void TShockwaveFlash::KeepSavesNow(std::function<void()> then, int timeout_ms) {
  HandOverSaves(QStringLiteral("gamebox.takeSaves()"), std::move(then), timeout_ms);
}

void TShockwaveFlash::Retire(std::function<void()> then, int timeout_ms) {
  HandOverSaves(QStringLiteral("gamebox.retire()"), std::move(then), timeout_ms);
  page_ready_ = false;  // its movie is gone
}

void TShockwaveFlash::HandOverSaves(const QString& script, std::function<void()> then,
                                    int timeout_ms) {
  if (!page_ready_) {
    if (then) then();
    return;
  }
  // Shared by the answer and the time-out: whichever comes first runs the step.
  struct Pending {
    std::function<void()> then;
    bool over = false;
  };
  auto pending = std::make_shared<Pending>(Pending{std::move(then), false});
  auto finish = [pending](bool kept) {
    if (std::exchange(pending->over, true)) return;
    if (!kept) qCWarning(lcPlayer) << "the page did not hand over its saves in time";
    if (pending->then) pending->then();
  };
  TakeSaves(page_.get(), movies_on_page_names_, script, [finish] { finish(true); });
  QTimer::singleShot(timeout_ms, this, [finish] { finish(false); });
}

void TShockwaveFlash::ApplyVolume() {
  if (page_ready_) {
    RunScript(QStringLiteral("gamebox.setVolume(%1);").arg(AudioVolume::Instance().Level()));
  }
}

void TShockwaveFlash::ApplyBackground() {
  const QColor colour = background_color_ < 0
                            ? QColor(Qt::black)
                            : QColor::fromRgb(static_cast<QRgb>(background_color_) & 0xFFFFFF);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, colour);
  setPalette(palette);
  if (page_) page_->setBackgroundColor(colour);
  if (page_ready_) {
    RunScript(QStringLiteral("gamebox.setBackground(%1);").arg(JsonValue(colour.name())));
  }
}

void TShockwaveFlash::ApplyScale() {
  if (page_ready_) RunScript(QStringLiteral("gamebox.setScale(%1);").arg(scale_));
}

void TShockwaveFlash::RunScript(const QString& script) { page_->runJavaScript(script); }

// The web engine sends the page's next frame only once the view has taken the last one, and
// the view takes a frame only when its scene is drawn. When the control moves into another
// window (docked, undocked, full screen) the view's scene is torn down and drawn afresh there,
// and a frame that arrived meanwhile is never taken: the page then waits for good, its picture
// stays blank and its animation frames stop (a game never starts). So once the control is in
// its new window, and whenever that window is exposed, the view is told to take its frame.
void TShockwaveFlash::TakeFrame() {
  if (view_ == nullptr) return;
  // The view draws the page in a Qt Quick item of its own; updating that item takes the frame
  // (with none waiting, the scene is only drawn again).
  auto* quick = view_->findChild<QQuickWidget*>();
  if (quick == nullptr || quick->rootObject() == nullptr) return;
  // Called by name: the item is the web engine's own class, known here only as a QQuickItem.
  const QList<QQuickItem*> items = quick->rootObject()->childItems();
  for (QQuickItem* item : items) QMetaObject::invokeMethod(item, "update", Qt::DirectConnection);
}

void TShockwaveFlash::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  TakeFrame();
  if (view_ != nullptr) FocusGame();
}

bool TShockwaveFlash::IsOverControl(QObject* watched) const {
  if (!watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  return widget == this || isAncestorOf(widget);
}

void TShockwaveFlash::NoteUserAction(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                     type == QEvent::MouseButtonDblClick;
  const bool key = type == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat();
  // Only what the window system delivers is the user's: events that the program makes itself
  // (spontaneous() false) are not.
  if ((press || key) && event->spontaneous() && IsOverControl(watched)) {
    since_user_action_.start();
  }
}

// Each frame of the page is drawn into the view and the window around it is then put on the
// screen as a whole; where OpenGL runs on the processor (llvmpipe) a window as large as the screen
// takes tens of milliseconds to put there, hundreds on a busy machine. The web engine does its own
// work on the same thread, a task at a time between the window's events: with the window repainted
// as fast as frames come, it got almost none, and a game started full screen on a busy machine
// never finished loading (the screen stayed white). So the window is repainted at most half the
// time: after a repaint that took t, the next waits until t has passed, and the web engine has the
// thread meanwhile. An ordinary repaint takes a few milliseconds, and nobody sees the wait.
bool TShockwaveFlash::PaceRepaint(QWidget* top_level, QEvent* event) {
  if (repainting_) return false;  // the repaint let through below
  if (!pace_clock_.isValid()) pace_clock_.start();
  const qint64 now = pace_clock_.elapsed();
  if (now < next_repaint_ms_) {
    // Held back; the window waits for this very request (it asks for no other meanwhile), so it
    // gets it again once the time has come, even if the control has moved to another window.
    QTimer::singleShot(static_cast<int>(next_repaint_ms_ - now), top_level, [top_level] {
      QCoreApplication::postEvent(top_level, new QEvent(QEvent::UpdateRequest));
    });
    return true;
  }
  repainting_ = true;
  QCoreApplication::sendEvent(top_level, event);
  repainting_ = false;
  const qint64 end = pace_clock_.elapsed();
  next_repaint_ms_ = end + (end - now);
  return true;
}

bool TShockwaveFlash::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The application's filter sees the windows' events too: an expose of the one the control is
  // shown in.
  if (type == QEvent::Expose && watched == window()->windowHandle() &&
      static_cast<QWindow*>(watched)->isExposed()) {
    // Once the expose is handled, the view draws in this window.
    QMetaObject::invokeMethod(this, &TShockwaveFlash::TakeFrame, Qt::QueuedConnection);
    return false;
  }
  if (type == QEvent::UpdateRequest && view_ != nullptr && watched == window()) {
    return PaceRepaint(static_cast<QWidget*>(watched), event);
  }
  NoteUserAction(watched, event);
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
      type != QEvent::MouseButtonRelease) {
    return false;
  }
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::RightButton || !IsOverControl(watched)) return false;
  if (type == QEvent::MouseButtonRelease) {
    const bool taken = right_press_taken_;
    right_press_taken_ = false;
    return taken;
  }
  // The hook may open a menu and run its own event loop; the control may go meanwhile.
  QPointer<TShockwaveFlash> self(this);
  const bool taken = RightButtonDown(mouse->globalPosition().toPoint());
  if (self) right_press_taken_ = taken;
  return taken;
}

}  // namespace gamebox
