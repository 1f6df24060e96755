// Draws one game of the list: its thumbnail and title as the list's style draws an icon and its
// caption, over a favourite's thumbnail a gold star in the top right corner, and, once the list
// is browsed with a gamepad, a frame round the current game (the one the pad's south button
// starts), which is not the selection (the game selected last).
#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace gamebox {

class GameListDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

  // Whether the current game carries its frame.
  void SetMarkCurrent(bool mark) { mark_current_ = mark; }
  bool MarksCurrent() const { return mark_current_; }
  // The frame's colour: bright, to be seen from a couch on any thumbnail and list background.
  static QColor CurrentMarkColour() { return QColor(255, 120, 0); }

  // The star over a thumbnail that fills picture.
  static void DrawFavouriteMark(QPainter* painter, const QRect& picture);

 private:
  bool mark_current_ = false;
};

}  // namespace gamebox
