#include "swf/reader.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace swf {

namespace {

constexpr char kNotAMovie[] = "not a Flash movie (an SWF file starts with FWS, CWS or ZWS)";
constexpr char kCutInHeader[] = "truncated: it ends inside the movie's header";
// Bytes unpacked per step: large enough for speed, small enough that a body stopped by its limit
// never holds much more than the limit.
constexpr std::size_t kStep = 64 * 1024;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

std::optional<Packing> PackingOf(std::span<const uint8_t> head, bool* prefix) {
  *prefix = false;
  for (auto [signature, packing] :
       {std::pair{"FWS", Packing::kNone}, std::pair{"CWS", Packing::kZlib},
        std::pair{"ZWS", Packing::kLzma}}) {
    const std::size_t n = std::min<std::size_t>(head.size(), 3);
    if (std::memcmp(head.data(), signature, n) != 0) continue;
    if (n == 3) return packing;
    *prefix = true;
  }
  return std::nullopt;
}

}  // namespace

Result<FileHeader> ReadFileHeader(std::span<const uint8_t> file) {
  if (file.empty()) return Error{ErrorCode::kEmpty, "empty, not a Flash movie"};
  bool prefix = false;
  const std::optional<Packing> packing = PackingOf(file, &prefix);
  if (!packing && !prefix) return Error{ErrorCode::kNotSwf, kNotAMovie};
  FileHeader header;
  if (packing) header.packing = *packing;
  if (!packing || file.size() < header.Size()) return Error{ErrorCode::kCutHeader, kCutInHeader};
  header.version = file[3];
  header.declared_length = Le32(&file[4]);
  if (header.packing == Packing::kLzma) {
    header.lzma_data_length = Le32(&file[8]);
    std::copy_n(&file[12], 5, header.lzma_properties.begin());
  }
  return header;
}

struct Unpacker::Impl {
  std::size_t limit;
  std::vector<uint8_t> head;  // the file's first bytes, until its header is known
  std::optional<FileHeader> header;
  std::optional<Error> not_a_movie;
  std::vector<uint8_t> body;
  std::size_t wanted = 0;  // body bytes to keep: the declared ones, up to the limit
  bool stopped = false;
  BodyEnd end = BodyEnd::kFileEnds;
  std::string problem;
  z_stream zlib{};
  bool zlib_open = false;
  lzma_stream lzma = LZMA_STREAM_INIT;
  bool lzma_open = false;

  explicit Impl(std::size_t body_limit) : limit(body_limit) {}
  ~Impl() {
    if (zlib_open) inflateEnd(&zlib);
    if (lzma_open) lzma_end(&lzma);
  }

  void Stop(BodyEnd why, std::string text = {}) {
    stopped = true;
    end = why;
    problem = std::move(text);
  }

  void StopIfFull() {
    if (body.size() < wanted) return;
    Stop(wanted == header->DeclaredBodyLength() ? BodyEnd::kComplete : BodyEnd::kLimit);
  }

  void Start() {
    wanted = std::min<std::size_t>(limit, header->DeclaredBodyLength());
    StopIfFull();
    if (stopped) return;
    // Grown as bytes come: a header that declares 4 GiB costs nothing until they are there.
    body.reserve(std::min(wanted, kStep));
    if (header->packing == Packing::kZlib) {
      if (inflateInit(&zlib) != Z_OK) throw std::runtime_error("zlib cannot start");
      zlib_open = true;
    } else if (header->packing == Packing::kLzma) {
      if (lzma_alone_decoder(&lzma, kLzmaMemoryLimit) != LZMA_OK) {
        throw std::runtime_error("liblzma cannot start");
      }
      lzma_open = true;
      // The .lzma header the decoder wants: the properties, then the unpacked size. A dictionary
      // larger than the whole movie changes nothing but the memory it takes, and a damaged header
      // may ask for gigabytes.
      uint8_t alone[13];
      std::copy(header->lzma_properties.begin(), header->lzma_properties.end(), alone);
      const uint32_t dictionary =
          std::min<uint32_t>(Le32(&alone[1]), std::max<uint32_t>(4096, header->declared_length));
      const uint64_t size = header->DeclaredBodyLength();
      for (int i = 0; i < 4; ++i) alone[1 + i] = static_cast<uint8_t>(dictionary >> (8 * i));
      for (int i = 0; i < 8; ++i) alone[5 + i] = static_cast<uint8_t>(size >> (8 * i));
      Lzma(alone);
    }
  }

