/*
 * Paints a game as the style paints it first, then draws over it. The orange frame comes next,
 * only while marking is on and the cell is the view's current index. The star comes last, only for
 * a favourite, at the thumbnail's place as the style lays it out.
 */
#include "ui/game_list_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "ui/game_list_model.h"

namespace gamebox {

void GameListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  if (mark_current_ && view != nullptr && view->currentIndex() == index) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(CurrentMarkColour(), 4));
    painter->setBrush(Qt::NoBrush);
    // Inset by 2, the 4-pixel pen stays inside the cell.
    painter->drawRoundedRect(QRectF(option.rect).adjusted(2, 2, -2, -2), 4, 4);
    painter->restore();
  }
  if (!index.data(GameListModel::kFavouriteRole).toBool()) return;
  QStyleOptionViewItem item(option);
  initStyleOption(&item, index);
  // The decoration's place is asked of the view's own style, or of the application's when there is
  // no view.
  const QStyle* style = item.widget != nullptr ? item.widget->style() : QApplication::style();
  const QRect picture =
      style->subElementRect(QStyle::SE_ItemViewItemDecoration, &item, item.widget);
  if (picture.isValid()) DrawFavouriteMark(painter, picture);
}

void GameListDelegate::DrawFavouriteMark(QPainter* painter, const QRect& picture) {
  // Outlined, so that it shows on any picture.
  const qreal side = std::clamp(std::min(picture.width(), picture.height()) / 4, 10, 24);
  const QPointF centre(picture.right() + 1 - side / 2 - 2, picture.top() + side / 2 + 2);
  QPainterPath star;
  // Ten corners 36 degrees apart, starting straight up, alternate between the outer radius side/2
  // and the inner side/5.
  for (int point = 0; point < 10; ++point) {
    const qreal radius = point % 2 == 0 ? side / 2 : side / 5;
    const qreal angle = -M_PI / 2 + point * M_PI / 5;
    const QPointF at = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    if (point == 0) {
      star.moveTo(at);
    } else {
      star.lineTo(at);
    }
  }
  star.closeSubpath();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(QColor(140, 80, 0), 1.2));
  painter->setBrush(QColor(255, 200, 0));
  painter->drawPath(star);
  painter->restore();
}

}  // namespace gamebox
