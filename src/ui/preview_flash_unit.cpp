#include "ui/preview_flash_unit.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <QShowEvent>
#include <exception>

#include "platform/error_box.h"
#include "platform/shell.h"
#include "platform/tray_icon.h"
#include "ui/popup_menu.h"
#include "ui/unit_about.h"
#include "ui/unit_main.h"

namespace gamebox {

TFrmPreviewFlash* FrmPreviewFlash = nullptr;

// --- The control -------------------------------------------------------------------------------

bool TMyFlash::RightButtonDown(const QPoint& global_pos) {
  if (FrmPreviewFlash == nullptr || FrmPreviewFlash->PopupMenu1 == nullptr) return false;
  // Opened, not run: the menu's commands move this very control between windows, which must not
  // happen while the press that opened the menu is still being delivered to it.
  FrmPreviewFlash->PopupMenu1->popup(global_pos);
  return true;
}

// --- Creation and destruction ------------------------------------------------------------------

TFrmPreviewFlash::TFrmPreviewFlash(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), FOwner(owner) {
  // Like the toolkit's form creation: the global reference is valid while FormCreate runs.
  if (FrmPreviewFlash == nullptr) FrmPreviewFlash = this;
  setupUi(this);
  // Closing the player only hides it; it never ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);
  BuildPopupMenu();
  PnlFlash->installEventFilter(this);
  RunHandler([this] { FormCreate(); });
}

TFrmPreviewFlash::~TFrmPreviewFlash() {
  PnlFlash->removeEventFilter(this);
  RunHandler([this] { FormDestroy(); });
  if (FrmPreviewFlash == this) FrmPreviewFlash = nullptr;
}

void TFrmPreviewFlash::BuildPopupMenu() {
  static const MenuEntry<TFrmPreviewFlash> kEntries[] = {
      {&TFrmPreviewFlash::nFull, "nFull", "全屏显示", 0, &TFrmPreviewFlash::nFullClick},
      {&TFrmPreviewFlash::N2, "N2", nullptr, -1},
      {&TFrmPreviewFlash::nExitFull, "nExitFull", "退出全屏", 2, &TFrmPreviewFlash::nExitFullClick},
      {&TFrmPreviewFlash::N4, "N4", nullptr, -1},
      {&TFrmPreviewFlash::nBack, "nBack", "返回游戏列表", 1, &TFrmPreviewFlash::nBackClick},
      {&TFrmPreviewFlash::N7, "N7", nullptr, -1},
      {&TFrmPreviewFlash::mAbout, "mAbout", "关于", -1, &TFrmPreviewFlash::mAboutClick},
  };
  PopupMenu1 = MakePopupMenu(this, kEntries, QStringLiteral(":/icons/player-%1.png"));
}

void TFrmPreviewFlash::FormCreate() {
  PnlFlash->setAutoFillBackground(true);
  QPalette palette = PnlFlash->palette();
  palette.setColor(QPalette::Window, Qt::black);
  PnlFlash->setPalette(palette);
  FFlash = new TMyFlash(PnlFlash);
  FFlash->setObjectName(QStringLiteral("FFlash"));
  FFlash->SetBackgroundColor(0);
  FFlash->SetQuality(TShockwaveFlash::kQualityHigh);
  // A game's "more games" link opens in the user's browser, as it did from Flash Player.
  connect(FFlash, &TShockwaveFlash::LinkOpened, this,
          [](const QUrl& url) { ShellOpen(url.toString(QUrl::FullyEncoded)); });
  connect(FFlash, &TShockwaveFlash::FullScreenRequested, this,
          [this](bool full) { RunHandler([this, full] { GameFullScreen(full); }); });
  SetModeMarks(true);
}

void TFrmPreviewFlash::FormDestroy() {
  delete FFlash;
  FFlash = nullptr;
}

// --- Showing, sizing, docking ------------------------------------------------------------------

void TFrmPreviewFlash::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window system showing it again (after a minimize) is no new start, nor is the showing
  // that puts it back on screen after a change of dock, nor the tray bringing the program back.
  if (event->spontaneous() || FDocking) return;
  if (FrmMain != nullptr && FrmMain->RzTrayIcon1 != nullptr && FrmMain->RzTrayIcon1->Restoring()) {
    return;
  }
  RunHandler([this] { FormShow(); });
}

void TFrmPreviewFlash::FormShow() { StartMovie(FSwfFile); }

void TFrmPreviewFlash::StartMovie(const QString& path) {
  FFlash->SetMovie(path);
  FFlash->Play();
  FFlash->Zoom(100);
  FFlash->SetLoop(true);
}