  // Room for the next step of output at the body's end.
  std::span<uint8_t> Grow() {
    const std::size_t before = body.size();
    body.resize(before + std::min(kStep, wanted - before));
    return std::span(body).subspan(before);
  }

  // Both decoders may hold output back when its room runs out: they are called again, with no
  // input left, until they leave room unused, or a movie fed whole would lose what one fed in
  // pieces gets.
  void Zlib(std::span<const uint8_t> bytes) {
    bool out_full = false;
    while ((!bytes.empty() || out_full) && !stopped) {
      const std::size_t in = std::min<std::size_t>(bytes.size(), std::numeric_limits<uInt>::max());
      zlib.next_in = const_cast<Bytef*>(bytes.data());
      zlib.avail_in = static_cast<uInt>(in);
      const std::span<uint8_t> out = Grow();
      zlib.next_out = out.data();
      zlib.avail_out = static_cast<uInt>(out.size());
      const int rc = inflate(&zlib, Z_NO_FLUSH);
      out_full = zlib.avail_out == 0;
      body.resize(body.size() - zlib.avail_out);
      bytes = bytes.subspan(in - zlib.avail_in);
      StopIfFull();
      // As with LZMA below: past the declared bytes, the data is not read.
      if (stopped || rc == Z_OK) continue;
      if (rc == Z_BUF_ERROR) return;  // no progress without more input
      if (rc == Z_STREAM_END) {
        Stop(BodyEnd::kPackedEnds, PackedEndsEarly());
      } else {
        Stop(BodyEnd::kDamaged,
             std::string("damaged: its compressed data does not unpack (zlib: ") +
                 (zlib.msg ? zlib.msg : "error " + std::to_string(rc)) + ")");
      }
    }
  }

  void Lzma(std::span<const uint8_t> bytes) {
    lzma.next_in = bytes.data();
    lzma.avail_in = bytes.size();
    bool out_full = false;
    while ((lzma.avail_in > 0 || out_full) && !stopped) {
      const std::span<uint8_t> out = Grow();
      lzma.next_out = out.data();
      lzma.avail_out = out.size();
      const lzma_ret rc = lzma_code(&lzma, LZMA_RUN);
      out_full = lzma.avail_out == 0;
      body.resize(body.size() - lzma.avail_out);
      StopIfFull();
      // Once all the declared bytes are out, what the data holds past them is no player's
      // concern, nor ours: liblzma, told the size, wants an end mark there or nothing.
      if (stopped || rc == LZMA_OK) continue;
      if (rc == LZMA_BUF_ERROR) return;  // no progress without more input
      if (rc == LZMA_STREAM_END) {
        // The decoder stops at the declared size itself, so an end short of it is the data's.
        Stop(BodyEnd::kPackedEnds, PackedEndsEarly());
      } else if (rc == LZMA_MEMLIMIT_ERROR) {
        Stop(BodyEnd::kTooLarge, "too large: unpacking it would take more than " +
                                     std::to_string(kLzmaMemoryLimit >> 20) + " MiB");
      } else {
        Stop(BodyEnd::kDamaged, "damaged: its compressed data does not unpack (LZMA error " +
                                    std::to_string(static_cast<int>(rc)) + ")");
      }
    }
  }

  std::string PackedEndsEarly() const {
    return "truncated: its compressed data ends after " + std::to_string(body.size()) + " of the " +
           std::to_string(header->DeclaredBodyLength()) + " bytes its header declares";
  }

