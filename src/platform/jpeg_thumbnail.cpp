#include "platform/jpeg_thumbnail.h"

#include <QColor>
#include <algorithm>
#include <csetjmp>
#include <cstdio>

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
    uchar* bits;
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
    auto* out = reinterpret_cast<QRgb*>(target.bits + cinfo.output_scanline * target.stride);
    jpeg_read_scanlines(&cinfo, row, 1);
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
  // Every row goes to the same line: only the outcome counts. An empty size decodes no row, as
  // it gives Decode a null image.
  const QSize kept = size.isEmpty() ? QSize(0, 0) : size;
  line_.resize(static_cast<std::size_t>(kept.width()));
  const Impl::Target target{reinterpret_cast<uchar*>(line_.data()), 0, kept.width(), kept.height()};
  if (!impl_->Run(jpeg.data(), jpeg.size(), target)) impl_->Throw();
}

}  // namespace gamebox
