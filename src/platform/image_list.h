// The image list: pictures of one size, each with one colour made transparent.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QVector>

namespace gamebox {

class ImageList {
 public:
  explicit ImageList(QSize size = QSize(130, 91)) : size_(size) {}

  QSize Size() const { return size_; }
  int Width() const { return size_.width(); }
  int Height() const { return size_.height(); }
  // A change of size empties the list.
  void SetSize(QSize size);
  void SetWidth(int width) { SetSize(QSize(width, size_.height())); }
  void SetHeight(int height) { SetSize(QSize(size_.width(), height)); }

  int Count() const { return static_cast<int>(images_.size()); }
  // Adds image (which must have the list's size) with pixels of exactly transparent made
  // see-through; returns its index.
  int AddMasked(const QImage& image, const QColor& transparent);
  const QPixmap& Pixmap(int index) const { return images_.at(index); }
  void Clear() { images_.clear(); }

 private:
  QSize size_;
  QVector<QPixmap> images_;
};

}  // namespace gamebox
