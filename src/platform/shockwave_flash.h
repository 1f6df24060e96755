// The Flash control: plays SWF movies with Ruffle, the open-source Flash player (web build,
// pinned in package-lock.json), on a local page in a web view. It keeps the operations the
// player window relies on; how each one lands on Ruffle:
//
//   SetMovie(path)       an existing file is loaded and replaces what plays; a path that names no
//                        file (the placeholder movie) removes the running movie, which stops it
//                        and its sound, and reports nothing.
//   Play()               resumes the movie. Movies start by themselves once loaded.
//   Zoom(percent)        as the Flash control: 0 puts the whole movie in view, other values zoom
//                        by 100/percent (50 doubles the size), so 100 changes nothing. Every
//                        movie starts with the whole of it in view (Ruffle's show-all scaling),
//                        letterboxed, and keeps it so when the control is resized.
//   SetLoop(loop)        kept for Loop(). Ruffle has no such switch: a timeline always wraps to
//                        its first frame, which is what the program asks for (true).
//   SetQuality(q)        0 low, 1 high, 2 auto-low (low), 3 auto-high (high); other values are
//                        ignored. Applies from the next movie on.
//   SetBackgroundColor   0xRRGGBB: the colour of the control where no movie shows (before the
//                        first frame, after the placeholder); negative values (the movie's own)
//                        give black. A movie keeps its own background, and Ruffle draws the bars
//                        beside a letterboxed movie black.
//   right-button press   RightButtonDown gets every right press over the control first; a press
//                        it takes never reaches the movie. Ruffle's own menu is switched off.
//   device text          drawn with the computer's fonts, the names Chinese games give mapped to
//                        installed faces of the same kind (fonts.js).
//   links                a game's http or https link, asked for while it handles the user's own
//                        click or key, comes out as LinkOpened (once per press or key); every
//                        other link is refused and the page never leaves the game.
//   full screen          a game's own full-screen request comes out as FullScreenRequested; the
//                        window around the control decides what fills the screen.
//
//   saved data           a game's shared objects are kept by whoever the control's MovieSaves
//                        name, by the movie's file name: handed to the page with each movie,
//                        and taken back as the game changes them, when the movie goes, and at
//                        Retire(). Without them a game's saves last as long as the movie.
//
// The program's output volume (AudioVolume) applies to the running movie and every later one.
// Keys go to the game whenever the control is shown or gets the focus, without a click first.
//
// The web engine starts with the first movie, or earlier with Prepare(), not with the control, so
// that a missing engine or missing player files are found there and reported as an exception (a
// warning from Prepare) rather than ending the program. A prepared control has its page loaded and
// Ruffle compiled before the first movie, which then starts as fast as any later one. The page may
// read its own files and the current movie, which the program hands it as its file holds it
// (MovieSchemeHandler), nothing else on the disk and nothing from the network: a game that asks
// for another file gets nothing.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/player_bridge.h"

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace gamebox {

class PlayerRequestFilter;

// Where the games' saved data is kept, by the movie's file name.
struct MovieSaves {
  // The saves of a movie, as its page was given them.
  std::function<QJsonObject(const QString& movie)> read;
  // Changes to a movie's saves: a string sets an entry, null removes it.
  std::function<void(const QString& movie, const QJsonObject& changes)> write;
};

class TShockwaveFlash : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kQualityLow = 0;
  static constexpr int kQualityHigh = 1;
  static constexpr int kQualityAutoLow = 2;
  static constexpr int kQualityAutoHigh = 3;

  explicit TShockwaveFlash(QWidget* parent = nullptr);
  ~TShockwaveFlash() override;
  TShockwaveFlash(const TShockwaveFlash&) = delete;
  TShockwaveFlash& operator=(const TShockwaveFlash&) = delete;

  // Starts the web engine and readies the page for the first movie, while nothing waits for it.
  // False (and a warning in the log) when the engine or the player's files are missing: SetMovie
  // says so then.
  bool Prepare();
  // Throws std::runtime_error when a movie file is given and the web engine or the player's
  // files are missing; the control then stays empty and can be given a movie again later.
  void SetMovie(const QString& path);
  const QString& Movie() const { return movie_; }
  // The address the page gets the current movie from (see MovieSchemeHandler); empty while none
  // plays.
  const QUrl& MovieUrl() const { return movie_url_; }
  void Play();
  void Zoom(int percent);
  void SetLoop(bool loop) { loop_ = loop; }
  bool Loop() const { return loop_; }
  void SetQuality(int quality);
  int Quality() const { return quality_; }
  void SetBackgroundColor(int color);
  int BackgroundColor() const { return background_color_; }
  // Whether a game's own full-screen request reaches FullScreenRequested (from the next movie
  // on). On by default; a control that only takes pictures has no screen to fill.
  void SetGameFullScreenAllowed(bool allowed) { game_full_screen_allowed_ = allowed; }
  // Where games keep their saves, from the next movie on.
  void SetMovieSaves(MovieSaves saves) { saves_ = std::move(saves); }
  // Takes what the game saved so far, then runs then: once it is kept, or after timeout_ms when
  // the page has not handed it over by then. For a step that changes the saves from outside.
  // Returns at once; then runs later (at once when no page plays).
  void KeepSavesNow(std::function<void()> then, int timeout_ms = 3000);
  // Ends the movie and takes what it saved as KeepSavesNow does, then runs then: for the end of
  // the program, after which nothing else would take it. The control plays nothing afterwards.
  void Retire(std::function<void()> then, int timeout_ms = 3000);

  // The folder of the player's page and of Ruffle: "player" beside the program, else the
  // installed one.
  static QString PlayerDir();
  // Tests and tools that run outside the program folder point it elsewhere; empty restores it.
  static void OverridePlayerDir(const QString& folder);

  // The web view and its page, once the first movie has started the engine; null before.
  QWebEngineView* View() const { return view_; }
  QWebEnginePage* Page() const { return page_.get(); }

  // Takes the page out of the full screen that the game asked for (the game sees its stage back in
  // normal display state); nothing when it is not there.
  void LeaveFullScreen();
  bool PageIsFullScreen() const { return page_full_screen_; }

  // A link the page asked for (a new window, or leaving the page); the control decides whether
  // the game may open it. Public for the page, which has no other way in.
  void LinkRequested(const QUrl& url);

 signals:
  // The movie at path (the current one) shows its first frame. A control that is not on screen
  // shows nothing, so this waits until it is.
  void MovieShown(const QString& path);
  // The player cannot play the movie at path (the current one): not a movie it can read, or
  // (kPlayerVersion) the player's files hold another Ruffle than the one the page is written for.
  void MovieFailed(const QString& path, gamebox::PlayerBridge::Failure failure);
  // The page asked for url and did not get it.
  void RequestBlocked(const QUrl& url);
  // The game opens a web address, as the user asked it to by a click or a key; whoever shows the
  // control hands it to the desktop's browser.
  void LinkOpened(const QUrl& url);
  // The game asked for full screen (full) or to leave it. The page is in that state already.
  void FullScreenRequested(bool full);
  // The page's warm-up before the first game (see Prepare) is over.
  void WarmedUp();

 protected:
  // A right-button press over the control, at global_pos on the screen. Returning true takes the
  // press (and its release) away from the movie. The default lets it through.
  virtual bool RightButtonDown(const QPoint& global_pos);

  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void StartEngine();
  void OpenPage();
  void InstallBridge();
  void OnPageLoaded(bool ok);
  // The page's reports, through its bridge.
  void OnShown(int serial);
  void OnFailed(int serial, PlayerBridge::Failure failure);
  void LoadMovie();
  // Takes what games changed in their saves from the current page.
  void TakeSaves();
  // The same from page, where the movies played are the only ones whose saves are taken; done
  // runs once they are kept.
  void TakeSaves(QWebEnginePage* page, const QSet<QString>& played, const QString& script,
                 const std::function<void()>& done);
  // Only the movies played on the page may have saves there; anything else it says is not kept.
  void KeepSaves(const QVariant& taken, const QSet<QString>& movies);
  void HandOverSaves(const QString& script, std::function<void()> then, int timeout_ms);
  void RenewPage();
  void RenewWhenIdle();
  void ApplyVolume();
  void ApplyBackground();
  void ApplyScale();
  void FocusGame();
  void RunScript(const QString& script);
  bool IsOverControl(QObject* watched) const;
  void NoteUserAction(QObject* watched, QEvent* event);
  void TakeFrame();
  // Handles the repaint request of the window the control is in; true when it is done (or held).
  bool PaceRepaint(QWidget* top_level, QEvent* event);

  QString movie_;
  QUrl movie_url_;
  MovieSaves saves_;
  QSet<QString> movies_on_page_names_;  // file names of the movies played on the page
  bool loop_ = true;
  int quality_ = kQualityHigh;
  int background_color_ = 0;
  double scale_ = 1.0;  // 1: the whole movie in view
  int serial_ = 0;      // number of the movie last handed to the page
  bool page_ready_ = false;
  bool load_pending_ = false;
  int movies_on_page_ = 0;  // movies started since the page was last loaded
  // The page is renewed once this many movies have played on it, when the user goes back from a
  // game; a user who goes from game to game without ever going back gets it renewed between two
  // games, at the latest after this many more.
  static constexpr int kMoviesPerPage = 10;
  static constexpr int kMoviesPerPageAtMost = 3 * kMoviesPerPage;
  bool renewal_queued_ = false;
  // How long a replaced page has to hand over its game's last saves before it goes regardless.
  static constexpr int kRetiredPageAnswerMs = 5000;
  bool right_press_taken_ = false;
  bool page_full_screen_ = false;
  bool game_full_screen_allowed_ = true;
  // A press or key of the user's inside the control lets the game open one link soon after;
  // invalid once that link has gone, or before any.
  QElapsedTimer since_user_action_;
  // The window's repaints, paced (see PaceRepaint): when the next may start, on pace_clock_.
  QElapsedTimer pace_clock_;
  qint64 next_repaint_ms_ = 0;
  bool repainting_ = false;

  // Declared in the order they must go in: the view, then the page, then what the page uses.
  std::shared_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<PlayerRequestFilter> filter_;
  std::unique_ptr<QWebEnginePage> page_;
  // A page just replaced by a fresh one, kept until the event that replaced it is over.
  std::unique_ptr<QWebEnginePage> retired_page_;
  PlayerBridge* bridge_ = nullptr;  // the current page's, which owns it
  QUrl home_;
  QWebEngineView* view_ = nullptr;
};

}  // namespace gamebox
