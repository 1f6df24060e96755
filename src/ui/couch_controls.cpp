#include "ui/couch_controls.h"

#include <QApplication>
#include <utility>

#include "input/game_keys.h"
#include "platform/error_box.h"
#include "platform/input_composition.h"
#include "ui/game_list_delegate.h"
#include "ui/player_keys.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_main.h"

namespace gamebox {

namespace {

// The list's move of a direction control (d-pad or left stick), or 0 for any other control.
int DirectionKey(const QString& control) {
  static const std::pair<const char*, int> kDirections[] = {
      {"dpad-up", Qt::Key_Up},       {"dpad-down", Qt::Key_Down},  {"dpad-left", Qt::Key_Left},
      {"dpad-right", Qt::Key_Right}, {"left-up", Qt::Key_Up},      {"left-down", Qt::Key_Down},
      {"left-left", Qt::Key_Left},   {"left-right", Qt::Key_Right}};
  for (const auto& [name, key] : kDirections) {
    if (control == QLatin1String(name)) return key;
  }
  return 0;
}

// A menu or a dialog over the program has the user's attention, as it has the keyboard's.
bool SomethingOver() {
  return QApplication::activePopupWidget() != nullptr ||
         QApplication::activeModalWidget() != nullptr || InputComposition::Open();
}

}  // namespace

CouchControls::CouchControls(TFrmMain* window, GameListDelegate* list_look, PlayerKeys* keys)
    : QObject(window), window_(window), list_look_(list_look), keys_(keys) {
  repeat_.setTimerType(Qt::PreciseTimer);
  connect(&repeat_, &QTimer::timeout, this, &CouchControls::Repeat);
  keys_->SetProgramControls(
      [this](const QString& control, bool down) { return Take(control, down); });
}

bool CouchControls::Take(const QString& control, bool down) {
  if (!down) {
    if (!taken_.removeOne(control)) return false;
    if (const int key = DirectionKey(control); key != 0) {
      directions_.removeOne(key);
      if (directions_.isEmpty()) repeat_.stop();
    }
    return true;
  }
  const bool taken = ListInFront() ? TakeOnList(control) : GameInFront() && TakeInGame(control);
  if (taken) taken_.append(control);
  return taken;
}

bool CouchControls::ListInFront() const {
  // Only for the user at this program: a pad in the hand of someone playing elsewhere starts
  // nothing here.
  return window_->isActiveWindow() && !window_->isMinimized() &&
         window_->Notebook1->currentWidget() == window_->pic &&
         window_->ListViewSkin->isVisible() && !SomethingOver();
}

bool CouchControls::GameInFront() const {
  return FrmPreviewFlash != nullptr && FrmPreviewFlash->isVisible() &&
         !FrmPreviewFlash->window()->isMinimized() && !SomethingOver();
}

bool CouchControls::LeftToProgram(const QString& control) const {
  const QString key = keys_->Keys()->Mapping().pad.value(control);
  return key.isEmpty() || (control == QLatin1String("back") && key == QLatin1String("Esc"));
}

bool CouchControls::TakeOnList(const QString& control) {
  if (const int key = DirectionKey(control); key != 0) {
    MoveCurrent(key);
    directions_.removeOne(key);
    directions_.append(key);
    repeat_.start(kRepeatDelayMs);
    return true;
  }
  if (control == QLatin1String("south")) {
    RunHandler([this] { window_->PlayCurrentGame(); });
    return true;
  }
  if (control == QLatin1String("east")) {
    if (window_->FindBarOpen()) window_->CloseFindBar();
    return true;
  }
  return false;
}

bool CouchControls::TakeInGame(const QString& control) {
  if (control == QLatin1String("start") && LeftToProgram(control)) {
    RunHandler([this] { window_->FullScreenKey(); });
    return true;
  }
  if (control == QLatin1String("east") && LeftToProgram(control)) {
    // Out of full screen and back to the list at once, as "返回游戏列表" of the player's menu.
    RunHandler([this] { window_->BBtnListClick(); });
    return true;
  }
  if (control == QLatin1String("back") && LeftToProgram(control)) {
    if (FrmPreviewFlash->DockedInto() == nullptr) {
      RunHandler([this] { window_->WMHotKey(); });
    } else {
      RunHandler([this] { window_->BBtnListClick(); });
    }
    return true;
  }
  return false;
}

void CouchControls::MoveCurrent(int key) {
  if (!list_look_->MarksCurrent()) {
    // From the first move on, the list shows where the pad is.
    list_look_->SetMarkCurrent(true);
    window_->ListViewSkin->viewport()->update();
  }
  window_->ListViewSkin->MoveCurrent(key);
}

void CouchControls::Repeat() {
  if (directions_.isEmpty() || !ListInFront()) {
    repeat_.stop();
    return;
  }
  MoveCurrent(directions_.last());
  if (repeat_.interval() != kRepeatMs) repeat_.setInterval(kRepeatMs);
}

}  // namespace gamebox
