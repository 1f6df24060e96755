#include "search/title_order.h"

#include <algorithm>
#include <numeric>

#include "search/pinyin.h"
#include "search/title_search.h"

namespace gamebox {

namespace {

// Numbers sort before every letter: a number is this mark, its length and its digits (leading
// zeros left out), so that a shorter number is a smaller one.
constexpr char32_t kNumber = 1;
// Characters that have no pinyin and are no letter (kana, hangul, Latin letters with marks)
// sort after every letter, among themselves by code point.
constexpr char32_t kOther = 0x110000;

}  // namespace

std::u32string TitleOrderKey(const QString& title) {
  const std::u32string folded = TitleSearch::Fold(title);
  std::u32string key;
  key.reserve(folded.size() * 3);
  for (std::size_t i = 0; i < folded.size();) {
    const char32_t c = folded[i];
    if (c >= U'0' && c <= U'9') {
      std::size_t end = i;
      while (end < folded.size() && folded[end] >= U'0' && folded[end] <= U'9') ++end;
      std::size_t first = i;
      while (first + 1 < end && folded[first] == U'0') ++first;
      key.push_back(kNumber);
      key.push_back(static_cast<char32_t>(end - first));
      key.append(folded, first, end - first);
      i = end;
      continue;
    }
    ++i;
    if (c >= U'a' && c <= U'z') {
      key.push_back(c);
    } else if (const auto readings = PinyinReadings(c); !readings.empty()) {
      for (const char letter : SyllableText(readings.front())) {
        key.push_back(static_cast<char32_t>(static_cast<unsigned char>(letter)));
      }
    } else if (!TitleSearch::IsPunctuationOrSymbol(c)) {
      key.push_back(kOther + c);
    }
  }
  return key;
}

std::vector<int> TitleOrder(const std::vector<std::u32string>& keys) {
  std::vector<int> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
    return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
  });
  return order;
}

std::vector<int> TitleOrder(const QStringList& titles) {
  std::vector<std::u32string> keys;
  keys.reserve(static_cast<std::size_t>(titles.size()));
  for (const QString& title : titles) keys.push_back(TitleOrderKey(title));
  return TitleOrder(keys);
}

}  // namespace gamebox
