// The SWF reader on movies built here, stored in each packing, and on the ways files come damaged:
// cut short, lying about their lengths, packed data that breaks, and packed data that would unpack
// to far more than anyone has memory for.
#include "swf/reader.h"

#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void PutLe(Bytes& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void SetLe32(Bytes& out, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

Bytes Tag(uint16_t code, const Bytes& body, bool long_form = false) {
  Bytes out;
  if (body.size() < 0x3f && !long_form) {
    PutLe(out, static_cast<uint16_t>(code << 6 | body.size()), 2);
  } else {
    PutLe(out, static_cast<uint16_t>(code << 6 | 0x3f), 2);
    PutLe(out, body.size(), 4);
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The stage as a RECT: a 5-bit width, then x min, x max, y min, y max in that many bits each.
Bytes Rect(int32_t x_min, int32_t x_max, int32_t y_min, int32_t y_max, unsigned width) {
  std::vector<bool> bits;
  for (unsigned i = 0; i < 5; ++i) bits.push_back((width >> (4 - i)) & 1);
  for (int32_t v : {x_min, x_max, y_min, y_max}) {
    for (unsigned i = 0; i < width; ++i)
      bits.push_back((static_cast<uint32_t>(v) >> (width - 1 - i)) & 1);
  }
  Bytes out((bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i]) out[i / 8] = static_cast<uint8_t>(out[i / 8] | 0x80 >> (i % 8));
  }
  return out;
}

constexpr uint16_t kShowFrame = 1;
constexpr uint16_t kSetBackground = 9;
constexpr uint16_t kDefineBits = 6;

// Long enough that it unpacks to more than a decoder's room for output at one go.
Bytes LongTagBody() { return Bytes(200000, 0x5a); }

// A movie's body after the file header: stage, 24 fps, 3 frames, a background, a tag too long for
// the short form (and for one step of unpacking), one short tag written in the long form, End, and
// bytes after End that belong to no tag.
Bytes MovieBody() {
  Bytes body = Rect(-20, 11000, 0, 8000, 15);
  PutLe(body, 24 << 8, 2);
  PutLe(body, 3, 2);
  for (const Bytes& tag : {Tag(kSetBackground, {0x11, 0x22, 0x33}), Tag(kDefineBits, LongTagBody()),
                           Tag(kShowFrame, {}, true), Tag(0, {})}) {
    body.insert(body.end(), tag.begin(), tag.end());
  }
  body.insert(body.end(), {0xde, 0xad});
  return body;
}

Bytes FileHeader(char packing, uint32_t declared) {
  Bytes out = {static_cast<uint8_t>(packing), 'W', 'S', 10};
  PutLe(out, declared, 4);
  return out;
}

Bytes Zlib(const Bytes& body) {
  Bytes packed(compressBound(static_cast<uLong>(body.size())));
  uLongf size = static_cast<uLongf>(packed.size());
  EXPECT_EQ(compress2(packed.data(), &size, body.data(), static_cast<uLong>(body.size()), 9), Z_OK);
  packed.resize(size);
  return packed;
}

// .lzma as liblzma writes it: properties (5), unpacked size (8, "unknown"), data with an end mark.
Bytes LzmaAlone(const Bytes& body) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  lzma_stream stream = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_alone_encoder(&stream, &options), LZMA_OK);
  Bytes packed(body.size() + body.size() / 2 + 1024);
  stream.next_in = body.data();
  stream.avail_in = body.size();
  stream.next_out = packed.data();
  stream.avail_out = packed.size();
  EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
  packed.resize(stream.total_out);
  lzma_end(&stream);
  return packed;
}

// The movie whose body is body, declaring declared bytes in all, stored as packing.
Bytes Stored(char packing, const Bytes& body, uint32_t declared) {
  Bytes out = FileHeader(packing, declared);
  if (packing == 'F') {
    out.insert(out.end(), body.begin(), body.end());
  } else if (packing == 'C') {
    const Bytes packed = Zlib(body);
    out.insert(out.end(), packed.begin(), packed.end());
  } else {
    // ZWS: the data's length (4), the properties (5), the data.
    const Bytes alone = LzmaAlone(body);
    PutLe(out, alone.size() - 13, 4);
    out.insert(out.end(), alone.begin(), alone.begin() + 5);
    out.insert(out.end(), alone.begin() + 13, alone.end());
  }
  return out;
}

Bytes Stored(char packing, const Bytes& body) {
  return Stored(packing, body, static_cast<uint32_t>(8 + body.size()));
}

