#include "platform/image_list.h"

#include <QImage>
#include <algorithm>
#include <exception>
#include <span>

#include "platform/jpeg_thumbnail.h"

namespace gamebox {

namespace {

// Decoded pictures kept at once, in bytes: a few screens of the list at any thumbnail size.
constexpr qsizetype kDecodedBytes = 16 << 20;

QImage Decode(ThumbnailDecoder& decoder, const QByteArray& jpeg, QSize size) {
  try {
    return decoder.Decode(std::span(reinterpret_cast<const uint8_t*>(jpeg.constData()),
                                    static_cast<std::size_t>(jpeg.size())),
                          size);
  } catch (const std::exception&) {
    // Whoever added the picture has been told why already, if it matters to them.
    QImage white(size, QImage::Format_RGB32);
    white.fill(Qt::white);
    return white;
  }
}

// Pixels of the key colour, whatever their alpha, become fully transparent.
QImage Masked(QImage image, QRgb key) {
  const auto is_key = [key](QRgb pixel) { return (pixel | 0xFF000000U) == key; };
  bool any_key = false;
  for (int y = 0; y < image.height() && !any_key; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    any_key = std::any_of(line, line + image.width(), is_key);
  }
  // Most thumbnails have no pixel of the key colour: they stay opaque, without an alpha channel.
  if (!any_key) return image;
  image = std::move(image).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::replace_if(line, line + image.width(), is_key, QRgb{0});
  }
  return image;
}

}  // namespace

ImageList::ImageList(QSize size) : size_(size), decoded_(kDecodedBytes) {}

ImageList::~ImageList() = default;

void ImageList::SetSize(QSize size) {
  if (size == size_) return;
  Clear();  // pictures of the old size no longer fit
  size_ = size;
}

int ImageList::AddMasked(QByteArray jpeg, const QColor& transparent) {
  images_.append({std::move(jpeg), transparent.rgb()});
  return Count() - 1;
}

QPixmap ImageList::Pixmap(int index) const {
  const Image& image = images_.at(index);
  if (const QPixmap* kept = decoded_.object(index)) return *kept;
  if (decoder_ == nullptr) decoder_ = std::make_unique<ThumbnailDecoder>();
  auto* pixmap = new QPixmap(
      QPixmap::fromImage(Masked(Decode(*decoder_, image.jpeg, size_), image.transparent)));
  const QPixmap result = *pixmap;
  decoded_.insert(index, pixmap, std::max<qsizetype>(1, size_.width() * size_.height() * 4));
  return result;
}

void ImageList::Clear() {
  images_.clear();
  decoded_.clear();
}

}  // namespace gamebox
