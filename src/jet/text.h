// Jet 4 text: UTF-16LE, or "compressed" (FF FE, then one byte per character with 00 bytes
// switching between one- and two-byte runs). The engine speaks UTF-8 to its callers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

// Decodes stored text of either form into UTF-8. Unpaired surrogates become U+FFFD.
std::string DecodeText(std::span<const uint8_t> stored);

// Encodes UTF-8 text the way Jet stores it: compressed when every character is in
// U+0001..U+00FF and allow_compression is set, else UTF-16LE. Throws kInvalidArgument
// on malformed UTF-8.
std::vector<uint8_t> EncodeText(std::string_view utf8, bool allow_compression = true);

std::u16string Utf8ToUtf16(std::string_view utf8);   // throws kInvalidArgument on bad UTF-8
std::string Utf16ToUtf8(std::u16string_view utf16);  // unpaired surrogates become U+FFFD

// Appends one code point as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t code_point);

// Number of UTF-16 code units of utf8 (what Jet counts as characters).
std::size_t Utf16Length(std::string_view utf8);

}  // namespace jet
