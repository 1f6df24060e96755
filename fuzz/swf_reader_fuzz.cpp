// Feeds arbitrary bytes to the SWF reader as a movie: unpacks it whole and in small pieces, reads
// its header and walks its tags and its sprites' tags, and respells its generic font names, as a
// file and as an unpacked body. The reader promises an error value for any bad input; a crash, a
// sanitizer report, an exception, a hang or a runaway allocation is a finding, and so is a movie
// that unpacks differently when it comes in pieces, and a respelled movie that changes anything
// but the letters of names (its packing, its length, any other byte).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "swf/generic_fonts.h"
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

// Respelling changes letters of names to capitals, nothing else.
void CheckRespelled(std::span<const uint8_t> before, std::span<const uint8_t> after) {
  if (before.size() != after.size()) std::abort();
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i] &&
        !(before[i] >= 'a' && before[i] <= 'z' && after[i] == before[i] - 32))
      std::abort();
  }
}

// The respelled file unpacks whole, packed as it was, to the same movie but for the names.
void Respell(std::span<const uint8_t> file, const swf::Body& whole) {
  const std::optional<std::vector<uint8_t>> respelled = swf::RespellGenericFonts(file);
  if (!respelled) return;
  swf::Result<swf::Body> again = swf::Unpack(*respelled, kLimit);
  if (!again || again->end != swf::BodyEnd::kComplete) std::abort();
  if (again->header.packing != whole.header.packing ||
      again->header.version != whole.header.version)
    std::abort();
  CheckRespelled(whole.bytes, again->bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> file(data, size);
  // The bytes as an unpacked movie themselves: the tag walk of the respelling on anything.
  std::vector<uint8_t> body(file.begin(), file.end());
  swf::RespellGenericFontsInBody(body);
  CheckRespelled(file, body);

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
  // Only a movie that fits the limit whole: the respelling unpacks with the reader's own.
  if (whole->end == swf::BodyEnd::kComplete) Respell(file, *whole);
  return 0;
}