swf::Result<swf::Body> Streamed(const Bytes& file, std::size_t limit = swf::kDefaultBodyLimit) {
  swf::Unpacker unpacker(limit);
  for (uint8_t byte : file) {
    if (!unpacker.Feed(std::span(&byte, 1))) break;
  }
  return unpacker.Finish();
}

TEST(SwfReader, ReadsEveryPackingToTheSameMovieAndItsTags) {
  const Bytes body = MovieBody();
  for (char packing : {'F', 'C', 'Z'}) {
    SCOPED_TRACE(std::string(1, packing) + "WS");
    const Bytes file = Stored(packing, body);
    for (const swf::Result<swf::Body>& movie : {swf::Unpack(file), Streamed(file)}) {
      ASSERT_TRUE(movie.ok()) << movie.error().message;
      EXPECT_EQ(movie->header.version, 10);
      EXPECT_EQ(movie->header.declared_length, 8 + body.size());
      EXPECT_EQ(movie->bytes, body);
      EXPECT_EQ(movie->end, swf::BodyEnd::kComplete);
      EXPECT_EQ(movie->problem, "");
    }
    const swf::Result<swf::Body> movie = swf::Unpack(file);
    EXPECT_EQ(movie->header.packing, packing == 'F'   ? swf::Packing::kNone
                                     : packing == 'C' ? swf::Packing::kZlib
                                                      : swf::Packing::kLzma);

    const swf::Result<swf::MovieHeader> header = swf::ReadMovieHeader(movie->bytes);
    ASSERT_TRUE(header.ok());
    EXPECT_EQ(header->stage.x_min, -20);
    EXPECT_EQ(header->stage.x_max, 11000);
    EXPECT_EQ(header->stage.y_min, 0);
    EXPECT_EQ(header->stage.y_max, 8000);
    EXPECT_EQ(header->frame_rate, 24 << 8);
    EXPECT_EQ(header->frame_count, 3);
    EXPECT_EQ(header->size, 13u);  // 5 + 4 * 15 bits in 9 bytes, then 4

    swf::TagWalker walker(std::span(movie->bytes).subspan(header->size));
    std::vector<std::pair<uint16_t, uint32_t>> seen;
    while (std::optional<swf::Tag> tag = walker.Next()) {
      seen.emplace_back(tag->code, tag->length);
      if (tag->code == kDefineBits) {
        EXPECT_EQ(tag->body_offset, tag->offset + 6);
        const std::span<const uint8_t> bits = walker.BodyOf(*tag);
        EXPECT_EQ(Bytes(bits.begin(), bits.end()), LongTagBody());
      }
    }
    EXPECT_FALSE(walker.error());
    // The bytes after End are no tag.
    const std::vector<std::pair<uint16_t, uint32_t>> expected = {
        {kSetBackground, 3}, {kDefineBits, 200000}, {kShowFrame, 0}, {0, 0}};
    EXPECT_EQ(seen, expected);
  }
}

// A ZWS movie the fuzzer made: its last bytes of LZMA data unpack to more than one step's room,
// so a decoder called only while input is left gives less when fed the file whole than when fed
// it in pieces.
TEST(SwfReader, UnpacksAFileWholeAsInPieces) {
  Bytes file = {'Z',  'W',  'S',  8,    0x24, 0x00, 0x25, 0x00, 0x7b, 0xf0, 0x00,
                0x00, 0x5d, 0x00, 0x00, 0x80, 0x00, 0x00, 0x3b, 0xff, 0x7b, 0xf7};
  file.resize(file.size() + 128, 0xff);
  const swf::Result<swf::Body> whole = swf::Unpack(file);
  const swf::Result<swf::Body> pieces = Streamed(file);
  ASSERT_TRUE(whole.ok() && pieces.ok());
  EXPECT_EQ(whole->end, swf::BodyEnd::kFileEnds);
  EXPECT_EQ(pieces->end, swf::BodyEnd::kFileEnds);
  EXPECT_GT(whole->bytes.size(), 400000u);
  EXPECT_EQ(whole->bytes, pieces->bytes);
}

