// SIGTERM, SIGINT and SIGHUP (a desktop logout sends them) end the program the way closing its
// main window does, so that the volume is restored and the movie file deleted. The handler only
// writes the signal's number into a pipe; the event loop reads it and reports it as a Qt signal.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace gamebox {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  // Catches the three signals from now on. Only one may exist at a time.
  explicit TerminationSignals(QObject* parent = nullptr);
  // Gives the signals their default action back.
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 signals:
  // Once per signal caught. A second signal of the same kind while the program is ending acts
  // as if nothing caught it: a program that hangs while ending can still be stopped.
  void Received(int signal_number);

 private:
  void ReadPipe();

  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace gamebox
