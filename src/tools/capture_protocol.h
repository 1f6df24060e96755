// How gamebox-catalog talks to gamebox-catalog-capture, the helper beside it that takes pictures
// and plays movies with the player's Flash control, so that the tool itself never loads Qt.
//
// The helper is started as
//   gamebox-catalog-capture --size WxH --after-ms N [--player DIR]
// and reads requests on its standard input, each a list of NUL-terminated fields:
//   "capture" MOVIE      a thumbnail of the movie file
//   "play" MOVIE         play the movie for a moment
// For each it answers on its standard output with one line, then for "capture" the picture:
//   "ok LENGTH\n" followed by LENGTH bytes of JPEG ("ok 0\n" for a movie that plays)
//   "refused TEXT\n"     the movie cannot be used (TEXT: why, on one line)
//   "error TEXT\n"       the helper cannot go on (the player is missing, ...)
// It ends when its standard input does.
#pragma once

#include <filesystem>
#include <optional>

namespace gamebox {

inline constexpr char kCaptureHelperName[] = "gamebox-catalog-capture";

struct CaptureSettings {
  int width = 130;  // the game list's thumbnails
  int height = 91;
  int after_ms = 1500;  // how long the movie plays after its first frame
  // The player's page and Ruffle; without it, "player" beside the executable, else the build's.
  std::optional<std::filesystem::path> player_dir;
};

}  // namespace gamebox
