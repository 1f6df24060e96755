// The game list's view: a large-icon list of a model's rows, each drawn with its picture (the
// model's decoration, at the size of the image list the view is given) and caption. It tells its
// owner before every paint so that a background can be drawn under the items (the custom-draw
// event), reports each row whose selection changes, and takes an icon spacing: the distance from
// one icon cell to the next, icon included.
#pragma once

#include <QListView>
#include <QSize>

class QPainter;

namespace gamebox {

class ImageList;

class SkinListView : public QListView {
  Q_OBJECT

 public:
  explicit SkinListView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;

  // The list whose picture size the cells take; it must outlive the view.
  void SetImageList(const ImageList* images);
  const ImageList* Images() const { return images_; }

  // The rows the list shows.
  int count() const;
  // The row of the current index, or -1.
  int currentRow() const;
  // Makes row the current one, selected (as a click does, so its selection is reported).
  void setCurrentRow(int row);
  // Moves the current item one step as the arrow keys would (key: Qt::Key_Up, _Down, _Left or
  // _Right), or onto the first item when there is none, and leaves the selection alone: nothing
  // is reported, so nothing starts. False when it cannot move that way.
  bool MoveCurrent(int key);

  // Distance in pixels from one icon cell to the next, each cut to 16 bits the way the list
  // message takes it; 0 and 0xFFFF (-1) ask for the default spacing of that direction.
  void SetIconSpacing(int cx, int cy);
  QSize IconSpacing() const { return gridSize(); }

  // Typing never moves the selection, which would start the game it lands on: the owner finds
  // games by what is typed.
  void keyboardSearch(const QString& search) override;

 signals:
  // Raised each time the list paints, before any item is drawn. painter draws on the visible
  // area with (0, 0) at its top-left corner, whatever the scroll position; area is the part to
  // paint. A receiver that clears *default_draw keeps the items from being drawn.
  void CustomDraw(QPainter* painter, const QRect& area, bool* default_draw);
  // Raised for each row that loses its selection, then for each row that gains it.
  void SelectItem(const QModelIndex& index, bool selected);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void ApplyImageSize();
  void UpdateCursor(const QPoint& position);

  const ImageList* images_ = nullptr;
  QSize spacing_{0xFFFF, 0xFFFF};
};

}  // namespace gamebox
