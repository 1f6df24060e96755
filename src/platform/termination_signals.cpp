#include "platform/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

namespace gamebox {

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends; the handler sees the write end only.
volatile sig_atomic_t write_end = -1;
int read_end = -1;

extern "C" void OnSignal(int signal_number) {
  const int saved = errno;  // the interrupted code may be looking at it
  const auto byte = static_cast<unsigned char>(signal_number);
  // Non-blocking: should the pipe ever be full, the signal is dropped rather than the program
  // stopped inside its handler.
  [[maybe_unused]] const ssize_t written = ::write(write_end, &byte, 1);
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  if (read_end >= 0) throw std::logic_error("TerminationSignals exists already");
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("cannot make a pipe for signals: ") +
                             std::strerror(errno));
  }
  read_end = ends[0];
  write_end = ends[1];
  notifier_ = new QSocketNotifier(read_end, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::ReadPipe);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND: the handler runs once; the same signal again does what it does by default.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int signal_number : kSignals) ::sigaction(signal_number, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kSignals) ::sigaction(signal_number, &action, nullptr);
  delete notifier_;
  ::close(read_end);
  ::close(write_end);
  read_end = -1;
  write_end = -1;
}

void TerminationSignals::ReadPipe() {
  unsigned char byte = 0;
  while (::read(read_end, &byte, 1) == 1) emit Received(byte);
}

}  // namespace gamebox
