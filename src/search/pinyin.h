// The toneless pinyin readings of Chinese characters, from the Unihan database (built into the
// program at build time): a character with several readings has them all, its usual one first.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace gamebox {

// Identifies one toneless syllable ("zhong"); see SyllableText.
using SyllableId = uint16_t;

// The readings of code point c; empty for anything that is not a Chinese character.
std::span<const SyllableId> PinyinReadings(char32_t c);
// The syllable's letters, lower case ASCII ("zhong"; ü is written "v").
std::string_view SyllableText(SyllableId id);

}  // namespace gamebox
