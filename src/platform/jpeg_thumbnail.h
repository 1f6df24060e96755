// Thumbnails: libjpeg's default decompression at full scale to 24-bit colour, then cut or padded
// to the list's image size with the picture anchored at the top left and white where it does not
// reach. One decoder serves every thumbnail of a list.
#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace gamebox {

// "JPEG error #N", N being libjpeg's message number. Also for empty or missing data.
class JpegError : public std::runtime_error {
 public:
  JpegError(int code, const std::string& detail);
  int code() const noexcept { return code_; }

 private:
  int code_;
};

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
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<QRgb> line_;  // where Check decodes to
};

}  // namespace gamebox