// How each damaged file reads: a header error, or the body as far as it goes and why it stops.
TEST(SwfReader, TellsHowADamagedFileEnds) {
  const Bytes body = MovieBody();
  const auto size = static_cast<uint32_t>(8 + body.size());
  const auto cut = [](Bytes file, std::size_t length) {
    file.resize(length);
    return file;
  };
  Bytes bad_zlib = Stored('C', body);
  std::fill(bad_zlib.begin() + 10, bad_zlib.end(), 0xee);
  Bytes lying_lzma_length = Stored('Z', body);
  SetLe32(lying_lzma_length, 8, 0xffffffff);
  Bytes huge_dictionary = Stored('Z', body);
  SetLe32(huge_dictionary, 13, 0xffffffff);
  Bytes bad_lzma_properties = Stored('Z', body);
  bad_lzma_properties[12] = 225;  // lc, lp and pb packed in one byte go up to 224

  struct Case {
    const char* name;
    Bytes file;
    std::optional<swf::ErrorCode> error;  // else the body reads
    std::size_t body_bytes = 0;
    swf::BodyEnd end = swf::BodyEnd::kComplete;
    std::string problem;  // the start of Body::problem or Error::message
  };
  const std::vector<Case> cases = {
      {"empty", {}, swf::ErrorCode::kEmpty, 0, {}, "empty, not a Flash movie"},
      {"not a movie",
       {'G', 'I', 'F', '8', '9', 'a', 0, 0},
       swf::ErrorCode::kNotSwf,
       0,
       {},
       "not a Flash movie (an SWF file starts with FWS, CWS or ZWS)"},
      {"a signature's first two letters",
       {'C', 'W'},
       swf::ErrorCode::kCutHeader,
       0,
       {},
       "truncated: it ends inside the movie's header"},
      {"FWS cut inside its header",
       cut(Stored('F', body), 7),
       swf::ErrorCode::kCutHeader,
       0,
       {},
       ""},
      {"ZWS cut inside its LZMA header",
       cut(Stored('Z', body), 16),
       swf::ErrorCode::kCutHeader,
       0,
       {},
       ""},
      {"FWS declaring more than it holds",
       Stored('F', body, size + 1000),
       {},
       body.size(),
       swf::BodyEnd::kFileEnds,
       "truncated: the file ends after " + std::to_string(body.size()) + " of the " +
           std::to_string(body.size() + 1000)},
      {"FWS declaring less than it holds",
       Stored('F', body, size - 2),
       {},
       body.size() - 2,
       swf::BodyEnd::kComplete,
       ""},
      {"CWS cut in its packed data",
       cut(Stored('C', body), 20),
       {},
       0,
       swf::BodyEnd::kFileEnds,
       "truncated: the file ends after"},
      {"CWS whose packed data is damaged",
       bad_zlib,
       {},
       0,
       swf::BodyEnd::kDamaged,
       "damaged: its compressed data does not unpack (zlib: "},
      {"CWS declaring more than its packed data holds",
       Stored('C', body, size + 1000),
       {},
       body.size(),
       swf::BodyEnd::kPackedEnds,
       "truncated: its compressed data ends after"},
      {"CWS declaring less than its packed data holds",
       Stored('C', body, size - 2),
       {},
       body.size() - 2,
       swf::BodyEnd::kComplete,
       ""},
      {"ZWS giving a wrong length of its LZMA data",
       lying_lzma_length,
       {},
       body.size(),
       swf::BodyEnd::kComplete,
       ""},
      {"ZWS asking for a 4 GiB dictionary",
       huge_dictionary,
       {},
       body.size(),
       swf::BodyEnd::kComplete,
       ""},
      {"ZWS with impossible LZMA properties",
       bad_lzma_properties,
       {},
       0,
       swf::BodyEnd::kDamaged,
       "damaged: its compressed data does not unpack (LZMA error "},
      // The LZMA data's end mark comes before the length the header declares.
      {"ZWS declaring more than its LZMA data holds",
       Stored('Z', body, size + 1000),
       {},
       body.size(),
       swf::BodyEnd::kDamaged,
       "damaged: its compressed data does not unpack (LZMA error 9)"},
      {"ZWS declaring less than its LZMA data holds",
       Stored('Z', body, size - 2),
       {},
       body.size() - 2,
       swf::BodyEnd::kComplete,
       ""},
      {"ZWS cut in its LZMA data",
       cut(Stored('Z', body), 30),
       {},
       0,
       swf::BodyEnd::kFileEnds,
       "truncated: the file ends after"},
      {"a header declaring fewer bytes than itself",
       Stored('C', body, 3),
       {},
       0,
       swf::BodyEnd::kComplete,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const swf::Result<swf::Body>& read : {swf::Unpack(c.file), Streamed(c.file)}) {
      if (c.error) {
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().code, *c.error);
        EXPECT_TRUE(read.error().message.starts_with(c.problem)) << read.error().message;
        continue;
      }
      ASSERT_TRUE(read.ok()) << read.error().message;
      EXPECT_EQ(read->end, c.end) << read->problem;
      EXPECT_TRUE(read->problem.starts_with(c.problem)) << read->problem;
      if (c.body_bytes > 0) {
        EXPECT_EQ(read->bytes, Bytes(body.begin(), body.begin() + c.body_bytes));
      } else if (c.end == swf::BodyEnd::kComplete) {
        EXPECT_TRUE(read->bytes.empty());
      }
      // Never past what the header declares.
      EXPECT_LE(read->bytes.size(), read->header.DeclaredBodyLength());
    }
  }
}

