// The player window: one Flash control that plays the current game, docked into the main window
// beside the game's instructions or undocked to cover the screen, with its own context menu on
// the right button.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>

#include "platform/shockwave_flash.h"
#include "ui_TFrmPreviewFlash.h"

class QAction;
class QMenu;

namespace gamebox {

// A path that names no file: as the movie it unloads what plays, which stops the game and its
// sound.
inline const QString PlaceholderMovie = QStringLiteral("c:\\zqz.swf");

// The player's Flash control: the right button opens the player's menu and never reaches the
// game.
class TMyFlash : public TShockwaveFlash {
  Q_OBJECT

 public:
  using TShockwaveFlash::TShockwaveFlash;

 protected:
  // WMRButtonDown.
  bool RightButtonDown(const QPoint& global_pos) override;
};

class TFrmPreviewFlash : public QWidget, public Ui::TFrmPreviewFlash {
  Q_OBJECT

 public:
  // Runs FormCreate. owner: the main window, which owns the player whether it is docked or not
  // (so it goes with the main window at the end). Created hidden and undocked.
  explicit TFrmPreviewFlash(QWidget* owner);
  // Runs FormDestroy.
  ~TFrmPreviewFlash() override;
  TFrmPreviewFlash(const TFrmPreviewFlash&) = delete;
  TFrmPreviewFlash& operator=(const TFrmPreviewFlash&) = delete;

  void FormCreate();
  // The start sequence with FSwfFile; runs at every showing.
  void FormShow();
  void FormDestroy();
  void PnlFlashResize();
  // --- The entries of PopupMenu1.
  void nFullClick();
  void nExitFullClick();
  void nBackClick();
  void mAboutClick();

  // Into panel, filling its client area (windowed), or with none out of the main window as a
  // borderless top-level window that covers the primary screen (full screen). Leaves the
  // window's visibility as it was, runs no start sequence, and sets the menu to the mode it
  // docks into.
  void Dock(QWidget* panel);
  // The panel the window is docked into; null while undocked.
  QWidget* DockedInto() const;
  // Full screen with the current game: the placeholder, undocking (which sets the menu's marks),
  // the start sequence with FMovieFile. When that file cannot be had the game moves to full
  // screen as it is, without a restart, and the error passes on for the user.
  void ShowFullScreen();
  // Movie, Play, Zoom(100), Loop.
  void StartMovie(const QString& path);
  // The game's own full-screen button (or its way back): the game goes on where it was, as Flash
  // Player did it; unlike the menu's full screen, nothing restarts.
  void GameFullScreen(bool full);
  // Whether the screen is full because the game asked for it.
  bool InGameFullScreen() const { return FGameFullScreen; }

  // --- Components made in code: a menu cannot live in a plain window's form.
  QMenu* PopupMenu1 = nullptr;
  QAction* nFull = nullptr;
  QAction* N2 = nullptr;
  QAction* nExitFull = nullptr;
  QAction* N4 = nullptr;
  QAction* nBack = nullptr;
  QAction* N7 = nullptr;
  QAction* mAbout = nullptr;

  // --- State.
  TMyFlash* FFlash = nullptr;
  // The movie the next showing plays; set by the game launch before every showing.
  QString FSwfFile;
  // The file to play when the game starts again (full screen and back): the main window writes
  // it anew when it has gone, and throws, with the message for the user, when it cannot. Unset,
  // FSwfFile as it is.
  std::function<QString()> FMovieFile;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPopupMenu();
  QString MovieToRestart();
  // Into panel (null: full screen) with the game started again from its file, or moved as it is
  // when the file cannot be had (the error passes on).
  void MoveAndRestart(QWidget* panel);
  // Windowed offers full screen; full screen offers its exit.
  void SetModeMarks(bool windowed);

  QWidget* FOwner;
  bool FDocking = false;  // a showing caused by docking is no new start
  bool FGameFullScreen = false;
};

// The player window: null until the first launch, then alive until the program ends.
extern TFrmPreviewFlash* FrmPreviewFlash;

}  // namespace gamebox
