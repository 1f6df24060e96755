// Movies played from files of their own, beside the collection: one given on the command line
// once start-up has listed the games, or dropped on the main window from a file manager. Each
// plays docked as a game of the collection does, with the same player and page, titled by its
// file name and without instructions; it is no game of the catalogue, so the collection's
// favourites, recently played and games' statistics stay as they are. Its saves are kept by its
// bytes (LooseMovie::identity), apart from any collection's, in
// $XDG_DATA_HOME/gamebox/movies/saves/: the file renamed or moved finds them again.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include "common/loose_movie.h"

namespace gamebox {

class GameSaves;
class TFrmMain;

class LooseMovies : public QObject {
 public:
  // Takes what is dropped on window.
  explicit LooseMovies(TFrmMain* window);
  ~LooseMovies() override;
  LooseMovies(const LooseMovies&) = delete;
  LooseMovies& operator=(const LooseMovies&) = delete;

  // Plays the movie at path, or tells the user in an error notice why it cannot.
  void Play(const QString& path);
  // The same once start-up has listed the games (a start-up that fails plays nothing).
  void PlayAfterStartUp(const QString& path);
  // What was dropped: the first of the local files that is a movie plays; without one, a folder
  // (or a data.xyx) opens as "打开游戏合集…" opens it; else the user is told what each file is.
  void OpenDropped(const QList<QUrl>& urls);

  // Whether the movie file name (as the player names a movie's saves) is a loose movie's copy.
  bool Owns(const QString& name) const { return identities_.contains(name); }
  QJsonObject Entries(const QString& name) const;
  void Apply(const QString& name, const QJsonObject& changes);
  // The file of the loose movie that plays, copied again from its source when the temp folder
  // has lost it. Throws std::runtime_error with the message for the user.
  QString CurrentFile();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Plays the movie at path; false, with why, when it is none.
  bool TryPlay(const QString& path, QString* problem);
  GameSaves& Saves() const;

  TFrmMain* window_;
  mutable std::unique_ptr<GameSaves> saves_;
  QMap<QString, QString> identities_;  // copies' file names -> the movies' identities
  std::optional<LooseMovie> current_;
};

}  // namespace gamebox
