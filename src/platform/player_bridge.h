// What the player's page tells the Flash control: the one object the page's web channel carries.
// The page reaches it from a script world of its own (bridge_world.js), so neither the page's own
// scripts nor anything a game brings can call it; each call is a report about the movie numbered
// serial (the control's count of movies handed to the page).
#pragma once

#include <QObject>
#include <QString>

namespace gamebox {

class PlayerBridge : public QObject {
  Q_OBJECT

 public:
  // Why the page cannot play a movie.
  enum class Failure {
    kMovie,          // Ruffle cannot play it: not a movie it reads
    kPlayerVersion,  // the page runs under a Ruffle other than the one it is written for
  };
  Q_ENUM(Failure)

  using QObject::QObject;

  // The page's side of the bridge, for the page's own script world: Qt's qwebchannel.js and
  // the script that takes the page's reports to this object, registered as "program".
  static QString PageWorldScript();

  // Called by the page.
  Q_INVOKABLE void shown(int serial);
  // reason: "movie" or "ruffle-version"; any other is taken as "movie".
  Q_INVOKABLE void failed(int serial, const QString& reason);
  Q_INVOKABLE void savesChanged();
  Q_INVOKABLE void warmedUp();

 signals:
  void Shown(int serial);
  void Failed(int serial, gamebox::PlayerBridge::Failure failure);
  // A game changed its saves; the page keeps the changes until they are taken.
  void SavesChanged();
  // The page's warm-up before the first game is over.
  void WarmedUp();
};

}  // namespace gamebox
