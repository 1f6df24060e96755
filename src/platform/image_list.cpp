#include "platform/image_list.h"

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
  QImage masked = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = transparent.rgb();
  for (int y = 0; y < masked.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
    for (int x = 0; x < masked.width(); ++x) {
      if ((line[x] | 0xFF000000U) == key) line[x] = 0;  // exactly the colour, whatever its alpha
    }
  }
  images_.append(QPixmap::fromImage(std::move(masked)));
  return Count() - 1;
}

}  // namespace gamebox
