#include "swf/generic_fonts.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string_view>

namespace swf {

namespace {

constexpr std::array<std::string_view, 3> kNames = {"_sans", "_serif", "_typewriter"};

enum Code : uint16_t {
  kEnd = 0,
  kDefineButton = 7,
  kDoAction = 12,
  kDefineFontInfo = 13,
  kPlaceObject2 = 26,
  kDefineButton2 = 34,
  kDefineEditText = 37,
  kDefineSprite = 39,
  kDefineFont2 = 48,
  kDoInitAction = 59,
  kDefineFontInfo2 = 62,
  kPlaceObject3 = 70,
  kDoAbcOld = 72,
  kDefineFont3 = 75,
  kDoAbc = 82,
};

bool Holds(std::span<const uint8_t> bytes, std::size_t at, std::string_view name) {
  return at + name.size() <= bytes.size() &&
         std::memcmp(bytes.data() + at, name.data(), name.size()) == 0;
}

// "_sans" becomes "_Sans": one letter changed, so that the movie packs as small as it did.
void Capitalize(std::span<uint8_t> bytes, std::size_t at) {
  bytes[at + 1] = static_cast<uint8_t>(std::toupper(bytes[at + 1]));
}

class Respeller {
 public:
  std::size_t count = 0;

  void Tags(std::span<uint8_t> tags, int depth) {
    TagWalker walker(tags);
    while (std::optional<Tag> tag = walker.Next()) {
      // BodyOf is read-only; the same bytes, writable.
      const std::span<uint8_t> body = tags.subspan(tag->body_offset, tag->length);
      switch (tag->code) {
        case kDefineFont2:
        case kDefineFont3:  // id, flags, language, the name's length, the name
          if (body.size() > 4) FontName(body.subspan(5), body[4]);
          break;
        case kDefineFontInfo:
        case kDefineFontInfo2:  // id, the name's length, the name
          if (body.size() > 2) FontName(body.subspan(3), body[2]);
          break;
        case kDefineSprite:  // id, frame count, its own tags
          if (body.size() > 4 && depth < 8) Tags(body.subspan(4), depth + 1);
          break;
        case kDoAction:
        case kDoInitAction:
        case kDefineButton:
        case kDefineButton2:
        case kPlaceObject2:  // its clip actions
        case kPlaceObject3:
          ActionStrings(body);
          break;
        case kDefineEditText:
          HtmlFaces(body);
          break;
        case kDoAbc: {  // flags, a name ending in NUL, then the code
          const auto name_end = std::find(body.begin() + std::min<std::size_t>(4, body.size()),
                                          body.end(), uint8_t{0});
          if (name_end != body.end()) AbcStrings(body.subspan(name_end - body.begin() + 1));
          break;
        }
        case kDoAbcOld:
          AbcStrings(body);
          break;
        default:
          break;
      }
    }
  }

 private:
  // A whole name of `length` bytes at the start of bytes (trailing NULs allowed).
  void FontName(std::span<uint8_t> bytes, std::size_t length) {
    if (length > bytes.size()) return;
    while (length > 0 && bytes[length - 1] == 0) --length;
    for (const std::string_view name : kNames) {
      if (length == name.size() && Holds(bytes, 0, name)) Respell(bytes, 0);
    }
  }

  // The strings of AVM1 actions (pushed values and constant pools) end in NUL and follow a NUL
  // (the type of a pushed string, or the end of the string before).
  void ActionStrings(std::span<uint8_t> bytes) {
    for (const std::string_view name : kNames) {
      for (std::size_t at = 0; at + name.size() + 1 < bytes.size(); ++at) {
        if (bytes[at] == 0 && bytes[at + 1 + name.size()] == 0 && Holds(bytes, at + 1, name)) {
          Respell(bytes, at + 1);
        }
      }
    }
  }

  // face="_sans" (or in single quotes) in the HTML a text field starts with.
  void HtmlFaces(std::span<uint8_t> bytes) {
    constexpr std::string_view kFace = "face=";
    for (const std::string_view name : kNames) {
      for (std::size_t at = kFace.size() + 1; at + name.size() < bytes.size(); ++at) {
        const uint8_t quote = bytes[at - 1];
        if ((quote != '"' && quote != '\'') || bytes[at + name.size()] != quote) continue;
        if (!Holds(bytes, at, name)) continue;
        const std::size_t attribute = at - 1 - kFace.size();
        bool face = true;
        for (std::size_t i = 0; i < kFace.size(); ++i) {
          face = face && std::tolower(bytes[attribute + i]) == kFace[i];
        }
        if (face) Respell(bytes, at);
      }
    }
  }

