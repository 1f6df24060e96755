// How long the game that plays is on screen, and how often games start, kept in the collection's
// play statistics. The clock runs only while the game shows: not while the program waits in the
// tray or is minimised, not with the list in front. A start counts once; the time is written
// when the game goes off screen, when another game starts or the game ends, and at quit.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace gamebox {

class PlayStatistics;

class PlayClock : public QObject {
  Q_OBJECT

 public:
  // shows: whether the game that plays is on screen now.
  PlayClock(std::function<bool()> shows, QObject* parent = nullptr);
  ~PlayClock() override;

  // Where the numbers go; null: nowhere (start-up has not read them yet).
  void SetStatistics(PlayStatistics* statistics) { statistics_ = statistics; }
  // The clock looks again whenever widget is shown, hidden, minimised or brought back.
  void Watch(QWidget* widget);

  // game (its key) starts: one more start, and the clock runs while it shows. The game before
  // ends. An empty key (a loose movie) counts nothing.
  void Start(const QString& game);
  // The game ends: its time is written.
  void Finish();
  // Looks whether the game shows now.
  void Update();

  // The game the clock is for; empty between games.
  const QString& Game() const { return game_; }
  bool Running() const { return running_; }

 signals:
  // Numbers were added to the statistics.
  void Added();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Stop();
  void Write();

  std::function<bool()> shows_;
  PlayStatistics* statistics_ = nullptr;
  QString game_;
  bool running_ = false;
  QElapsedTimer since_;
  qint64 unsaved_ms_ = 0;
  int unsaved_plays_ = 0;
  QDateTime started_;
  bool update_posted_ = false;
};

}  // namespace gamebox
