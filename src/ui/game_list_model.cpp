#include "ui/game_list_model.h"

#include <QIcon>

#include "platform/image_list.h"
#include "platform/plain_text.h"
#include "search/title_order.h"
#include "userdata/play_statistics.h"

namespace gamebox {

namespace {

// Joins title and id in the key of a game whose title an earlier game has: no catalogue title
// holds this character, so the key names no other game.
constexpr QChar kKeySeparator(u'\x1f');

}  // namespace

GameListModel::GameListModel(const ImageList* images, QObject* parent)
    : QAbstractListModel(parent), images_(images) {}

void GameListModel::SetGames(std::vector<ListedGame> games) {
  beginResetModel();
  games_ = std::move(games);
  rows_by_id_.clear();
  rows_by_key_.clear();
  rows_by_id_.reserve(static_cast<qsizetype>(games_.size()));
  rows_by_key_.reserve(static_cast<qsizetype>(games_.size()));
  QStringList titles;
  titles.reserve(static_cast<qsizetype>(games_.size()));
  for (int row = 0; row < Count(); ++row) {
    ListedGame& game = games_[static_cast<std::size_t>(row)];
    game.key = rows_by_key_.contains(game.title)
                   ? game.title + kKeySeparator + QString::number(game.id)
                   : game.title;
    rows_by_key_.insert(game.key, row);
    // Ids are unique in a sound catalogue; in one that is not, the first game keeps its id.
    if (!rows_by_id_.contains(game.id)) rows_by_id_.insert(game.id, row);
    titles << game.title;
  }
  search_.SetTitles(titles);
  title_order_.clear();
  // The titles are copied for the thread (a copy shares them, and nothing changes them).
  title_order_job_ =
      std::async(std::launch::async, [titles] { return gamebox::TitleOrder(titles); });
  endResetModel();
}

const ListedGame* GameListModel::Game(int row) const {
  if (row < 0 || row >= Count()) return nullptr;
  return &games_[static_cast<std::size_t>(row)];
}

int GameListModel::RowOfId(int64_t id) const { return rows_by_id_.value(id, -1); }

int GameListModel::RowOfKey(const QString& key) const { return rows_by_key_.value(key, -1); }

QStringList GameListModel::Keys() const {
  QStringList keys;
  keys.reserve(Count());
  for (const ListedGame& game : games_) keys << game.key;
  return keys;
}

void GameListModel::SetFavouriteTest(std::function<bool(const QString&)> test) {
  favourite_ = std::move(test);
  FavouritesChanged();
}

void GameListModel::FavouritesChanged() {
  if (Count() > 0) emit dataChanged(index(0), index(Count() - 1), {kFavouriteRole});
}

void GameListModel::SetPlayRecords(std::function<const PlayRecord*(const QString&)> records) {
  records_ = std::move(records);
}

const std::vector<int>& GameListModel::TitleOrder() {
  if (title_order_job_.valid()) title_order_ = title_order_job_.get();
  return title_order_;
}

bool GameListModel::IsFavourite(int row) const {
  const ListedGame* game = Game(row);
  return game != nullptr && favourite_ && favourite_(game->key);
}

int GameListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Count();
}

QVariant GameListModel::data(const QModelIndex& index, int role) const {
  const ListedGame* game = index.isValid() ? Game(index.row()) : nullptr;
  if (game == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      return game->title;
    case Qt::ToolTipRole: {
      // The info tip shows the whole title where the cell cuts it short, as it is, and how the
      // game was played.
      const QString played =
          PlayedText(records_ ? records_(game->key) : nullptr, QDate::currentDate());
      return PlainToolTip(played.isEmpty() ? game->title : game->title + u'\n' + played);
    }
    case Qt::AccessibleDescriptionRole:
      return PlayedText(records_ ? records_(game->key) : nullptr, QDate::currentDate());
    case Qt::DecorationRole:
      // Decoded only for the games the list draws.
      if (images_ != nullptr && game->image >= 0 && game->image < images_->Count()) {
        return QIcon(images_->Pixmap(game->image));
      }
      return {};
    case kIdRole:
      return QVariant::fromValue<qint64>(game->id);
    case kFavouriteRole:
      return IsFavourite(index.row());
    default:
      return {};
  }
}

Qt::ItemFlags GameListModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren
                         : Qt::NoItemFlags;
}