TEST(SwfReader, RefusesAMovieHeaderOrATagCutShort) {
  const Bytes body = MovieBody();
  for (std::size_t length : {0, 1, 12}) {
    const swf::Result<swf::MovieHeader> header =
        swf::ReadMovieHeader(std::span(body).first(length));
    ASSERT_FALSE(header.ok());
    EXPECT_EQ(header.error().code, swf::ErrorCode::kCutMovieHeader);
  }
  EXPECT_EQ(swf::MovieHeaderSize(body[0]), 13u);

  struct Case {
    const char* name;
    Bytes tags;
    std::size_t whole_tags;  // read before the error
    std::string message;
  };
  const Bytes background = Tag(kSetBackground, {1, 2, 3});
  const auto after_background = [&](const Bytes& rest) {
    Bytes tags = background;
    tags.insert(tags.end(), rest.begin(), rest.end());
    return tags;
  };
  const std::vector<Case> cases = {
      {"one byte of a record header", after_background({0x40}), 1,
       "truncated: tag 2 at byte 5 ends inside its record header"},
      {"a long record header cut in its length", after_background({0xbf, 0x01, 0x10, 0x00}), 1,
       "truncated: tag 2 at byte 5 ends inside its record header"},
      {"a length past the end", after_background({0x45, 0x00, 1, 2, 3}), 1,
       "truncated: tag 2 at byte 5 (code 1) declares 5 bytes, but only 3 follow"},
      {"a long length of 4 GiB", after_background({0x7f, 0x18, 0xff, 0xff, 0xff, 0xff, 0}), 1,
       "truncated: tag 2 at byte 5 (code 97) declares 4294967295 bytes, but only 1 follow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    swf::TagWalker walker(c.tags);
    std::size_t read = 0;
    while (walker.Next()) ++read;
    EXPECT_EQ(read, c.whole_tags);
    ASSERT_TRUE(walker.error());
    EXPECT_EQ(walker.error()->code, swf::ErrorCode::kCutTag);
    EXPECT_EQ(walker.error()->message, c.message);
    EXPECT_FALSE(walker.Next());  // and it stays stopped
  }
  // No End tag: the walk stops at the end of the bytes, and that is no error.
  swf::TagWalker walker(background);
  EXPECT_TRUE(walker.Next());
  EXPECT_FALSE(walker.Next());
  EXPECT_FALSE(walker.error());
}

// 64 MiB of zeros pack into some 64 KiB (zlib) or 10 KiB (LZMA) behind a header declaring 4 GiB:
// the body stops at the caller's limit, and the unpacker takes no more of the file after it.
TEST(SwfReader, StopsABombAtTheLimit) {
  const Bytes zeros(64 << 20, 0);
  constexpr std::size_t kLimit = 1 << 20;
  for (char packing : {'C', 'Z'}) {
    SCOPED_TRACE(std::string(1, packing) + "WS");
    const Bytes file = Stored(packing, zeros, 0xffffffff);
    ASSERT_LT(file.size(), 100u << 10);
    const swf::Result<swf::Body> read = swf::Unpack(file, kLimit);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->end, swf::BodyEnd::kLimit);
    EXPECT_EQ(read->bytes.size(), kLimit);
    EXPECT_LE(read->bytes.capacity(), 2 * kLimit);

    swf::Unpacker unpacker(kLimit);
    std::size_t fed = 0;
    while (fed < file.size()) {
      const std::size_t piece = std::min<std::size_t>(512, file.size() - fed);
      if (!unpacker.Feed(std::span(file).subspan(fed, piece))) break;
      fed += piece;
    }
    EXPECT_LT(fed, file.size());
    EXPECT_EQ(unpacker.body().size(), kLimit);
  }
}

}  // namespace
