// Thumbnails as images: the catalogue's thumbnail decoder (ThumbnailJpeg), cut or padded to the
// list's image size with the picture anchored at the top left and white where it does not reach.
// One decoder serves every thumbnail of a list.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/catalog_rules.h"

namespace gamebox {

class ThumbnailDecoder {
 public:
  ThumbnailDecoder();
  ~ThumbnailDecoder();
  ThumbnailDecoder(const ThumbnailDecoder&) = delete;
  ThumbnailDecoder& operator=(const ThumbnailDecoder&) = delete;

  // An image of exactly size (Format_RGB32). Throws JpegError. Warnings are ignored: a damaged
  // picture is decoded as far as it goes.
  QImage Decode(std::span<const uint8_t> jpeg, QSize size);
  // The same work as Decode, the picture itself thrown away: whether (and why not) it decodes.
  void Check(std::span<const uint8_t> jpeg, QSize size);

 private:
  ThumbnailJpeg jpeg_;
};

// Checks thumbnails on a thread of its own while the caller reads more of them: pictures are
// handed over in order, and Finish tells for each whether it decodes. What is still waiting when
// Finish is called, the caller's thread checks as well, so that two processors share the rest.
class ThumbnailChecker {
 public:
  // Room for capacity pictures, each checked as ThumbnailDecoder::Check(jpeg, size) checks it.
  ThumbnailChecker(std::size_t capacity, QSize size);
  // Waits for the thread to finish the picture in hand; it checks no other.
  ~ThumbnailChecker();
  ThumbnailChecker(const ThumbnailChecker&) = delete;
  ThumbnailChecker& operator=(const ThumbnailChecker&) = delete;

  // Hands over the next picture. Its bytes are shared, not copied: they must stay as they are
  // until Finish returns.
  void Add(QByteArray jpeg);
  // The next picture is one that cannot be shown, for reason.
  void AddFailed(std::string reason);
  // For each picture handed over, in order: why it cannot be shown, empty when it can.
  std::vector<std::string> Finish();

 private:
  struct Picture {
    QByteArray jpeg;
    std::string error;
    bool checked = false;  // error is known
  };

  void Hand(Picture picture);
  // The next picture to check; nullopt when none is left and none will come.
  std::optional<std::size_t> Claim();
  void CheckClaimed();
  // No picture will come; abandon: nor will those handed over be checked.
  void Close(bool abandon);

  const QSize size_;
  // Sized once: the checking thread reads a picture while the next ones are handed over.
  std::vector<Picture> pictures_;
  std::mutex mutex_;
  std::condition_variable handed_;
  std::size_t count_ = 0;    // pictures handed over; guarded by mutex_
  std::size_t claimed_ = 0;  // pictures claimed by a thread; guarded by mutex_
  bool closed_ = false;      // no picture will come; guarded by mutex_
  std::thread thread_;
};

}  // namespace gamebox
