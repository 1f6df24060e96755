// Whether a movie file can be used, by the player's own rule (SwfCheck in common/catalog_rules.h),
// decided from its bytes without Qt as they stream by.
#pragma once

#include <filesystem>

namespace gamebox {

// The movie file at path, streamed through SwfCheck. Throws std::runtime_error "PATH: problem"
// (or "cannot open PATH: ...") for one the player would not start.
void CheckMovieFile(const std::filesystem::path& path);

}  // namespace gamebox

#include <cstdint>
#include <vector>

namespace gamebox {

// The thumbnail of a game whose movie gave no picture of its own: a plain grey JPEG of the
// given size, which the list shows as it shows any other.
std::vector<uint8_t> PlaceholderThumbnail(int width, int height);

}  // namespace gamebox
