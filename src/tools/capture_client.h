// The tool's side of gamebox-catalog-capture (capture_protocol.h): the helper starts with the
// first picture or play, and ends with this object.
#pragma once

#include <sys/types.h>

#include <filesystem>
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

class CaptureClient {
 public:
  explicit CaptureClient(CaptureSettings settings) : settings_(std::move(settings)) {}
  ~CaptureClient();
  CaptureClient(const CaptureClient&) = delete;
  CaptureClient& operator=(const CaptureClient&) = delete;

  // A JPEG of the movie. Throws MovieRefused ("MOVIE: why") for a movie the player cannot
  // show, std::runtime_error when the helper is missing or fails.
  jet::Bytes Capture(const std::filesystem::path& movie);
  // nullopt when the movie starts and plays for a moment; else why not.
  std::optional<std::string> Play(const std::filesystem::path& movie);

 private:
  void Start();
  void Send(const std::string& request, const std::filesystem::path& movie);
  std::string ReadLine();
  [[noreturn]] void Lost();

  CaptureSettings settings_;
  pid_t pid_ = -1;
  int to_helper_ = -1;
  int from_helper_ = -1;
};

}  // namespace gamebox
