// The game list's view: a large-icon list whose icons come from an image list, which tells its
// owner before every paint so that a background can be drawn under the items (the custom-draw
// event), reports each item whose selection changes, and takes an icon spacing: the distance
// from one icon cell to the next, icon included.
#pragma once

#include <QListWidget>
#include <QSize>

class QPainter;

namespace gamebox {

class ImageList;

class SkinListView : public QListWidget {
  Q_OBJECT

 public:
  // The role under which an item keeps the index of its image in the image list.
  static constexpr int kImageIndexRole = Qt::UserRole + 1;

  explicit SkinListView(QWidget* parent = nullptr);

  // The list the items' images come from; it must outlive the view.
  void SetImageList(const ImageList* images);
  const ImageList* Images() const { return images_; }

  // Appends an item with caption and image image_index of the image list (-1: none). The item
  // takes its picture from the image list whenever it is drawn; an icon set on the item is drawn
  // instead, and taking it away again brings back the image list's picture.
  QListWidgetItem* AddItem(const QString& caption, int image_index);
  static int ImageIndex(const QListWidgetItem* item);

  // Distance in pixels from one icon cell to the next, each cut to 16 bits the way the list
  // message takes it; 0 and 0xFFFF (-1) ask for the default spacing of that direction.
  void SetIconSpacing(int cx, int cy);
  QSize IconSpacing() const { return gridSize(); }

 signals:
  // Raised each time the list paints, before any item is drawn. painter draws on the visible
  // area with (0, 0) at its top-left corner, whatever the scroll position; area is the part to
  // paint. A receiver that clears *default_draw keeps the items from being drawn.
  void CustomDraw(QPainter* painter, const QRect& area, bool* default_draw);
  // Raised for each item that loses its selection, then for each item that gains it.
  void SelectItem(QListWidgetItem* item, bool selected);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void ApplyImageSize();
  void UpdateCursor(const QPoint& position);

  const ImageList* images_ = nullptr;
  QSize spacing_{0xFFFF, 0xFFFF};
};

}  // namespace gamebox