  // The strings of an ABC file's constant pool, each whole. A pool that ends early is left
  // where it ends.
  void AbcStrings(std::span<uint8_t> abc) {
    std::size_t at = 4;  // minor and major version
    const auto u30 = [&](uint32_t* value) {
      *value = 0;
      for (int shift = 0; shift < 35; shift += 7) {
        if (at >= abc.size()) return false;
        const uint8_t byte = abc[at++];
        *value |= static_cast<uint32_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) break;
      }
      return true;
    };
    const auto pool_size = [&](uint32_t* n) {
      if (!u30(n)) return false;
      *n = *n > 0 ? *n - 1 : 0;
      return true;
    };
    uint32_t n = 0;
    uint32_t skipped = 0;
    for (int pool = 0; pool < 2; ++pool) {  // integers, unsigned integers
      if (!pool_size(&n)) return;
      for (; n > 0; --n) {
        if (!u30(&skipped)) return;
      }
    }
    if (!pool_size(&n)) return;  // doubles
    if (n > (abc.size() - std::min(at, abc.size())) / 8) return;
    at += std::size_t{8} * n;
    if (!pool_size(&n)) return;
    for (; n > 0; --n) {
      uint32_t length = 0;
      if (!u30(&length) || length > abc.size() - at) return;
      for (const std::string_view name : kNames) {
        if (length == name.size() && Holds(abc, at, name)) Respell(abc, at);
      }
      at += length;
    }
  }

  void Respell(std::span<uint8_t> bytes, std::size_t at) {
    Capitalize(bytes, at);
    ++count;
  }
};

std::vector<uint8_t> Deflate(std::span<const uint8_t> body) {
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  std::vector<uint8_t> packed(size);
  if (compress2(packed.data(), &size, body.data(), static_cast<uLong>(body.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  packed.resize(size);
  return packed;
}

// What liblzma's .lzma encoder writes: the 5 bytes of properties, the unpacked length (8 bytes),
// the packed data.
std::vector<uint8_t> LzmaAlone(std::span<const uint8_t> body) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT)) return {};
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&stream, &options) != LZMA_OK) return {};
  std::vector<uint8_t> packed(body.size() + body.size() / 2 + 1024);
  stream.next_in = body.data();
  stream.avail_in = body.size();
  stream.next_out = packed.data();
  stream.avail_out = packed.size();
  const lzma_ret done = lzma_code(&stream, LZMA_FINISH);
  const std::size_t size = stream.total_out;
  lzma_end(&stream);
  if (done != LZMA_STREAM_END || size < 13) return {};
  packed.resize(size);
  return packed;
}

void PutLe32(std::vector<uint8_t>& out, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::size_t RespellGenericFontsInBody(std::span<uint8_t> body) {
  const Result<MovieHeader> header = ReadMovieHeader(body);
  if (!header) return 0;
  Respeller respeller;
  respeller.Tags(body.subspan(header->size), 0);
  return respeller.count;
}

std::vector<uint8_t> Pack(const FileHeader& header, std::span<const uint8_t> body) {
  static constexpr std::array<char, 3> kSignatures[] = {
      {'F', 'W', 'S'}, {'C', 'W', 'S'}, {'Z', 'W', 'S'}};
  if (body.size() > 0xFFFFFFFFu - kFileHeaderBytes) return {};
  std::vector<uint8_t> packed;
  std::vector<uint8_t> out(header.packing == Packing::kLzma ? kLzmaFileHeaderBytes
                                                            : kFileHeaderBytes);
  switch (header.packing) {
    case Packing::kNone:
      break;
    case Packing::kZlib:
      packed = Deflate(body);
      if (packed.empty()) return {};
      break;
    case Packing::kLzma: {
      const std::vector<uint8_t> alone = LzmaAlone(body);
      if (alone.empty()) return {};
      // ZWS: the packed data's length, the properties, the packed data.
      std::copy_n(alone.begin(), 5, out.begin() + 12);
      packed.assign(alone.begin() + 13, alone.end());
      PutLe32(out, 8, static_cast<uint32_t>(packed.size()));
      break;
    }
  }
  const auto& signature = kSignatures[static_cast<int>(header.packing)];
  std::copy(signature.begin(), signature.end(), out.begin());
  out[3] = header.version;
  PutLe32(out, 4, static_cast<uint32_t>(kFileHeaderBytes + body.size()));
  if (header.packing == Packing::kNone) {
    out.insert(out.end(), body.begin(), body.end());
  } else {
    out.insert(out.end(), packed.begin(), packed.end());
  }
  return out;
}

std::optional<std::vector<uint8_t>> RespellGenericFonts(std::span<const uint8_t> file) {
  Result<Body> body = Unpack(file);
  if (!body || body->end != BodyEnd::kComplete) return std::nullopt;
  if (body->header.packing == Packing::kNone) {
    // Respelled where it lies: what follows the declared length stays as it was.
    std::vector<uint8_t> respelled(file.begin(), file.end());
    const std::span<uint8_t> movie =
        std::span(respelled).subspan(kFileHeaderBytes, body->bytes.size());
    if (RespellGenericFontsInBody(movie) == 0) return std::nullopt;
    return respelled;
  }
  if (RespellGenericFontsInBody(body->bytes) == 0) return std::nullopt;
  // A game reads its size as the file's (loaderInfo.bytesTotal), and some check it: zeros after
  // zlib's data, which players never read, keep a file that packs shorter its stored length.
  // (Ruffle refuses an LZMA movie with bytes after its data; and one that packs longer, by the
  // few bytes that the changed letters cost, stays so.)
  std::vector<uint8_t> packed = Pack(body->header, body->bytes);
  if (packed.empty()) return std::nullopt;
  if (body->header.packing == Packing::kZlib && packed.size() < file.size()) {
    packed.resize(file.size(), 0);
  }
  return packed;
}

}  // namespace swf
