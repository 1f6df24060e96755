// The keys games get beside the keyboard: from gamepads, and from keys the user remapped, each
// game with its own settings (or the collection's default). The main window hands it the
// collection, tells it which game starts, and opens its settings from the menus.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "input/game_keys.h"
#include "input/gamepad_reader.h"
#include "userdata/key_settings.h"

class QWidget;

namespace gamebox {

class CollectionIdentity;

class PlayerKeys : public QObject {
  Q_OBJECT

 public:
  // window: the main window, over which the settings show. The keys go to the player window's
  // game (FrmPreviewFlash) while it is on screen.
  explicit PlayerKeys(QWidget* window);
  ~PlayerKeys() override;

  // The collection's settings; before it, games play with the built-in keys.
  void SetCollection(const CollectionIdentity& collection);
  // Starts reading gamepads (once): on a thread of its own, so nothing waits for it.
  void StartPads();
  // The game with that key (as favourites know it) starts: its keys from now on.
  void GameStarts(const QString& game);
  // The player window: pads are read closely while it shows.
  void WatchPlayer(QWidget* player);
  // Asked first of every change of a pad's control: true when the program took it for a
  // command of its own (the game then gets nothing of it).
  using ProgramControls = std::function<bool(const QString& control, bool down)>;
  void SetProgramControls(ProgramControls controls) { program_controls_ = std::move(controls); }

  // "手柄与按键…": the collection's default. "按键设置…": one game's, from its next start.
  void EditDefault();
  void EditGame(const QString& game, const QString& title);

  GameKeys* Keys() const { return keys_.get(); }
  GamepadReader* Pads() const { return pads_.get(); }
  KeySettings* Settings() const { return settings_.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  QPointer<QWidget> player_;
  std::unique_ptr<KeySettings> settings_;
  std::unique_ptr<GameKeys> keys_;
  std::unique_ptr<GamepadReader> pads_;
  ProgramControls program_controls_;
};

}  // namespace gamebox