  void Unpack(std::span<const uint8_t> bytes) {
    if (stopped || bytes.empty()) return;
    switch (header->packing) {
      case Packing::kNone: {
        const std::size_t take = std::min(bytes.size(), wanted - body.size());
        body.insert(body.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        StopIfFull();
        break;
      }
      case Packing::kZlib:
        Zlib(bytes);
        break;
      case Packing::kLzma:
        Lzma(bytes);
        break;
    }
  }

  bool Feed(std::span<const uint8_t> bytes) {
    if (stopped) return false;
    if (!header) {
      // At most the longest header; what comes with it is body.
      const std::size_t take = std::min(bytes.size(), kLzmaFileHeaderBytes - head.size());
      head.insert(head.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
      bytes = bytes.subspan(take);
      Result<FileHeader> read = ReadFileHeader(head);
      if (!read) {
        if (read.error().code == ErrorCode::kNotSwf) {
          not_a_movie = read.error();
          stopped = true;
        }
        return !stopped;
      }
      header = *read;
      Start();
      Unpack(std::span(head).subspan(header->Size()));
    }
    Unpack(bytes);
    return !stopped;
  }

  Result<Body> Finish() {
    if (not_a_movie) return *not_a_movie;
    if (!header) return ReadFileHeader(head).error();
    if (!stopped) {
      Stop(BodyEnd::kFileEnds, "truncated: the file ends after " + std::to_string(body.size()) +
                                   " of the " + std::to_string(header->DeclaredBodyLength()) +
                                   " unpacked bytes its header declares");
    }
    Body out{*header, std::move(body), end, std::move(problem)};
    body.clear();
    return out;
  }
};

Unpacker::Unpacker(std::size_t limit) : impl_(std::make_unique<Impl>(limit)) {}
Unpacker::~Unpacker() = default;
bool Unpacker::Feed(std::span<const uint8_t> bytes) { return impl_->Feed(bytes); }
const FileHeader* Unpacker::header() const { return impl_->header ? &*impl_->header : nullptr; }
std::span<const uint8_t> Unpacker::body() const { return impl_->body; }
Result<Body> Unpacker::Finish() { return impl_->Finish(); }

Result<Body> Unpack(std::span<const uint8_t> file, std::size_t limit) {
  Unpacker unpacker(limit);
  unpacker.Feed(file);
  return unpacker.Finish();
}

std::size_t MovieHeaderSize(uint8_t first_byte) {
  const std::size_t rectangle = (5 + 4 * static_cast<std::size_t>(first_byte >> 3) + 7) / 8;
  return rectangle + 4;
}

Result<MovieHeader> ReadMovieHeader(std::span<const uint8_t> body) {
  if (body.empty() || body.size() < MovieHeaderSize(body[0])) {
    return Error{ErrorCode::kCutMovieHeader, kCutInHeader};
  }
  // The rectangle: a 5-bit width, then four signed fields of that width, most significant bit
  // first.
  std::size_t bit = 0;
  const auto bits = [&](unsigned n) {
    uint32_t value = 0;
    for (unsigned i = 0; i < n; ++i, ++bit) {
      value = value << 1 | ((body[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return value;
  };
  const unsigned width = bits(5);
  const auto field = [&] {
    const uint32_t raw = bits(width);
    if (width == 0) return int32_t{0};
    // Sign-extend from the field's top bit.
    const uint32_t sign = uint32_t{1} << (width - 1);
    return static_cast<int32_t>(static_cast<int64_t>(raw ^ sign) - static_cast<int64_t>(sign));
  };
  MovieHeader header;
  header.stage.x_min = field();
  header.stage.x_max = field();
  header.stage.y_min = field();
  header.stage.y_max = field();
  header.size = MovieHeaderSize(body[0]);
  const uint8_t* after = &body[header.size - 4];
  header.frame_rate = Le16(after);
  header.frame_count = Le16(after + 2);
  return header;
}

std::optional<Tag> TagWalker::Next() {
  if (ended_ || error_ || at_ >= tags_.size()) return std::nullopt;
  const std::size_t left = tags_.size() - at_;
  const auto cut = [&](const std::string& what) {
    error_ = Error{ErrorCode::kCutTag, "truncated: tag " + std::to_string(count_ + 1) +
                                           " at byte " + std::to_string(at_) + " " + what};
    return std::nullopt;
  };
  if (left < 2) return cut("ends inside its record header");
  const uint16_t code_and_length = Le16(&tags_[at_]);
  Tag tag;
  tag.code = static_cast<uint16_t>(code_and_length >> 6);
  tag.length = code_and_length & 0x3f;
  tag.offset = at_;
  tag.body_offset = at_ + 2;
  // A length of 63 says a 32-bit length follows.
  if (tag.length == 0x3f) {
    if (left < 6) return cut("ends inside its record header");
    tag.length = Le32(&tags_[at_ + 2]);
    tag.body_offset = at_ + 6;
  }
  if (tag.length > tags_.size() - tag.body_offset) {
    return cut("(code " + std::to_string(tag.code) + ") declares " + std::to_string(tag.length) +
               " bytes, but only " + std::to_string(tags_.size() - tag.body_offset) + " follow");
  }
  at_ = tag.body_offset + tag.length;
  ++count_;
  if (tag.code == 0) ended_ = true;
  return tag;
}

}  // namespace swf
