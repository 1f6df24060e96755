#include "common/catalog_rules.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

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

// Header: signature, version, length of the whole movie unpacked. ZWS then gives the length of
// its LZMA data and the five bytes of LZMA properties.
constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kLzmaHeaderBytes = 17;
// After the header come the stage's rectangle (at most 17 bytes), frame rate and frame count:
// all the player needs before it starts a movie.
constexpr std::size_t kMovieHeadBytes = 21;
// What unpacking an LZMA body may take: a dictionary as large as the movie, up to this.
constexpr uint64_t kLzmaMemoryLimit = 128 << 20;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

constexpr char kNotAMovie[] = "not a Flash movie (an SWF file starts with FWS, CWS or ZWS)";

}  // namespace

struct SwfCheck::Impl {
  std::vector<uint8_t> head;  // the file's first bytes, until the packing is known
  enum class Kind { kUnknown, kPlain, kZlib, kLzma } kind = Kind::kUnknown;
  bool started = false;
  uint32_t announced = 0;
  std::vector<uint8_t> body;           // the first bytes after the header, unpacked
  bool done = false;                   // nothing more is needed, or the movie is refused already
  std::optional<std::string> problem;  // refused whatever follows
  std::optional<std::string> packing_problem;  // the packed data broke off with this
  z_stream zlib{};
  bool zlib_open = false;
  lzma_stream lzma = LZMA_STREAM_INIT;
  bool lzma_open = false;

  ~Impl() {
    if (zlib_open) inflateEnd(&zlib);
    if (lzma_open) lzma_end(&lzma);
  }

  // The player reads no further than the header announces.
  std::size_t BodyWanted() const {
    return std::min<std::size_t>(kMovieHeadBytes, announced - kHeaderBytes);
  }

  void Refuse(std::string why) {
    problem = std::move(why);
    done = true;
  }

  void Start() {
    started = true;
    announced = Le32(head.data() + 4);
    if (head[3] == 0)
      return Refuse("damaged: its header gives version 0, which the player refuses");
    if (announced < kHeaderBytes + 5) {
      return Refuse("damaged: the header announces " + std::to_string(announced) +
                    " bytes, too few for a movie");
    }
    if (kind == Kind::kZlib) {
      if (inflateInit(&zlib) != Z_OK) throw std::runtime_error("zlib cannot start");
      zlib_open = true;
      Body(std::span(head).subspan(kHeaderBytes));
    } else if (kind == Kind::kLzma) {
      if (lzma_alone_decoder(&lzma, kLzmaMemoryLimit) != LZMA_OK) {
        throw std::runtime_error("liblzma cannot start");
      }
      lzma_open = true;
      // The .lzma header lzma_alone_decoder wants: the properties, then the unpacked size. A
      // dictionary larger than the whole movie changes nothing but the memory it takes, and a
      // damaged header may ask for gigabytes.
      std::vector<uint8_t> header(head.begin() + 12, head.begin() + kLzmaHeaderBytes);
      const uint64_t size = announced - kHeaderBytes;
      const uint32_t dictionary =
          std::min<uint32_t>(Le32(&header[1]), std::max<uint32_t>(4096, announced));
      for (int i = 0; i < 4; ++i) header[1 + i] = static_cast<uint8_t>(dictionary >> (8 * i));
      for (int i = 0; i < 8; ++i) header.push_back(static_cast<uint8_t>(size >> (8 * i)));
      Body(header);
      Body(std::span(head).subspan(kLzmaHeaderBytes));
    } else {
      Body(std::span(head).subspan(kHeaderBytes));
    }
  }

  void Keep(const uint8_t* data, std::size_t size) {
    const std::size_t take = std::min(size, BodyWanted() - body.size());
    body.insert(body.end(), data, data + take);
    if (body.size() >= BodyWanted()) done = true;
  }

