// Finding games by title the way Chinese users type: a query matches a title when, ignoring
// letter case, full-width forms and blanks, it is part of the title itself, of its pinyin
// initials (贪吃蛇: tcs), of its toneless full pinyin (tanchishe), or of a mix that starts each
// syllable (tanchs, tchishe), starting where a character starts. A character with several
// readings matches by any of them; Latin letters and digits match themselves. Knows nothing of
// widgets: the list shows what it finds.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <string>
#include <vector>

#include "search/pinyin.h"

namespace gamebox {

class TitleSearch {
 public:
  // Title k is game k of the list; the order is kept in every result.
  void SetTitles(const QStringList& titles);
  void AddTitle(const QString& title);
  int Count() const { return static_cast<int>(starts_.size()) - 1; }

  // The games whose title matches query, in list order; every game for a query that folds to
  // nothing. A query that extends the previous one is tried only on the previous matches, since
  // whatever matches a query matches each of its beginnings: typing on gets quicker, not slower.
  std::vector<int> Find(const QString& query);
  bool Matches(int game, const QString& query) const;

  // Bytes the index holds for its titles (not counting the pinyin table, which is built in).
  std::size_t MemoryBytes() const;

  // What titles and queries are compared as: compatibility forms folded (full-width "Ａ１" is
  // "a1"), letter case folded, blanks and control characters dropped.
  static std::u32string Fold(const QString& text);
  // Punctuation and symbols: what a title may hold beside its words.
  static bool IsPunctuationOrSymbol(char32_t c);

 private:
  struct Unit {
    const SyllableId* readings;  // into the built-in pinyin table
    char32_t c;
    uint8_t reading_count;
    // Punctuation and symbols: matched when typed, passed over when not ("tcsjs" finds
    // 贪吃蛇（极速）).
    bool optional;
  };

  bool MatchesFolded(int game, const std::u32string& query) const;

  std::vector<Unit> units_;
  std::vector<uint32_t> starts_{0};  // game k's units are [starts_[k], starts_[k + 1])
  std::u32string last_query_;
  std::vector<int> last_matches_;
  bool has_last_ = false;
};

}  // namespace gamebox
