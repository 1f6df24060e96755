// Thumbnails taken from the games themselves: the movie plays in the program's own Flash control
// (Ruffle in a web view, never on screen) for a moment, and the picture it shows becomes a JPEG of
// the list's size. The picture fills the thumbnail: it is scaled to cover it and its middle kept,
// so nothing is stretched and no bars are left (the list pads a picture that is too small).
//
// Qt and the web engine start with the first capture, not before, so the commands that capture
// nothing never start them; later movies reuse the same player and take little more than the time
// they are played for.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "jet/value.h"
#include "tools/capture_protocol.h"

namespace gamebox {

// Safe in a signal handler: the picture or play in hand ends at its next step with an error, so
// that the camera can be taken down in order.
void RequestCaptureStop();

class ThumbnailCamera {
 public:
  explicit ThumbnailCamera(CaptureSettings settings);
  ~ThumbnailCamera();
  ThumbnailCamera(const ThumbnailCamera&) = delete;
  ThumbnailCamera& operator=(const ThumbnailCamera&) = delete;

  // The JPEG of the movie at path. Throws std::runtime_error naming the movie when it is no
  // movie the player starts, the player cannot read it or shows no frame within a bounded time, or
  // the player itself is missing.
  jet::Bytes Capture(const std::filesystem::path& movie);
  // Plays the movie for a moment (settings' after_ms): nullopt when it started and ran without
  // an error, else why not. Throws std::runtime_error when the player itself is missing.
  std::optional<std::string> Play(const std::filesystem::path& movie);

 private:
  struct Impl;
  CaptureSettings settings_;
  std::unique_ptr<Impl> impl_;  // Qt, the web engine and the player, from the first capture on
};

}  // namespace gamebox
