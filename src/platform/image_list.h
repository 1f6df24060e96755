// The image list: pictures of one size, each with one colour made transparent. A collection may
// hold thousands of thumbnails while the list shows a few dozen: each picture is kept as its
// JPEG file and decoded when it is asked for, and only the pictures asked for last stay decoded.
#pragma once

#include <QByteArray>
#include <QCache>
#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QVector>
#include <memory>

#include "common/catalog_rules.h"

namespace gamebox {

class ThumbnailDecoder;

class ImageList {
 public:
  // The catalogue's thumbnail size unless told otherwise.
  explicit ImageList(QSize size = QSize(kThumbnailWidth, kThumbnailHeight));
  ~ImageList();
  ImageList(const ImageList&) = delete;
  ImageList& operator=(const ImageList&) = delete;

  QSize Size() const { return size_; }
  int Width() const { return size_.width(); }
  int Height() const { return size_.height(); }
  // A change of size empties the list.
  void SetSize(QSize size);
  void SetWidth(int width) { SetSize(QSize(width, size_.height())); }
  void SetHeight(int height) { SetSize(QSize(size_.width(), height)); }

  int Count() const { return static_cast<int>(images_.size()); }
  // Adds the JPEG picture jpeg, cut or padded to the list's size as ThumbnailDecoder does, with
  // pixels of exactly transparent made see-through; returns its index. A picture that cannot be
  // decoded is white.
  int AddMasked(QByteArray jpeg, const QColor& transparent);
  // Picture index, decoded now unless it was asked for lately.
  QPixmap Pixmap(int index) const;
  void Clear();

 private:
  struct Image {
    QByteArray jpeg;
    QRgb transparent;
  };

  QSize size_;
  QVector<Image> images_;
  mutable std::unique_ptr<ThumbnailDecoder> decoder_;  // made at the first picture asked for
  mutable QCache<int, QPixmap> decoded_;
};

}  // namespace gamebox
