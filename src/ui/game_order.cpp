/*
 * Maps each GameOrder to its menu caption and its settings name through one table, and turns an
 * order into a list of the game list model's rows. The three orders taken from play statistics
 * share ByRecord. ByRecord splits the rows into played and unplayed, sorts the played ones by a
 * two-part key with the greatest first, and appends the unplayed ones in catalogue order. Title
 * order comes from the model, and catalogue order gives an empty vector.
 */
#include "ui/game_order.h"

#include <algorithm>
#include <utility>

#include "ui/game_list_model.h"
#include "userdata/play_statistics.h"

namespace gamebox {

namespace {

struct OrderText {
  GameOrder order;
  const char16_t* caption;
  const char* name;
};

// The name column is what settings store, so renaming an entry makes a stored choice unknown to
// GameOrderNamed, which then returns nothing.
constexpr OrderText kTexts[] = {
    {GameOrder::kCatalogue, u"目录顺序", "catalogue"},
    {GameOrder::kTitle, u"标题", "title"},
    {GameOrder::kLastPlayed, u"最近玩过", "last-played"},
    {GameOrder::kMostPlayed, u"玩得最多", "most-played"},
    {GameOrder::kLongestPlayed, u"玩得最久", "longest-played"},
};

const OrderText& TextOf(GameOrder order) {
  for (const OrderText& text : kTexts) {
    if (text.order == order) return text;
  }
  // An order with no entry falls back to the catalogue's texts instead of failing.
  return kTexts[0];
}

// The played games by value, greatest first (ties in catalogue order), then the others.
template <typename Value>
std::vector<int> ByRecord(const GameListModel& games, const PlayStatistics* statistics,
                          Value value) {
  // Each played row is paired with its key; pairs compare the first value, then the second, so the
  // second only breaks ties.
  std::vector<std::pair<std::pair<qint64, qint64>, int>> played;
  std::vector<int> rows;
  rows.reserve(static_cast<std::size_t>(games.Count()));
  for (int row = 0; row < games.Count(); ++row) {
    const PlayRecord* record =
        statistics != nullptr ? statistics->Of(games.Game(row)->key) : nullptr;
    // A missing record, null statistics or zero plays all count as never played.
    if (record != nullptr && record->plays > 0) {
      played.emplace_back(value(*record), row);
    } else {
      rows.push_back(row);
    }
  }
  // A stable sort on ">" keeps equal keys in ascending row order, which is catalogue order: rows 1
  // (3,50), 2 (3,90) and 4 (3,50) come out as 2, 1, 4.
  std::stable_sort(played.begin(), played.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<int> ordered;
  ordered.reserve(rows.size() + played.size());
  for (const auto& [unused, row] : played) ordered.push_back(row);
  ordered.insert(ordered.end(), rows.begin(), rows.end());
  return ordered;
}

}  // namespace

QString GameOrderCaption(GameOrder order) { return QString::fromUtf16(TextOf(order).caption); }

QString GameOrderName(GameOrder order) { return QString::fromLatin1(TextOf(order).name); }

std::optional<GameOrder> GameOrderNamed(const QString& name) {
  for (const OrderText& text : kTexts) {
    if (name == QLatin1String(text.name)) return text.order;
  }
  return std::nullopt;
}

std::vector<int> OrderedRows(GameOrder order, GameListModel& games,
                             const PlayStatistics* statistics) {
  switch (order) {
    case GameOrder::kCatalogue:
      // Empty means the model's own order, not an empty list of games.
      return {};
    case GameOrder::kTitle:
      return games.TitleOrder();
    case GameOrder::kLastPlayed:
      return ByRecord(games, statistics, [](const PlayRecord& record) {
        return std::pair<qint64, qint64>(
            record.last.isValid() ? record.last.toMSecsSinceEpoch() : qint64{0}, 0);
      });
    case GameOrder::kMostPlayed:
      return ByRecord(games, statistics, [](const PlayRecord& record) {
        // Of two games played as often, the one played longer.
        return std::pair<qint64, qint64>(record.plays, record.seconds);
      });
    case GameOrder::kLongestPlayed:
      return ByRecord(games, statistics, [](const PlayRecord& record) {
        return std::pair<qint64, qint64>(record.seconds, 0);
      });
  }
  return {};
}

}  // namespace gamebox
