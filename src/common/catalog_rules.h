// The catalogue's rules as the player applies them, in one place for the player and the
// catalogue tool (no Qt): how a title is listed, which file a game's movie is written to, which
// movies the player starts, which thumbnails the list reads and how it decodes them. The tool's
// create, add, set and check all judge by these, so they say what the player would do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace gamebox {

// Catalogue texts (titles, the catalogue's title, file names, memos) are trimmed of leading and
// trailing characters with codes 0 to 32. The list shows a game by its trimmed title and finds
// it by that; the first game of a trimmed title is the one it launches.
std::string TrimCatalogText(std::string_view text);

// The name of the file a game's movie is written to: the part of its trimmed swfname after the
// last "\", "/" or ":". nullopt when that names no file of its own (empty, "." or "..", or with a
// NUL in it): the player refuses to launch such a game.
std::optional<std::string> MovieFileName(std::string_view swfname);

// Whether the player starts a movie, decided from its bytes as they stream by (little memory
// for a stored or zlib-packed movie; an LZMA-packed one may need a dictionary as large as the
// movie, 128 MiB at most). The player (Ruffle) refuses a file
// that is not a Flash movie (FWS, CWS or ZWS), gives version 0, or whose header, once unpacked,
// does not hold the stage's size, frame rate and frame count. Everything past that it plays as
// far as it goes, as Flash Player did: a header that announces more bytes than the file holds,
// packed data that breaks off or is damaged further on. So those are no problem here either.
class SwfCheck {
 public:
  SwfCheck();
  ~SwfCheck();
  SwfCheck(const SwfCheck&) = delete;
  SwfCheck& operator=(const SwfCheck&) = delete;

  void Feed(std::span<const uint8_t> bytes);
  // Whether the bytes fed so far decide: further ones would change nothing, and Finish may be
  // asked now (a file that is no movie is known by its first bytes).
  bool Decided() const;
  // After the last bytes: nullopt for a movie the player starts, else why it does not, as
  // "not a Flash movie (an SWF file starts with FWS, CWS or ZWS)".
  std::optional<std::string> Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The list's thumbnails are this size; a picture is cut or padded to it, anchored at the top
// left, never scaled.
inline constexpr int kThumbnailWidth = 130;
inline constexpr int kThumbnailHeight = 91;
// A Jet 4 file stops at 2 GB, so no catalogue holds a larger movie; a movie played from its own
// file is held to the same.
inline constexpr uint64_t kLargestMovieBytes = uint64_t{1} << 31;

// A thumbnail is a few kilobytes; a blob longer than this is not read at all, and the game is
// listed without its picture.
inline constexpr uint64_t kLargestThumbnailBytes = 32 << 20;

// "JPEG error #N (detail)", N being libjpeg's message number. Also for empty data.
class JpegError : public std::runtime_error {
 public:
  JpegError(int code, const std::string& detail);
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// libjpeg's default decompression at full scale to 24-bit colour, of only the part of a picture
// that a thumbnail keeps: rows and columns past it are not decoded. One decoder serves many
// pictures, one at a time.
class ThumbnailJpeg {
 public:
  // Throws JpegError (no memory for the decoder).
  ThumbnailJpeg();
  ~ThumbnailJpeg();
  ThumbnailJpeg(const ThumbnailJpeg&) = delete;
  ThumbnailJpeg& operator=(const ThumbnailJpeg&) = delete;

  // Decodes the top-left width x height of jpeg into pixels (0xffRRGGBB each; rows stride bytes
  // apart); pixels the picture does not reach are left as they were. With pixels null the rows
  // are decoded and thrown away: whether the thumbnail can be shown. Warnings are ignored, so a
  // damaged picture is decoded as far as it goes. Throws JpegError.
  void Decode(std::span<const uint8_t> jpeg, int width, int height, uint32_t* pixels,
              std::ptrdiff_t stride);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Why the list would show no picture for a thumbnail of length bytes, or nullopt.
std::optional<std::string> ThumbnailLengthProblem(uint64_t length);
// Why the list would show no picture for jpeg (decoded as the list decodes it), or nullopt:
// "not a JPEG", "empty, not a JPEG", or "cannot be decoded: JPEG error #N (detail)".
std::optional<std::string> ThumbnailProblem(std::span<const uint8_t> jpeg);

}  // namespace gamebox
