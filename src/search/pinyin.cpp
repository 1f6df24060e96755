/*
 * Looks up a character's readings by binary search over the built-in character table, which
 * lower_bound needs sorted by code. Each entry names a run of count syllable ids in kReadings,
 * starting at first.
 */
#include "search/pinyin.h"

#include <algorithm>
#include <iterator>

namespace gamebox {

namespace {

struct CharacterReadings {
  char32_t code;
  uint32_t first;  // into kReadings
  uint8_t count;
};

#include "pinyin_table.inc"

}  // namespace

std::span<const SyllableId> PinyinReadings(char32_t c) {
  const auto* found = std::lower_bound(
      std::begin(kCharacters), std::end(kCharacters), c,
      [](const CharacterReadings& entry, char32_t code) { return entry.code < code; });
  if (found == std::end(kCharacters) || found->code != c) return {};
  return {kReadings + found->first, found->count};
}

std::string_view SyllableText(SyllableId id) {
  // An id past the syllable table gives an empty view instead of reading beyond it.
  return id < std::size(kSyllables) ? std::string_view(kSyllables[id]) : std::string_view();
}

}  // namespace gamebox
