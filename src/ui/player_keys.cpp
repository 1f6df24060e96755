/*
 * Gamepad changes go first to the program's own commands (program_controls_) and only otherwise to
 * GameKeys, which sends keys to the player's page. The gamepad reader is created on first need and
 * listens only while the watched player window is visible, which the event filter tracks.
 * GameStarts picks the mapping: the game's own from the collection's KeySettings, or the built-in
 * one before SetCollection. Both edit dialogs store std::nullopt instead of a mapping equal to
 * their fallback.
 */
#include "ui/player_keys.h"

#include <QEvent>
#include <QWebEngineView>
#include <QWidget>

#include "platform/shell.h"
#include "ui/key_settings_dialog.h"
#include "ui/preview_flash_unit.h"

namespace gamebox {

PlayerKeys::PlayerKeys(QWidget* window) : QObject(window), window_(window) {
  // The target is looked up on every use, so it is null before the player exists or while it has
  // no web view.
  keys_ = std::make_unique<GameKeys>([]() -> QWidget* {
    if (FrmPreviewFlash == nullptr || FrmPreviewFlash->FFlash->View() == nullptr) return nullptr;
    // The web view hands the keyboard to the widget that draws the page.
    return FrmPreviewFlash->FFlash->View()->focusProxy();
  });
}

PlayerKeys::~PlayerKeys() = default;

void PlayerKeys::SetCollection(const CollectionIdentity& collection) {
  settings_ = std::make_unique<KeySettings>(collection);
}

void PlayerKeys::StartPads() {
  // Returning early also keeps the connection below from being made twice, which would deliver
  // each pad change twice.
  if (pads_ != nullptr) return;
  pads_ = std::make_unique<GamepadReader>();
  connect(pads_.get(), &GamepadReader::ControlChanged, keys_.get(),
          [this](const QString& control, bool down) {
            if (program_controls_ && program_controls_(control, down)) return;
            keys_->ControlChanged(control, down);
          });
  // This only sets the starting state; after it, the player's Show and Hide events switch
  // listening. player_ is a QPointer, so a destroyed player reads as null here.
  pads_->SetListening(player_ != nullptr && player_->isVisible());
}

void PlayerKeys::GameStarts(const QString& game) {
  StartPads();
  keys_->SetMapping(settings_ != nullptr ? settings_->ForGame(game) : KeyMapping::BuiltIn());
}

void PlayerKeys::WatchPlayer(QWidget* player) {
  // The old player loses the filter, so its Show and Hide events stop switching the pads.
  if (player_ != nullptr) player_->removeEventFilter(this);
  player_ = player;
  player->installEventFilter(this);
}

bool PlayerKeys::eventFilter(QObject* watched, QEvent* event) {
  if (watched == player_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    // (Keys held for a game that hides are let go by GameKeys itself.)
    if (pads_ != nullptr) pads_->SetListening(event->type() == QEvent::Show);
  }
  return QObject::eventFilter(watched, event);
}

void PlayerKeys::EditDefault() {
  if (settings_ == nullptr) return;
  KeySettingsDialog dialog(
      QStringLiteral("手柄与按键"),
      QStringLiteral("所有游戏默认使用的按键。要为一个游戏单独设置，请在游戏列表中右键点它，"
                     "选“按键设置…”。"),
      settings_->Default(), KeyMapping::BuiltIn(), window_);
  if (dialog.exec() != QDialog::Accepted) return;
  const KeyMapping& chosen = dialog.Mapping();
  // Choosing exactly the built-in mapping stores no default of its own.
  if (!settings_->SetDefault(chosen == KeyMapping::BuiltIn() ? std::nullopt
                                                             : std::optional(chosen))) {
    ShowNotice(3, QStringLiteral("按键设置无法保存到 %1。").arg(settings_->File()));
  }
}

void PlayerKeys::EditGame(const QString& game, const QString& title) {
  if (settings_ == nullptr) return;
  // The fallback is read before the dialog runs so that the comparison below uses the same default
  // the dialog offered.
  const KeyMapping fallback = settings_->Default();
  KeySettingsDialog dialog(
      QStringLiteral("按键设置 - %1").arg(title),
      QStringLiteral("“%1”使用的按键，从下次启动这个游戏起生效。“恢复默认”使用所有游戏的默认按键。")
          .arg(title),
      settings_->ForGame(game), fallback, window_);
  if (dialog.exec() != QDialog::Accepted) return;
  const KeyMapping& chosen = dialog.Mapping();
  if (!settings_->SetForGame(game, chosen == fallback ? std::nullopt : std::optional(chosen))) {
    ShowNotice(3, QStringLiteral("按键设置无法保存到 %1。").arg(settings_->File()));
  }
}

}  // namespace gamebox
