#include "tools/media_check.h"

#include <fcntl.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "files/file_services.h"

namespace gamebox {
namespace {

// Header: signature, version, length of the whole movie unpacked; then the stage's size, frame
// rate and frame count, which take at least five more bytes.
constexpr std::size_t kHeaderBytes = 8;
constexpr uint32_t kSmallestMovie = 13;
// ZWS: then the length of the LZMA data and its five bytes of properties.
constexpr std::size_t kLzmaHeaderBytes = 17;
// What unpacking an LZMA body may take: a dictionary as large as the movie, up to this.
constexpr uint64_t kLzmaMemoryLimit = 128 << 20;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

struct SwfCheck::Impl {
  bool unpack_lzma;
  std::vector<uint8_t> head;  // the first bytes, until the header is known
  uint64_t total = 0;
  enum class Kind { kUnknown, kPlain, kZlib, kLzma } kind = Kind::kUnknown;
  uint32_t announced = 0;
  std::optional<std::string> problem;
  // Unpacking: how much came out, whether the stream ended, and its error.
  z_stream zlib{};
  bool zlib_open = false;
  lzma_stream lzma = LZMA_STREAM_INIT;
  bool lzma_open = false;
  uint64_t unpacked = 0;
  bool stream_end = false;
  std::vector<uint8_t> out = std::vector<uint8_t>(64 * 1024);

  ~Impl() {
    if (zlib_open) inflateEnd(&zlib);
    if (lzma_open) lzma_end(&lzma);
  }

  void Start() {
    const auto signature = [&](const char* text) { return std::memcmp(head.data(), text, 3) == 0; };
    kind = signature("FWS")   ? Kind::kPlain
           : signature("CWS") ? Kind::kZlib
           : signature("ZWS") ? Kind::kLzma
                              : Kind::kUnknown;
    if (kind == Kind::kUnknown) {
      problem = "not a Flash movie (an SWF file starts with FWS, CWS or ZWS)";
      return;
    }
    announced = Le32(head.data() + 4);
    if (announced < kSmallestMovie) {
      problem = "damaged: the header announces " + std::to_string(announced) +
                " bytes, too few for a movie";
      return;
    }
    if (kind == Kind::kZlib) {
      if (inflateInit(&zlib) != Z_OK) throw std::runtime_error("zlib cannot start");
      zlib_open = true;
      Unpack(std::span(head).subspan(kHeaderBytes));
    }
  }

  void StartLzma() {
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
    Unpack(header);
    Unpack(std::span(head).subspan(kLzmaHeaderBytes));
  }

  // Runs packed bytes through the decoder, keeping only the count of what comes out.
  void Unpack(std::span<const uint8_t> bytes) {
    if (problem || stream_end) return;
    const uint64_t wanted = announced - kHeaderBytes;
    if (kind == Kind::kZlib) {
      zlib.next_in = const_cast<Bytef*>(bytes.data());
      zlib.avail_in = static_cast<uInt>(bytes.size());
      while (zlib.avail_in > 0 && !stream_end && unpacked < wanted) {
        zlib.next_out = out.data();
        zlib.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&zlib, Z_NO_FLUSH);
        unpacked += out.size() - zlib.avail_out;
        if (rc == Z_STREAM_END) {
          stream_end = true;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
          problem = std::string("damaged: its compressed data does not unpack (zlib: ") +
                    (zlib.msg ? zlib.msg : "error " + std::to_string(rc)) + ")";
          return;
        }
      }
      return;
    }
    lzma.next_in = bytes.data();
    lzma.avail_in = bytes.size();
    while (lzma.avail_in > 0 && !stream_end && unpacked < wanted) {
      lzma.next_out = out.data();
      lzma.avail_out = out.size();
      const lzma_ret rc = lzma_code(&lzma, LZMA_RUN);
      unpacked += out.size() - lzma.avail_out;
      if (rc == LZMA_STREAM_END) {
        stream_end = true;
      } else if (rc == LZMA_MEMLIMIT_ERROR) {
        problem = "too large: unpacking it would take more than " +
                  std::to_string(kLzmaMemoryLimit >> 20) + " MiB";
        return;
      } else if (rc != LZMA_OK) {
        problem = "damaged: its compressed data does not unpack (LZMA error " +
                  std::to_string(static_cast<int>(rc)) + ")";
        return;
      }
    }
  }

  void Feed(std::span<const uint8_t> bytes) {
    total += bytes.size();
    if (problem) return;
    if (kind == Kind::kUnknown) {
      const std::size_t want = kLzmaHeaderBytes;
      const std::size_t take = std::min(bytes.size(), want - std::min(want, head.size()));
      head.insert(head.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
      bytes = bytes.subspan(take);
      if (head.size() < want) return;
      Start();
      if (kind == Kind::kLzma && unpack_lzma && !problem) StartLzma();
    }
    if (kind == Kind::kZlib || (kind == Kind::kLzma && lzma_open)) Unpack(bytes);
  }

  std::optional<std::string> Finish() {
    if (!problem && kind == Kind::kUnknown) {
      if (head.empty()) return "empty, not a Flash movie";
      if (head.size() < kHeaderBytes) {
        const std::size_t n = std::min<std::size_t>(head.size(), 3);
        for (const char* signature : {"FWS", "CWS", "ZWS"}) {
          if (std::memcmp(head.data(), signature, n) == 0) {
            return "truncated: it ends inside the movie's header";
          }
        }
        return "not a Flash movie (an SWF file starts with FWS, CWS or ZWS)";
      }
      Start();
      if (problem) return problem;
      if (kind == Kind::kLzma) return "truncated: it ends before the movie's compressed data does";
    }
    if (problem) return problem;
    const std::string cut_off =
        "truncated: the header announces " + std::to_string(announced) + " bytes of movie";
    switch (kind) {
      case Kind::kPlain:
        if (total < announced) return cut_off + ", it holds " + std::to_string(total);
        return std::nullopt;
      case Kind::kLzma: {
        const uint32_t packed = Le32(head.data() + 8);
        if (total - 12 < packed)
          return "truncated: it ends before the movie's compressed data does";
        break;
      }
      default:
        break;
    }
    if (kind == Kind::kZlib || lzma_open) {
      const uint64_t wanted = announced - kHeaderBytes;
      if (unpacked < wanted) {
        if (stream_end) {
          return cut_off + ", its compressed data holds " + std::to_string(unpacked + kHeaderBytes);
        }
        return std::string("truncated or damaged: its compressed data breaks off");
      }
    }
    return std::nullopt;
  }
};

SwfCheck::SwfCheck(bool unpack_lzma) : impl_(std::make_unique<Impl>()) {
  impl_->unpack_lzma = unpack_lzma;
}
SwfCheck::~SwfCheck() = default;
void SwfCheck::Feed(std::span<const uint8_t> bytes) { impl_->Feed(bytes); }
std::optional<std::string> SwfCheck::Finish() { return impl_->Finish(); }

void CheckMovieFile(const std::filesystem::path& path, bool unpack_lzma) {
  const files::UniqueFd fd = files::OpenRegularFile(path);
  SwfCheck check(unpack_lzma);
  std::vector<uint8_t> buffer(256 * 1024);
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
    if (n == 0) break;
    check.Feed(std::span(buffer).first(static_cast<std::size_t>(n)));
  }
  if (auto problem = check.Finish()) {
    if (problem->starts_with("empty,")) problem = "empty file, not a Flash movie";
    throw std::runtime_error(path.string() + ": " + *problem);
  }
}

}  // namespace gamebox
