// The collection from the couch, with a gamepad alone. While the list is in front, the d-pad and
// the left stick move the list's current game (held, the move repeats as a held key does),
// which a frame shows; moving it starts nothing (selecting a game starts it, and the pad does not
// select). The south button starts the current game, east closes the find bar. While a game
// plays, Start plays it full screen and docks it again (as F11), and Back steps back: out of
// full screen (as Esc), and docked back to the list (as "返回列表").
//
// Every other control is the game's, as its keys say; east above all, which games get as their
// Return out of the box. Start and Back are the program's only while the game's keys leave them
// so (Start gives no key, Back none or Esc, the program's own key): a player who gave them a key
// of the game's keeps it. Likewise east, given no key, goes back to the list, from full screen
// too.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace gamebox {

class GameListDelegate;
class PlayerKeys;
class TFrmMain;

class CouchControls : public QObject {
  Q_OBJECT

 public:
  // Takes the program's part of the pads that keys reads.
  CouchControls(TFrmMain* window, GameListDelegate* list_look, PlayerKeys* keys);

  // A pad's control went down or up: true when it was the program's.
  bool Take(const QString& control, bool down);

  // A held direction moves again after this, then every kRepeatMs: a key's repeat, at a pace
  // the eye can follow over a grid of thumbnails.
  static constexpr int kRepeatDelayMs = 500;
  static constexpr int kRepeatMs = 120;

 private:
  bool ListInFront() const;
  bool GameInFront() const;
  // Whether the game's keys leave control to the program.
  bool LeftToProgram(const QString& control) const;
  bool TakeOnList(const QString& control);
  bool TakeInGame(const QString& control);
  void MoveCurrent(int key);
  void Repeat();

  TFrmMain* window_;
  GameListDelegate* list_look_;
  PlayerKeys* keys_;
  QStringList taken_;      // controls whose press was the program's: their release is too
  QList<int> directions_;  // the directions held on the list, the last pressed last
  QTimer repeat_;
};

}  // namespace gamebox
