// The tool's side of gamebox-catalog-capture (capture_protocol.h): a helper starts with the
// first picture or play, and ends with its object. A CapturePool runs several helpers side by
// side, each with a web engine of its own, so that many movies play at once.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "jet/value.h"
#include "tools/capture_protocol.h"

namespace gamebox {

// A movie the player cannot use: the helper goes on with the next one.
struct MovieRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The helper ended (or was ended) while it had a request.
struct HelperLost : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// INT, TERM or HUP came while the tool worked (see StopOnSignals).
struct Stopped : std::runtime_error {
  explicit Stopped(int signal)
      : std::runtime_error("stopped by signal " + std::to_string(signal)), signal(signal) {}
  int signal;
};

// From now on INT, TERM and HUP only ask the tool to stop: the work in hand throws Stopped at
// its next step, so that everything it made (helpers, temporary files) goes on the way out.
void StopOnSignals();
// Throws Stopped when one of those signals came.
void ThrowIfStopped();

class CaptureClient {
 public:
  explicit CaptureClient(CaptureSettings settings) : settings_(std::move(settings)) {}
  ~CaptureClient();
  CaptureClient(const CaptureClient&) = delete;
  CaptureClient& operator=(const CaptureClient&) = delete;

  // A JPEG of the movie. Throws MovieRefused ("MOVIE: why") for a movie the player cannot
  // show, HelperLost when the helper ends meanwhile, std::runtime_error when it is missing or
  // fails.
  jet::Bytes Capture(const std::filesystem::path& movie);
  // nullopt when the movie starts and plays for a moment; else why not.
  std::optional<std::string> Play(const std::filesystem::path& movie);

  // Capture in two halves, for several helpers at once: the request, then (once reply_fd() can
  // be read) its answer.
  void BeginCapture(const std::filesystem::path& movie);
  int reply_fd() const { return from_helper_; }
  jet::Bytes EndCapture();
  // Ends the helper at once (one that hangs); the next request starts another.
  void Kill();

 private:
  void Start();
  void Send(const std::string& request, const std::filesystem::path& movie);
  std::string ReadLine();
  [[noreturn]] void Lost();
  void Reap(int signal);

  CaptureSettings settings_;
  pid_t pid_ = -1;
  int to_helper_ = -1;
  int from_helper_ = -1;
};

// Pictures of many movies, taken by up to jobs helpers at a time.
class CapturePool {
 public:
  CapturePool(CaptureSettings settings, std::size_t jobs);

  struct Outcome {
    std::size_t index;                  // of the movie in the list given
    std::optional<jet::Bytes> picture;  // its thumbnail, or
    std::string refusal;                // why there is none
  };
  // Takes a picture of each of movies, calling done as each one is over (in the order they end).
  // Throws std::runtime_error when the player itself cannot work (missing, or every helper
  // ends at once), Stopped on a signal.
  void CaptureAll(const std::vector<std::filesystem::path>& movies,
                  const std::function<void(Outcome)>& done);

  std::size_t jobs() const { return jobs_; }

 private:
  CaptureSettings settings_;
  std::size_t jobs_;
};

// How many helpers this machine runs well side by side: one a processor, as memory allows.
std::size_t DefaultCaptureJobs();

}  // namespace gamebox
