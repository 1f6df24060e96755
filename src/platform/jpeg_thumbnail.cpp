#include "platform/jpeg_thumbnail.h"

#include <QColor>
#include <exception>

namespace gamebox {

ThumbnailDecoder::ThumbnailDecoder() = default;
ThumbnailDecoder::~ThumbnailDecoder() = default;

QImage ThumbnailDecoder::Decode(std::span<const uint8_t> jpeg, QSize size) {
  // White where the picture does not reach.
  QImage image(size.expandedTo(QSize(0, 0)), QImage::Format_RGB32);
  image.fill(QColor(Qt::white));
  jpeg_.Decode(jpeg, image.width(), image.height(),
               image.isNull() ? nullptr : reinterpret_cast<uint32_t*>(image.bits()),
               image.bytesPerLine());
  return image;
}

void ThumbnailDecoder::Check(std::span<const uint8_t> jpeg, QSize size) {
  // The rows are decoded as Decode decodes them, and thrown away. An empty size decodes no row,
  // as it gives Decode a null image.
  jpeg_.Decode(jpeg, size.isEmpty() ? 0 : size.width(), size.isEmpty() ? 0 : size.height(), nullptr,
               0);
}

ThumbnailChecker::ThumbnailChecker(std::size_t capacity, QSize size)
    : size_(size), pictures_(capacity), thread_([this] {
        try {
          CheckClaimed();
        } catch (const std::exception&) {
          // Only a decoder that cannot be made (no memory) ends up here, before it claimed a
          // picture: Finish checks them all on the caller's thread, and fails there alike.
        }
      }) {}

ThumbnailChecker::~ThumbnailChecker() {
  Close(true);
  if (thread_.joinable()) thread_.join();
}

void ThumbnailChecker::Add(QByteArray jpeg) { Hand({std::move(jpeg), {}, false}); }

void ThumbnailChecker::AddFailed(std::string reason) { Hand({{}, std::move(reason), true}); }

void ThumbnailChecker::Hand(Picture picture) {
  std::size_t index = 0;
  {
    std::lock_guard lock(mutex_);
    if (closed_ || count_ == pictures_.size()) {
      throw std::logic_error("a thumbnail checker takes no picture past its room or after Finish");
    }
    index = count_;
  }
  // Filled in before it is counted: until then no other thread looks at it.
  pictures_[index] = std::move(picture);
  {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  handed_.notify_one();
}

std::optional<std::size_t> ThumbnailChecker::Claim() {
  std::unique_lock lock(mutex_);
  handed_.wait(lock, [this] { return claimed_ < count_ || closed_; });
  if (claimed_ == count_) return std::nullopt;
  return claimed_++;
}

void ThumbnailChecker::CheckClaimed() {
  ThumbnailDecoder decoder;
  while (const std::optional<std::size_t> index = Claim()) {
    Picture& picture = pictures_[*index];
    if (picture.checked) continue;
    try {
      decoder.Check(std::span(reinterpret_cast<const uint8_t*>(picture.jpeg.constData()),
                              static_cast<std::size_t>(picture.jpeg.size())),
                    size_);
    } catch (const std::exception& error) {
      picture.error = error.what();
    }
    picture.checked = true;
  }
}

void ThumbnailChecker::Close(bool abandon) {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    if (abandon) claimed_ = count_;
  }
  handed_.notify_all();
}

std::vector<std::string> ThumbnailChecker::Finish() {
  Close(false);
  CheckClaimed();
  if (thread_.joinable()) thread_.join();
  std::vector<std::string> errors;
  errors.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) errors.push_back(std::move(pictures_[i].error));
  return errors;
}

}  // namespace gamebox