bool TFrmPreviewFlash::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PnlFlash && event->type() == QEvent::Resize) {
    RunHandler([this] { PnlFlashResize(); });
  }
  return QWidget::eventFilter(watched, event);
}

void TFrmPreviewFlash::PnlFlashResize() {
  if (FFlash == nullptr) return;
  // Moved and sized in one step: a child widget needs no hiding around it to be drawn right.
  FFlash->setGeometry(0, 0, PnlFlash->width(), PnlFlash->height());
  FFlash->Zoom(100);
  // A hidden player takes the focus when it is shown (the control focuses itself then); taking
  // it now would pull the focus out of whatever the user is working in.
  if (isVisible()) FFlash->setFocus();
}

void TFrmPreviewFlash::Dock(QWidget* panel) {
  // Whether it was shown, not whether it is on screen: docked in a main window that waits in the
  // tray, it is still the player that plays.
  const bool shown = !isHidden();
  FDocking = true;
  if (panel != nullptr) {
    FGameFullScreen = false;
    setWindowState(Qt::WindowNoState);
    setParent(panel, Qt::Widget);
    setGeometry(panel->contentsRect());
  } else {
    // Still owned by the main window: it goes with it, and the window system keeps it above.
    setParent(FOwner, Qt::Window | Qt::FramelessWindowHint);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
    setWindowState(Qt::WindowFullScreen);
  }
  SetModeMarks(panel != nullptr);
  if (shown) {
    show();
    // The game keeps the keyboard in its new place. Qt 6.4 loses track of the active window when
    // the one that had it becomes a child: its focus window is the main window already, so the
    // activation that the window manager then sends changes nothing, and no window would take
    // keys. Told directly in that case.
    QWidget* top = window();
    if (QApplication::activeWindow() == nullptr &&
        QGuiApplication::focusWindow() == top->windowHandle()) {
      QApplication::setActiveWindow(top);
    } else {
      top->activateWindow();
    }
    if (FFlash != nullptr) FFlash->setFocus();
  }
  FDocking = false;
}

QWidget* TFrmPreviewFlash::DockedInto() const { return isWindow() ? nullptr : parentWidget(); }

void TFrmPreviewFlash::SetModeMarks(bool windowed) {
  nFull->setVisible(windowed);
  nExitFull->setVisible(!windowed);
}

// --- The menu's commands -----------------------------------------------------------------------

QString TFrmPreviewFlash::MovieToRestart() { return FMovieFile ? FMovieFile() : FSwfFile; }

void TFrmPreviewFlash::MoveAndRestart(QWidget* panel) {
  QString movie;
  try {
    movie = MovieToRestart();
  } catch (const std::exception&) {
    // The game it has goes on in the new place; the user learns why it did not start again.
    Dock(panel);
    throw;
  }
  FFlash->SetMovie(PlaceholderMovie);
  Dock(panel);
  StartMovie(movie);
}

void TFrmPreviewFlash::ShowFullScreen() { MoveAndRestart(nullptr); }

void TFrmPreviewFlash::nFullClick() { ShowFullScreen(); }

void TFrmPreviewFlash::GameFullScreen(bool full) {
  if (full) {
    // Already covering the screen (the menu's full screen), or not playing at all: the page
    // alone fills its place.
    if (DockedInto() == nullptr || isHidden()) return;
    Dock(nullptr);
    FGameFullScreen = true;
  } else if (FGameFullScreen && FrmMain != nullptr) {
    Dock(FrmMain->PnlFlash);
  }
}

void TFrmPreviewFlash::nExitFullClick() {
  if (FGameFullScreen) {
    // The game asked for the screen: it goes back where it was and plays on.
    FFlash->LeaveFullScreen();
    if (FrmMain != nullptr) Dock(FrmMain->PnlFlash);
    return;
  }
  SetModeMarks(true);
  if (FrmMain != nullptr) MoveAndRestart(FrmMain->PnlFlash);
}

void TFrmPreviewFlash::nBackClick() {
  // Unloading ends the page's full screen too; the window stays where it is until the next game.
  FGameFullScreen = false;
  FFlash->SetMovie(PlaceholderMovie);
  if (FrmMain != nullptr) FrmMain->Notebook1->setCurrentWidget(FrmMain->pic);
  close();
}

// The game runs on behind the dialog.
void TFrmPreviewFlash::mAboutClick() { ShowAbout(this); }

}  // namespace gamebox