  // Bytes after the header (packed ones through the decoder), until the movie's head is known.
  void Body(std::span<const uint8_t> bytes) {
    uint8_t out[256];
    if (kind == Kind::kPlain) {
      Keep(bytes.data(), bytes.size());
    } else if (kind == Kind::kZlib) {
      zlib.next_in = const_cast<Bytef*>(bytes.data());
      zlib.avail_in = static_cast<uInt>(bytes.size());
      while (zlib.avail_in > 0 && !done) {
        zlib.next_out = out;
        zlib.avail_out = sizeof out;
        const int rc = inflate(&zlib, Z_NO_FLUSH);
        Keep(out, sizeof out - zlib.avail_out);
        if (rc == Z_STREAM_END) {
          done = true;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
          packing_problem = std::string("damaged: its compressed data does not unpack (zlib: ") +
                            (zlib.msg ? zlib.msg : "error " + std::to_string(rc)) + ")";
          done = true;
        }
      }
    } else {
      lzma.next_in = bytes.data();
      lzma.avail_in = bytes.size();
      while (lzma.avail_in > 0 && !done) {
        lzma.next_out = out;
        lzma.avail_out = sizeof out;
        const lzma_ret rc = lzma_code(&lzma, LZMA_RUN);
        Keep(out, sizeof out - lzma.avail_out);
        if (rc == LZMA_STREAM_END) {
          done = true;
        } else if (rc == LZMA_MEMLIMIT_ERROR) {
          packing_problem = "too large: unpacking it would take more than " +
                            std::to_string(kLzmaMemoryLimit >> 20) + " MiB";
          done = true;
        } else if (rc != LZMA_OK) {
          packing_problem = "damaged: its compressed data does not unpack (LZMA error " +
                            std::to_string(static_cast<int>(rc)) + ")";
          done = true;
        }
      }
    }
  }

  void Feed(std::span<const uint8_t> bytes) {
    if (done) return;
    if (!started) {
      const std::size_t take =
          std::min(bytes.size(), kLzmaHeaderBytes - std::min(kLzmaHeaderBytes, head.size()));
      head.insert(head.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
      bytes = bytes.subspan(take);
      if (kind == Kind::kUnknown && head.size() >= 3) {
        const auto signature = [&](const char* text) {
          return std::memcmp(head.data(), text, 3) == 0;
        };
        kind = signature("FWS")   ? Kind::kPlain
               : signature("CWS") ? Kind::kZlib
               : signature("ZWS") ? Kind::kLzma
                                  : Kind::kUnknown;
        if (kind == Kind::kUnknown) return Refuse(kNotAMovie);
      }
      const std::size_t wanted = kind == Kind::kLzma ? kLzmaHeaderBytes : kHeaderBytes;
      if (head.size() < wanted) return;
      Start();
    }
    if (!done) Body(bytes);
  }

  std::optional<std::string> Finish() {
    if (problem) return problem;
    if (!started) {
      if (head.empty()) return "empty, not a Flash movie";
      const std::size_t n = std::min<std::size_t>(head.size(), 3);
      for (const char* signature : {"FWS", "CWS", "ZWS"}) {
        if (std::memcmp(head.data(), signature, n) == 0) {
          return "truncated: it ends inside the movie's header";
        }
      }
      return kNotAMovie;
    }
    if (!body.empty()) {
      const std::size_t rectangle = (5 + 4 * static_cast<std::size_t>(body[0] >> 3) + 7) / 8;
      const std::size_t needed = rectangle + 4;
      if (needed > announced - kHeaderBytes) {
        return "damaged: the header announces " + std::to_string(announced) +
               " bytes, too few for a movie";
      }
      if (body.size() >= needed) return std::nullopt;
    }
    if (packing_problem) return packing_problem;
    return kind == Kind::kPlain ? "truncated: it ends inside the movie's header"
                                : "truncated: its compressed data ends inside the movie's header";
  }
};

SwfCheck::SwfCheck() : impl_(std::make_unique<Impl>()) {}
SwfCheck::~SwfCheck() = default;
void SwfCheck::Feed(std::span<const uint8_t> bytes) { impl_->Feed(bytes); }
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
