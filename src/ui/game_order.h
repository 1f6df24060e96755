// The orders the game list (and the game menu) can show the games in: the catalogue's, by title
// (pinyin for Chinese), and by what the user played: last, most often, longest. Games never
// played come after the played ones, in catalogue order.
#pragma once

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace gamebox {

class GameListModel;
class PlayStatistics;

enum class GameOrder { kCatalogue, kTitle, kLastPlayed, kMostPlayed, kLongestPlayed };

inline constexpr std::array<GameOrder, 5> kGameOrders{
    GameOrder::kCatalogue, GameOrder::kTitle, GameOrder::kLastPlayed, GameOrder::kMostPlayed,
    GameOrder::kLongestPlayed};

// As the menu "排序" offers it: "目录顺序", "标题", ...
QString GameOrderCaption(GameOrder order);
// As the collection's settings keep it: "catalogue", "title", ...
QString GameOrderName(GameOrder order);
// Nothing for a name no order has (a hand edit, a newer version's).
std::optional<GameOrder> GameOrderNamed(const QString& name);

// The model's rows in order; empty for the catalogue's order, which is the model's own.
// statistics: null when none were read (every game counts as never played).
std::vector<int> OrderedRows(GameOrder order, GameListModel& games,
                             const PlayStatistics* statistics);

}  // namespace gamebox
