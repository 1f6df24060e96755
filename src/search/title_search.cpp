#include "search/title_search.h"

#include <QChar>

namespace gamebox {

namespace {

bool IsDropped(char32_t c) {
  return c <= 32 || QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control ||
         QChar::category(c) == QChar::Other_Format;
}

// How many characters of query, from its start, spell the beginning of syllable.
std::size_t CommonLength(std::string_view syllable, const char32_t* query, std::size_t left) {
  std::size_t length = 0;
  while (length < syllable.size() && length < left &&
         static_cast<char32_t>(syllable[length]) == query[length]) {
    ++length;
  }
  return length;
}

// One title against one query. A match starts where a character starts, never inside a
// syllable: "h" finds 火 and 行 (hang), not every zh, ch and sh. Remembers the places (unit,
// query position) that failed,
// so that polyphones and the choice of how much of each syllable was typed cost time in
// proportion to the title's length, never in proportion to the ways of reading it.
template <class Unit>
class Matcher {
 public:
  Matcher(const Unit* units, std::size_t count, const std::u32string& query,
          std::vector<uint8_t>& failed)
      : units_(units), n_(count), q_(query.data()), m_(query.size()), failed_(failed) {
    failed_.assign((n_ + 1) * (m_ + 1), 0);
  }

  bool Run() {
    for (std::size_t i = 0; i < n_; ++i) {
      if (From(i, 0)) return true;
    }
    return false;
  }

 private:
  // Whether the query from position j on can be spelt by the units from i on, each syllable
  // typed as any beginning of itself (its initial, all of it, or anything between).
  bool From(std::size_t i, std::size_t j) {
    if (j == m_) return true;
    if (i == n_) return false;
    uint8_t& failed = failed_[i * (m_ + 1) + j];
    if (failed != 0) return false;
    const Unit& unit = units_[i];
    if (unit.c == q_[j] && From(i + 1, j + 1)) return true;
    if (unit.optional && From(i + 1, j)) return true;
    for (uint8_t r = 0; r < unit.reading_count; ++r) {
      const std::size_t length = CommonLength(SyllableText(unit.readings[r]), q_ + j, m_ - j);
      for (std::size_t typed = length; typed >= 1; --typed) {
        if (From(i + 1, j + typed)) return true;
      }
    }
    failed = 1;
    return false;
  }

  const Unit* units_;
  std::size_t n_;
  const char32_t* q_;
  std::size_t m_;
  std::vector<uint8_t>& failed_;
};

}  // namespace

bool TitleSearch::IsPunctuationOrSymbol(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
      return true;
    default:
      return false;
  }
}

std::u32string TitleSearch::Fold(const QString& text) {
  const QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
  std::u32string out;
  out.reserve(static_cast<std::size_t>(folded.size()));
  for (const char32_t c : folded.toUcs4()) {
    if (!IsDropped(c)) out.push_back(c);
  }
  return out;
}

void TitleSearch::SetTitles(const QStringList& titles) {
  units_.clear();
  starts_.assign(1, 0);
  for (const QString& title : titles) AddTitle(title);
}

void TitleSearch::AddTitle(const QString& title) {
  for (const char32_t c : Fold(title)) {
    const std::span<const SyllableId> readings = PinyinReadings(c);
    units_.push_back({readings.data(), c, static_cast<uint8_t>(readings.size()),
                      readings.empty() && IsPunctuationOrSymbol(c)});
  }
  starts_.push_back(static_cast<uint32_t>(units_.size()));
  has_last_ = false;
}

bool TitleSearch::MatchesFolded(int game, const std::u32string& query) const {
  if (query.empty()) return true;
  thread_local std::vector<uint8_t> failed;
  const uint32_t first = starts_[static_cast<std::size_t>(game)];
  const uint32_t end = starts_[static_cast<std::size_t>(game) + 1];
  return Matcher<Unit>(units_.data() + first, end - first, query, failed).Run();
}

bool TitleSearch::Matches(int game, const QString& query) const {
  if (game < 0 || game >= Count()) return false;
  return MatchesFolded(game, Fold(query));
}

std::vector<int> TitleSearch::Find(const QString& query) {
  const std::u32string folded = Fold(query);
  std::vector<int> matches;
  if (has_last_ && !last_query_.empty() && folded.starts_with(last_query_)) {
    for (const int game : last_matches_) {
      if (MatchesFolded(game, folded)) matches.push_back(game);
    }
  } else {
    matches.reserve(static_cast<std::size_t>(Count()));
    for (int game = 0; game < Count(); ++game) {
      if (MatchesFolded(game, folded)) matches.push_back(game);
    }
  }
  last_query_ = folded;
  last_matches_ = matches;
  has_last_ = true;
  return matches;
}

std::size_t TitleSearch::MemoryBytes() const {
  return units_.capacity() * sizeof(Unit) + starts_.capacity() * sizeof(uint32_t) +
         last_matches_.capacity() * sizeof(int) + last_query_.capacity() * sizeof(char32_t);
}

}  // namespace gamebox
