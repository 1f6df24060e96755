#include "platform/image_list.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace gamebox {

void ImageList::SetSize(QSize size) {
  if (size == size_) return;
  images_.clear();  // pictures of the old size no longer fit
  size_ = size;
}

int ImageList::AddMasked(const QImage& image, const QColor& transparent) {
  if (image.size() != size_) {
    throw std::invalid_argument("an image of " + std::to_string(image.width()) + "x" +
                                std::to_string(image.height()) + " does not fit an image list of " +
                                std::to_string(Width()) + "x" + std::to_string(Height()));
  }
  // Most thumbnails have no pixel of the key colour: they go in as they are, without the cost of
  // a copy with an alpha channel.
  const QRgb key = transparent.rgb();
  const auto is_key = [key](QRgb pixel) { return (pixel | 0xFF000000U) == key; };
  const QImage source =
      image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
          ? image
          : image.convertToFormat(QImage::Format_ARGB32);
  bool any_key = false;
  for (int y = 0; y < source.height() && !any_key; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    any_key = std::any_of(line, line + source.width(), is_key);
  }
  if (!any_key) {
    images_.append(QPixmap::fromImage(source));
    return Count() - 1;
  }
  QImage masked = source.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < masked.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
    std::replace_if(line, line + masked.width(), is_key, QRgb{0});  // whatever its alpha
  }
  images_.append(QPixmap::fromImage(std::move(masked)));
  return Count() - 1;
}

}  // namespace gamebox
