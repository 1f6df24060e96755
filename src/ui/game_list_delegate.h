// Draws one game of the list: its thumbnail and title as the list's style draws an icon and its
// caption, and over a favourite's thumbnail a gold star in the top right corner.
#pragma once

#include <QStyledItemDelegate>

namespace gamebox {

class GameListDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

  // The star over a thumbnail that fills picture.
  static void DrawFavouriteMark(QPainter* painter, const QRect& picture);
};

}  // namespace gamebox
