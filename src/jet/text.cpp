/*
 * Converts text between UTF-8, UTF-16 and the two forms Jet stores. DecodeText turns stored bytes
 * into UTF-16 units and then into UTF-8 through Utf16ToUtf8 and AppendUtf8. EncodeText goes the
 * other way: Utf8ToUtf16, which throws on malformed input, then either the compressed form or
 * UTF-16LE. Decoding never throws; anything it cannot pair becomes U+FFFD.
 */
#include "jet/text.h"

#include "jet/error.h"

namespace jet {

// Picks 1 to 4 bytes by range, with the lead byte's high bits giving the length; e.g. U+00E9 gives
// 0xC0|(0xE9>>6)=C3 then 0x80|(0xE9&0x3F)=A9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

// Appends the UTF-16LE units of stored[begin, end) to out.
void AppendUnits(std::u16string& out, std::span<const uint8_t> bytes) {
  // Pairs of bytes, low byte first; an odd trailing byte is ignored.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    out += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  }
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    // A high surrogate followed by a low one joins into one code point, e.g. D83D DE00 gives
    // 0x10000 + (0x3D<<10) + 0x200 = U+1F600, and the low unit is skipped.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  auto bad = [] { throw Error(ErrorCode::kInvalidArgument, "text is not valid UTF-8"); };
  for (std::size_t i = 0; i < utf8.size();) {
    auto b = static_cast<uint8_t>(utf8[i]);
    char32_t c = 0;
    std::size_t n = 0;
    // The lead byte fixes the sequence length and its own data bits; a continuation byte or a byte
    // from F8 up cannot start a sequence and throws.
    if (b < 0x80) {
      c = b, n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F, n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F, n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07, n = 4;
    } else {
      bad();
    }
    if (i + n > utf8.size()) bad();
    for (std::size_t k = 1; k < n; ++k) {
      auto cont = static_cast<uint8_t>(utf8[i + k]);
      if ((cont & 0xC0) != 0x80) bad();
      c = (c << 6) | (cont & 0x3F);
    }
    // Smallest code point each length may carry, so overlong forms are refused, e.g. C0 80 decodes
    // to 0, below 0x80.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) bad();
    // Code points past U+FFFF become a surrogate pair, e.g. U+1F600: 0xF600 gives D800+0x3D = D83D
    // and DC00+0x200 = DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += n;
  }
  return out;
}

// Counts by converting fully, so it throws on malformed UTF-8 as Utf8ToUtf16 does.
std::size_t Utf16Length(std::string_view utf8) { return Utf8ToUtf16(utf8).size(); }

std::string DecodeText(std::span<const uint8_t> stored) {
  std::u16string units;
  if (stored.size() >= 2 && stored[0] == 0xFF && stored[1] == 0xFE) {
    // Compressed: one byte per character; every 00 byte toggles between that and UTF-16 units.
    bool compressed = true;
    std::size_t i = 2;
    while (i < stored.size()) {
      if (stored[i] == 0) {
        compressed = !compressed;
        ++i;
        continue;
      }
      if (compressed) {
        units += static_cast<char16_t>(stored[i]);
        ++i;
      } else {
        // In two-byte mode a single byte left at the end is dropped.
        if (i + 1 >= stored.size()) break;
        units += static_cast<char16_t>(stored[i] | (stored[i + 1] << 8));
        i += 2;
      }
    }
  } else {
    AppendUnits(units, stored);
  }
  return Utf16ToUtf8(units);
}

std::vector<uint8_t> EncodeText(std::string_view utf8, bool allow_compression) {
  std::u16string units = Utf8ToUtf16(utf8);
  // Empty text is never compressed and so encodes to no bytes at all; a 0 unit rules compression
  // out because a 00 byte would switch modes.
  bool compressible = allow_compression && !units.empty();
  for (char16_t u : units) {
    if (u == 0 || u > 0xFF) {
      compressible = false;
      break;
    }
  }
  std::vector<uint8_t> out;
  if (compressible) {
    // The marker, then one byte per unit; no 00 byte is written, so the reader never leaves
    // one-byte mode.
    out.reserve(units.size() + 2);
    out.push_back(0xFF);
    out.push_back(0xFE);
    for (char16_t u : units) out.push_back(static_cast<uint8_t>(u));
  } else {
    out.reserve(units.size() * 2);
    for (char16_t u : units) {
      out.push_back(static_cast<uint8_t>(u));
      out.push_back(static_cast<uint8_t>(u >> 8));
    }
  }
  return out;
}

}  // namespace jet
