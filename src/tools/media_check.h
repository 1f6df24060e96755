// Whether a movie can be used, decided from its bytes without Qt: a Flash movie must be as long
// as its header says and a packed one must unpack. Movies are checked as they stream by, so a
// movie of any size costs a few hundred kilobytes at most. (Thumbnails are judged by the
// catalogue's rules, common/catalog_rules.h.)
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace gamebox {

class SwfCheck {
 public:
  // unpack_lzma: also unpack an LZMA-packed (ZWS) body. Without it only its length is checked.
  explicit SwfCheck(bool unpack_lzma = true);
  ~SwfCheck();
  SwfCheck(const SwfCheck&) = delete;
  SwfCheck& operator=(const SwfCheck&) = delete;

  void Feed(std::span<const uint8_t> bytes);
  // After the last bytes: nullopt for a whole movie, else what is wrong with it, as
  // "truncated: the header announces 5000 bytes of movie, it holds 2500".
  std::optional<std::string> Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The movie file at path, streamed through SwfCheck. Throws std::runtime_error "PATH: problem"
// (or "cannot open PATH: ...").
void CheckMovieFile(const std::filesystem::path& path, bool unpack_lzma = true);

}  // namespace gamebox
