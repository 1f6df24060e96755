#include "common/catalog_rules.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "swf/reader.h"

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace gamebox {

std::string TrimCatalogText(std::string_view text) {
  // Bytes of 33 and over are never part of a UTF-8 sequence's lead or tail below 33, so trimming
  // bytes trims the same characters as trimming UTF-16 units would.
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return std::string(text.substr(begin, end - begin));
}

std::optional<std::string> MovieFileName(std::string_view swfname) {
  const std::string trimmed = TrimCatalogText(swfname);
  const std::size_t cut = trimmed.find_last_of("\\/:");
  std::string name = cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  return name;
}

namespace {

// After the file's header come the stage's rectangle (at most 17 bytes), frame rate and frame
// count: all the player needs before it starts a movie, so all that is unpacked.
constexpr std::size_t kMovieHeadBytes = 21;
// The smallest movie: the file's header, a rectangle of one byte, frame rate and count.
constexpr uint32_t kSmallestMovie = swf::kFileHeaderBytes + 5;

}  // namespace

struct SwfCheck::Impl {
  swf::Unpacker unpacker{kMovieHeadBytes};
  bool done = false;                   // nothing more is needed, or the movie is refused already
  bool judged = false;                 // the file's header has been looked at
  std::optional<std::string> problem;  // refused whatever follows

  void Refuse(std::string why) {
    problem = std::move(why);
    done = true;
  }

  void Feed(std::span<const uint8_t> bytes) {
    if (done) return;
    if (!unpacker.Feed(bytes)) done = true;
    const swf::FileHeader* header = unpacker.header();
    if (judged || header == nullptr) return;
    judged = true;
    if (header->version == 0) {
      return Refuse("damaged: its header gives version 0, which the player refuses");
    }
    if (header->declared_length < kSmallestMovie) {
      return Refuse("damaged: the header announces " + std::to_string(header->declared_length) +
                    " bytes, too few for a movie");
    }
  }

  std::optional<std::string> Finish() {
    if (problem) return problem;
    swf::Result<swf::Body> body = unpacker.Finish();
    if (!body) return body.error().message;
    const std::vector<uint8_t>& bytes = body->bytes;
    if (!bytes.empty()) {
      if (swf::MovieHeaderSize(bytes[0]) > body->header.DeclaredBodyLength()) {
        return "damaged: the header announces " + std::to_string(body->header.declared_length) +
               " bytes, too few for a movie";
      }
      // Whatever comes after the movie's header, the player plays as far as it goes.
      if (swf::ReadMovieHeader(bytes)) return std::nullopt;
    }
    if (body->end == swf::BodyEnd::kDamaged || body->end == swf::BodyEnd::kTooLarge) {
      return body->problem;
    }
    return body->header.packing == swf::Packing::kNone
               ? "truncated: it ends inside the movie's header"
               : "truncated: its compressed data ends inside the movie's header";
  }
};

SwfCheck::SwfCheck() : impl_(std::make_unique<Impl>()) {}
SwfCheck::~SwfCheck() = default;
void SwfCheck::Feed(std::span<const uint8_t> bytes) { impl_->Feed(bytes); }
bool SwfCheck::Decided() const { return impl_->done; }
std::optional<std::string> SwfCheck::Finish() { return impl_->Finish(); }

namespace {

// Large enough for any thumbnail a catalogue holds; a picture that would need more (a damaged or
// hostile header declaring a huge progressive image) fails with an error instead of exhausting
// memory.
constexpr long kMaxDecoderMemory = 256L * 1024 * 1024;

std::string JpegErrorText(int code, const std::string& detail) {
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

uint32_t Rgb(unsigned r, unsigned g, unsigned b) { return 0xff000000u | r << 16 | g << 8 | b; }

}  // namespace

JpegError::JpegError(int code, const std::string& detail)
    : std::runtime_error(JpegErrorText(code, detail)), code_(code) {}

struct ThumbnailJpeg::Impl {
  jpeg_decompress_struct cinfo;
  ErrorManager error;
  bool created = false;

  bool Create();
  bool Run(const uint8_t* data, std::size_t size, int width, int height, uint32_t* pixels,
           std::ptrdiff_t stride);
  [[noreturn]] void Throw() const { throw JpegError(error.pub.msg_code, error.message); }
};

// Only C objects live from setjmp to the end of the function: a longjmp skips no destructor.
bool ThumbnailJpeg::Impl::Create() {
  cinfo = {};
  cinfo.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = ErrorExit;
  error.pub.emit_message = EmitMessage;
  error.pub.output_message = OutputMessage;
  error.message[0] = '\0';
  if (setjmp(error.jump) != 0) return false;
  jpeg_create_decompress(&cinfo);
  created = true;
  cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
  return true;
}

bool ThumbnailJpeg::Impl::Run(const uint8_t* data, std::size_t size, int width, int height,
                              uint32_t* pixels, std::ptrdiff_t stride) {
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

  const JDIMENSION rows = std::min(cinfo.output_height, static_cast<JDIMENSION>(height));
  const auto wanted = static_cast<JDIMENSION>(width);
  // Columns past the thumbnail's width are cut anyway: decode only those kept. One iMCU more
  // than needed, because the smoothing upsampler treats the crop's right edge like the
  // picture's and would give the last kept columns slightly different colours.
  const auto imcu = static_cast<JDIMENSION>(cinfo.max_h_samp_factor * cinfo.min_DCT_scaled_size);
  if (rows > 0 && wanted + imcu < cinfo.output_width) {
    JDIMENSION x = 0;
    JDIMENSION kept = wanted + imcu;
    jpeg_crop_scanline(&cinfo, &x, &kept);
  }
  const JDIMENSION columns = std::min(cinfo.output_width, wanted);
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(
      reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
      cinfo.output_width * static_cast<JDIMENSION>(cinfo.output_components), 1);
  while (cinfo.output_scanline < rows) {
    const JDIMENSION y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, row, 1);
    if (pixels == nullptr) continue;  // only checking
    auto* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                            static_cast<std::ptrdiff_t>(y) * stride);
    const JSAMPLE* in = row[0];
    if (cmyk) {
      // Adobe's convention, which nearly every CMYK JPEG follows: the inks are stored inverted.
      for (JDIMENSION x = 0; x < columns; ++x, in += 4) {
        const unsigned k = in[3];
        out[x] = Rgb(in[0] * k / 255, in[1] * k / 255, in[2] * k / 255);
      }
    } else {
      for (JDIMENSION x = 0; x < columns; ++x, in += 3) out[x] = Rgb(in[0], in[1], in[2]);
    }
  }
  // The rows below the cut are never decoded, and nothing after the picture is needed.
  jpeg_abort_decompress(&cinfo);
  return true;
}