QString PlayedText(const PlayRecord* record, const QDate& today) {
  if (record == nullptr || record->plays <= 0) return {};
  const qint64 minutes = record->seconds / 60;
  QString time;
  if (minutes >= 60) {
    time = QStringLiteral("%1 小时").arg(minutes / 60);
    if (minutes % 60 != 0) time += QStringLiteral(" %1 分").arg(minutes % 60);
  } else if (minutes > 0) {
    time = QStringLiteral("%1 分").arg(minutes);
  } else {
    time = QStringLiteral("不到 1 分");
  }
  QString text = QStringLiteral("玩过 %1 次，共 %2").arg(record->plays).arg(time);
  if (record->last.isValid()) {
    const QDate day = record->last.toLocalTime().date();
    const QString date =
        day.year() == today.year()
            ? QStringLiteral("%1月%2日").arg(day.month()).arg(day.day())
            : QStringLiteral("%1年%2月%3日").arg(day.year()).arg(day.month()).arg(day.day());
    text += QStringLiteral("，上次 ") + date;
  }
  return text;
}

// --- The filter ---------------------------------------------------------------------------------

GameListFilter::GameListFilter(GameListModel* games, QObject* parent)
    : QSortFilterProxyModel(parent), games_(games) {
  setSourceModel(games);
  // The favourites' marks change often and never what is shown.
  setDynamicSortFilter(false);
}

// Qt 6.10 has the filter's change told before and after it (invalidateFilter is deprecated since);
// earlier versions only after.
void GameListFilter::BeginFilterChange() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 10, 0)
  beginFilterChange();
#endif
}

void GameListFilter::EndFilterChange() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 10, 0)
  endFilterChange(QSortFilterProxyModel::Direction::Rows);
#else
  invalidateFilter();
#endif
  // Without dynamic sorting the rows a filter lets through again come at the end: the order is
  // made again.
  if (!rank_.empty()) sort(0);
}

void GameListFilter::ShowAll() {
  if (!narrowed_) return;
  BeginFilterChange();
  narrowed_ = false;
  matches_.clear();
  keys_.clear();
  limited_ = false;
  EndFilterChange();
}

void GameListFilter::ShowMatches(const QString& query, const QStringList* keys) {
  BeginFilterChange();
  matches_.assign(static_cast<std::size_t>(games_->Count()), 0);
  for (const int game : games_->Search().Find(query)) {
    if (game < games_->Count()) matches_[static_cast<std::size_t>(game)] = 1;
  }
  limited_ = keys != nullptr;
  keys_ = limited_ ? QSet<QString>(keys->begin(), keys->end()) : QSet<QString>();
  narrowed_ = true;
  EndFilterChange();
}

void GameListFilter::SetOrder(const std::vector<int>& rows) {
  if (rows.empty()) {
    rank_.clear();
    sort(-1);
    return;
  }
  // Rows the order leaves out (none, from OrderedRows) go last, in the model's order.
  rank_.assign(static_cast<std::size_t>(games_->Count()), static_cast<int>(rows.size()));
  for (std::size_t place = 0; place < rows.size(); ++place) {
    const int row = rows[place];
    if (row >= 0 && row < games_->Count()) {
      rank_[static_cast<std::size_t>(row)] = static_cast<int>(place);
    }
  }
  // Sorted again even when the column is the same: the ranks are new.
  sort(0);
}

bool GameListFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const auto a = static_cast<std::size_t>(left.row());
  const auto b = static_cast<std::size_t>(right.row());
  if (a >= rank_.size() || b >= rank_.size()) return left.row() < right.row();
  return rank_[a] != rank_[b] ? rank_[a] < rank_[b] : a < b;
}

int GameListFilter::GameAt(const QModelIndex& index) const {
  if (!index.isValid()) return -1;
  return mapToSource(index).row();
}

QModelIndex GameListFilter::IndexOf(int game) const { return mapFromSource(games_->index(game)); }

bool GameListFilter::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
  if (source_parent.isValid()) return false;
  if (!narrowed_) return true;
  const auto k = static_cast<std::size_t>(source_row);
  if (k >= matches_.size() || matches_[k] == 0) return false;
  return !limited_ || keys_.contains(games_->Games()[k].key);
}

}  // namespace gamebox
