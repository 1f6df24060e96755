// Feeds arbitrary bytes to the SWF reader as a movie: unpacks it whole and in small pieces, reads
// its header and walks its tags and its sprites' tags. The reader promises an error value for any
// bad input; a crash, a sanitizer report, an exception, a hang or a runaway allocation is a
// finding, and so is a movie that unpacks differently when it comes in pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "swf/reader.h"

namespace {

// Far less than the reader's default, so that a small input that declares much stays quick.
constexpr std::size_t kLimit = 4 << 20;
constexpr uint16_t kDefineSprite = 39;

void Walk(std::span<const uint8_t> tags, int depth) {
  swf::TagWalker walker(tags);
  while (std::optional<swf::Tag> tag = walker.Next()) {
    const std::span<const uint8_t> body = walker.BodyOf(*tag);
    if (body.size() != tag->length) std::abort();
    // A sprite holds tags of its own after its id and frame count; sprites in sprites are not
    // played, but a reader must survive them.
    if (tag->code == kDefineSprite && body.size() >= 4 && depth < 4)
      Walk(body.subspan(4), depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> file(data, size);
  swf::Result<swf::Body> whole = swf::Unpack(file, kLimit);

  swf::Unpacker pieces(kLimit);
  for (std::size_t at = 0; at < size; at += 7) {
    if (!pieces.Feed(file.subspan(at, std::min<std::size_t>(7, size - at)))) break;
  }
  swf::Result<swf::Body> streamed = pieces.Finish();
  if (whole.ok() != streamed.ok()) std::abort();
  if (!whole) return 0;
  if (whole->bytes != streamed->bytes || whole->end != streamed->end) std::abort();
  if (whole->bytes.size() > kLimit || whole->bytes.size() > whole->header.DeclaredBodyLength()) {
    std::abort();
  }

  swf::Result<swf::MovieHeader> header = swf::ReadMovieHeader(whole->bytes);
  if (!header) return 0;
  Walk(std::span(whole->bytes).subspan(header->size), 0);
  return 0;
}