ThumbnailJpeg::ThumbnailJpeg() : impl_(std::make_unique<Impl>()) {
  if (!impl_->Create()) impl_->Throw();
}

ThumbnailJpeg::~ThumbnailJpeg() {
  if (impl_->created) jpeg_destroy_decompress(&impl_->cinfo);
}

void ThumbnailJpeg::Decode(std::span<const uint8_t> jpeg, int width, int height, uint32_t* pixels,
                           std::ptrdiff_t stride) {
  if (!impl_->Run(jpeg.data(), jpeg.size(), std::max(width, 0), std::max(height, 0), pixels,
                  stride)) {
    impl_->Throw();
  }
}

std::optional<std::string> ThumbnailLengthProblem(uint64_t length) {
  if (length <= kLargestThumbnailBytes) return std::nullopt;
  return "absurdly large: " + std::to_string(length) + " bytes (the list reads no thumbnail over " +
         std::to_string(kLargestThumbnailBytes >> 20) + " MiB)";
}

std::optional<std::string> ThumbnailProblem(std::span<const uint8_t> jpeg) {
  if (std::optional<std::string> problem = ThumbnailLengthProblem(jpeg.size())) return problem;
  try {
    ThumbnailJpeg decoder;
    decoder.Decode(jpeg, kThumbnailWidth, kThumbnailHeight, nullptr, 0);
    return std::nullopt;
  } catch (const JpegError& error) {
    if (error.code() == JERR_INPUT_EMPTY) return "empty, not a JPEG";
    if (error.code() == JERR_NO_SOI) return "not a JPEG";
    return std::string("cannot be decoded: ") + error.what();
  }
}

}  // namespace gamebox
