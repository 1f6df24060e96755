// Flash movies (SWF files) read from bytes nobody vouches for, with no Qt: the file's header, the
// movie unpacked as FWS, CWS (zlib) or ZWS (LZMA) stores it, the movie's own header (stage, frame
// rate, frame count) and its tags. Memory stays within a limit the caller gives, whatever a header
// declares; damage comes back as an error value with a message a user can act on, never as a
// crash. The catalogue's movie rule (common/catalog_rules.h) and the fuzzer stand on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace swf {

enum class ErrorCode {
  kEmpty,           // no bytes at all
  kNotSwf,          // the file does not start with FWS, CWS or ZWS
  kCutHeader,       // the file ends inside its 8 (ZWS: 17) bytes of header
  kCutMovieHeader,  // the unpacked movie ends inside the stage's size, frame rate and count
  kCutTag,          // a tag's record header or body runs past the end
};

struct Error {
  ErrorCode code;
  std::string message;
};

// A value or the Error that stopped it.
template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // implicit, as std::expected
  Result(Error error) : value_(std::move(error)) {}
  bool ok() const { return value_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& operator*() { return std::get<0>(value_); }
  const T& operator*() const { return std::get<0>(value_); }
  T* operator->() { return &std::get<0>(value_); }
  const T* operator->() const { return &std::get<0>(value_); }
  const Error& error() const { return std::get<1>(value_); }

 private:
  std::variant<T, Error> value_;
};

enum class Packing { kNone, kZlib, kLzma };  // FWS, CWS, ZWS

// Signature, version, the whole movie's length unpacked (these 8 bytes included). ZWS goes on with
// the length of its LZMA data and the 5 bytes of LZMA properties.
inline constexpr std::size_t kFileHeaderBytes = 8;
inline constexpr std::size_t kLzmaFileHeaderBytes = 17;

struct FileHeader {
  Packing packing = Packing::kNone;
  uint8_t version = 0;
  uint32_t declared_length = 0;
  uint32_t lzma_data_length = 0;  // ZWS only; players go by the data itself, and so do we
  std::array<uint8_t, 5> lzma_properties{};

  // How many of the file's bytes the header takes: 8, or 17 for ZWS.
  std::size_t Size() const {
    return packing == Packing::kLzma ? kLzmaFileHeaderBytes : kFileHeaderBytes;
  }
  // The unpacked bytes the header declares after its own 8 (0 for a length under 8).
  uint32_t DeclaredBodyLength() const {
    return declared_length > kFileHeaderBytes ? declared_length - kFileHeaderBytes : 0;
  }
};

// The header at the start of file: kEmpty, kNotSwf or kCutHeader when there is none. A prefix of
// a signature ("CW") is kCutHeader, anything else kNotSwf.
Result<FileHeader> ReadFileHeader(std::span<const uint8_t> file);

// Why the unpacked body stops where it does.
enum class BodyEnd {
  kComplete,    // all the bytes the header declares
  kLimit,       // the caller's limit, short of what the header declares
  kFileEnds,    // the file (or the bytes fed so far) ends first
  kPackedEnds,  // the packed stream ends, whole, before the declared length
  kDamaged,     // the packed data does not unpack from here on
  kTooLarge,    // unpacking would take more memory than the reader allows
};

struct Body {
  FileHeader header;
  // The movie unpacked, from its 9th byte on (where the stage's size starts), never longer than
  // the header declares nor than the limit.
  std::vector<uint8_t> bytes;
  BodyEnd end = BodyEnd::kComplete;
  // For every end but kComplete and kLimit: what happened, as "truncated: ..." or "damaged: ...".
  std::string problem;
};

// The limit when none is given: far over the largest Flash game, far under a declared 4 GiB.
inline constexpr std::size_t kDefaultBodyLimit = std::size_t{256} << 20;
// What the LZMA decoder may take for its dictionary.
inline constexpr uint64_t kLzmaMemoryLimit = uint64_t{128} << 20;

// Unpacks a movie as its bytes stream by, keeping at most limit bytes of body: a check that needs
// only the movie's header reads a movie of any size in a few kilobytes.
class Unpacker {
 public:
  explicit Unpacker(std::size_t limit = kDefaultBodyLimit);
  ~Unpacker();
  Unpacker(const Unpacker&) = delete;
  Unpacker& operator=(const Unpacker&) = delete;

  // The file's next bytes. False once no more are wanted: the body is as long as it will be, or
  // the file is no movie.
  bool Feed(std::span<const uint8_t> bytes);
  // The file's header once its bytes have come, else nullptr.
  const FileHeader* header() const;
  // The body unpacked so far.
  std::span<const uint8_t> body() const;
  // After the last bytes: the header's Error, or the body as far as it goes.
  Result<Body> Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A whole file at once, as Unpacker does it.
Result<Body> Unpack(std::span<const uint8_t> file, std::size_t limit = kDefaultBodyLimit);

struct Rect {
  int32_t x_min = 0;
  int32_t x_max = 0;
  int32_t y_min = 0;
  int32_t y_max = 0;
};

// What comes right after the file's header, unpacked: all a player needs before it starts.
struct MovieHeader {
  Rect stage;               // in twips, 1/20 pixel
  uint16_t frame_rate = 0;  // frames per second in 8.8 fixed point
  uint16_t frame_count = 0;
  std::size_t size = 0;  // its bytes: the first tag follows them
};

// How many bytes the movie header takes, which its first byte tells (the rectangle's bit width).
std::size_t MovieHeaderSize(uint8_t first_byte);
// The movie header at the start of body (Body::bytes); kCutMovieHeader when body is too short.
Result<MovieHeader> ReadMovieHeader(std::span<const uint8_t> body);

struct Tag {
  uint16_t code = 0;
  uint32_t length = 0;          // of its body
  std::size_t offset = 0;       // of its record header, in the bytes walked
  std::size_t body_offset = 0;  // of its body: 2 bytes after offset, 6 for the long form
};

// The tags of a movie (its body after the movie header) or of a sprite (DefineSprite's body after
// its id and frame count), one at a time, up to the End tag (code 0) or the end of the bytes.
class TagWalker {
 public:
  explicit TagWalker(std::span<const uint8_t> tags) : tags_(tags) {}
  // The next tag; nullopt after the End tag, at the end of the bytes, or on an error().
  std::optional<Tag> Next();
  // Set when a tag ran past the end (kCutTag); the walk stops there.
  const std::optional<Error>& error() const { return error_; }
  std::span<const uint8_t> BodyOf(const Tag& tag) const {
    return tags_.subspan(tag.body_offset, tag.length);
  }

 private:
  std::span<const uint8_t> tags_;
  std::size_t at_ = 0;
  std::size_t count_ = 0;
  bool ended_ = false;
  std::optional<Error> error_;
};

}  // namespace swf
