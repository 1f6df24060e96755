#include "platform/jpeg_thumbnail.h"

#include <QColor>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <exception>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace gamebox {
namespace {

// Large enough for any thumbnail a catalogue holds; a picture that would need more (a damaged or
// hostile header declaring a huge progressive image) fails with an error instead of exhausting
// memory.
constexpr long kMaxDecoderMemory = 256L * 1024 * 1024;

std::string ErrorText(int code, const std::string& detail) {
  std::string text = "JPEG error #" + std::to_string(code);
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

// libjpeg is C: an error must not unwind through its frames as a C++ exception. error_exit jumps
// back to the call that started the work, which then throws.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, manager->message);
  std::longjmp(manager->jump, 1);
}

// Warnings (damage the decoder works around, such as a file cut short) are not the user's
// concern: the picture is used as far as it goes.
void EmitMessage(j_common_ptr /*cinfo*/, int /*msg_level*/) {}
void OutputMessage(j_common_ptr /*cinfo*/) {}

}  // namespace

JpegError::JpegError(int code, const std::string& detail)
    : std::runtime_error(ErrorText(code, detail)), code_(code) {}

struct ThumbnailDecoder::Impl {
  jpeg_decompress_struct cinfo;
  ErrorManager error;

  // Target memory laid out before the work starts; see Run.
  struct Target {
    uchar* bits;  // null: the rows are decoded, their pixels not kept
    qsizetype stride;
    int width;
    int height;
  };

  bool Create();
  bool Run(const uint8_t* data, std::size_t size, const Target& target);
  [[noreturn]] void Throw() const { throw JpegError(error.pub.msg_code, error.message); }
};

// Only C objects live from setjmp to the end of the function: a longjmp skips no destructor.
bool ThumbnailDecoder::Impl::Create() {
  cinfo = {};
  cinfo.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = ErrorExit;
  error.pub.emit_message = EmitMessage;
  error.pub.output_message = OutputMessage;
  error.message[0] = '\0';
  if (setjmp(error.jump) != 0) return false;
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
  return true;
}

bool ThumbnailDecoder::Impl::Run(const uint8_t* data, std::size_t size, const Target& target) {
  error.message[0] = '\0';
  if (setjmp(error.jump) != 0) {
    jpeg_abort_decompress(&cinfo);  // ready for the next picture
    return false;
  }
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));  // empty: JERR_INPUT_EMPTY
  jpeg_read_header(&cinfo, TRUE);
  // libjpeg converts grayscale and YCbCr to RGB itself, but not CMYK.
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);

  const JDIMENSION rows = std::min(cinfo.output_height, static_cast<JDIMENSION>(target.height));
  const auto wanted = static_cast<JDIMENSION>(target.width);
  // Columns past the image's size are cut anyway: decode only those kept. One iMCU more than
  // needed, because the smoothing upsampler treats the crop's right edge like the picture's and
  // would give the last kept columns slightly different colours.
  const auto imcu = static_cast<JDIMENSION>(cinfo.max_h_samp_factor * cinfo.min_DCT_scaled_size);
  if (rows > 0 && wanted + imcu < cinfo.output_width) {
    JDIMENSION x = 0;
    JDIMENSION width = wanted + imcu;
    jpeg_crop_scanline(&cinfo, &x, &width);
  }
  const JDIMENSION columns = std::min(cinfo.output_width, wanted);
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(
      reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
      cinfo.output_width * static_cast<JDIMENSION>(cinfo.output_components), 1);
  while (cinfo.output_scanline < rows) {
    const JDIMENSION y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, row, 1);
    if (target.bits == nullptr) continue;  // only checking
    auto* out = reinterpret_cast<QRgb*>(target.bits + y * target.stride);
    const JSAMPLE* in = row[0];
    if (cmyk) {
      // Adobe's convention, which nearly every CMYK JPEG follows: the inks are stored inverted.
      for (JDIMENSION x = 0; x < columns; ++x, in += 4) {
        const int k = in[3];
        out[x] = qRgb(in[0] * k / 255, in[1] * k / 255, in[2] * k / 255);
      }
    } else {
      for (JDIMENSION x = 0; x < columns; ++x, in += 3) out[x] = qRgb(in[0], in[1], in[2]);
    }
  }
  // The rows below the cut are never decoded, and nothing after the picture is needed.
  jpeg_abort_decompress(&cinfo);
  return true;
}

ThumbnailDecoder::ThumbnailDecoder() : impl_(std::make_unique<Impl>()) {
  if (!impl_->Create()) impl_->Throw();
}

ThumbnailDecoder::~ThumbnailDecoder() { jpeg_destroy_decompress(&impl_->cinfo); }

QImage ThumbnailDecoder::Decode(std::span<const uint8_t> jpeg, QSize size) {
  // White where the picture does not reach; the image is made before libjpeg runs so that no
  // C++ object is created between setjmp and longjmp.
  QImage image(size.expandedTo(QSize(0, 0)), QImage::Format_RGB32);
  image.fill(QColor(Qt::white));
  const Impl::Target target{image.isNull() ? nullptr : image.bits(), image.bytesPerLine(),
                            image.width(), image.height()};
  if (!impl_->Run(jpeg.data(), jpeg.size(), target)) impl_->Throw();
  return image;
}

void ThumbnailDecoder::Check(std::span<const uint8_t> jpeg, QSize size) {
  // The rows are decoded as Decode decodes them, and left where libjpeg puts them. An empty size
  // decodes no row, as it gives Decode a null image.
  const Impl::Target target{nullptr, 0, size.isEmpty() ? 0 : size.width(),
                            size.isEmpty() ? 0 : size.height()};
  if (!impl_->Run(jpeg.data(), jpeg.size(), target)) impl_->Throw();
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
