// The generic device font names respelled in movies built here: every place a movie names a font
// (font definitions, text fields' HTML, AVM1 strings, ABC string constants, inside sprites), the
// look-alikes that must stay as they are, and the file packed as it was in every packing.
#include "swf/generic_fonts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "swf/reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Tag(uint16_t code, const Bytes& body) {
  Bytes out;
  if (body.size() < 0x3f) {
    const auto header = static_cast<uint16_t>(code << 6 | body.size());
    out = {static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8)};
  } else {
    const auto header = static_cast<uint16_t>(code << 6 | 0x3f);
    out = {static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8)};
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
  }
  return Cat({out, body});
}

// A stage of 0 x 0 (a RECT of 5-bit width 0 takes one byte), 24 fps, one frame; then the tags
// and End.
Bytes MovieBody(const Bytes& tags) { return Cat({{0x00, 0x00, 24, 1, 0}, tags, Tag(0, {})}); }

// A file of the packing (as the reader's Pack stores it).
Bytes File(swf::Packing packing, const Bytes& body) {
  swf::FileHeader header;
  header.packing = packing;
  header.version = 10;
  return swf::Pack(header, body);
}

// An ABC file: versions, empty integer, unsigned and double pools, the strings, then some code.
Bytes Abc(std::initializer_list<std::string_view> strings) {
  Bytes out = {16, 0, 46, 0, 0, 0, 0, static_cast<uint8_t>(strings.size() + 1)};
  for (std::string_view text : strings) {
    out.push_back(static_cast<uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
  }
  return Cat({out, {0, 0, 0}});
}

struct Case {
  const char* name;
  Bytes tag;
  Bytes respelled;  // the tag as the player gets it
};

class RespellTest : public testing::TestWithParam<Case> {};

TEST_P(RespellTest, RespellsWholeNamesWhereAFontIsNamed) {
  const Case& item = GetParam();
  Bytes body = MovieBody(item.tag);
  const std::size_t changed = swf::RespellGenericFontsInBody(body);
  EXPECT_EQ(body, MovieBody(item.respelled));
  EXPECT_EQ(changed > 0, item.tag != item.respelled);
}

constexpr uint16_t kDefineButton2 = 34;
constexpr uint16_t kDefineEditText = 37;
constexpr uint16_t kDefineSprite = 39;
constexpr uint16_t kDefineFont2 = 48;
constexpr uint16_t kDefineFont3 = 75;
constexpr uint16_t kDefineFontInfo = 13;
constexpr uint16_t kDoAction = 12;
constexpr uint16_t kDoAbc = 82;
constexpr uint16_t kSetBackground = 9;

// DefineFont2/3: id, flags, language, the name's length, the name (device fonts: no glyphs).
Bytes Font(uint16_t code, std::string_view name) {
  return Tag(code, Cat({{1, 0, 0, 1, static_cast<uint8_t>(name.size())}, Text(name), {0, 0}}));
}
Bytes FontInfo(std::string_view name) {
  return Tag(kDefineFontInfo, Cat({{2, 0, static_cast<uint8_t>(name.size())}, Text(name), {0}}));
}
// DefineEditText's fixed part stands before the HTML; only the HTML matters here.
Bytes Field(std::string_view html) {
  return Tag(kDefineEditText, Cat({{3, 0, 0, 0, 0, 0, 0, 0, 0, 0x02}, Text(html), {0}}));
}
// ActionPush of one string, then ActionConstantPool of two, End.
Bytes Actions(std::string_view pushed, std::string_view pooled) {
  const Bytes push = Cat({{0}, Text(pushed), {0}});
  const Bytes pool = Cat({{2, 0}, Text("x"), {0}, Text(pooled), {0}});
  return Tag(kDoAction, Cat({{0x96, static_cast<uint8_t>(push.size()), 0},
                             push,
                             {0x88, static_cast<uint8_t>(pool.size()), 0},
                             pool,
                             {0}}));
}
Bytes DoAbc(std::initializer_list<std::string_view> strings) {
  return Tag(kDoAbc, Cat({{1, 0, 0, 0}, Text("frame1"), {0}, Abc(strings)}));
}

INSTANTIATE_TEST_SUITE_P(
    Places, RespellTest,
    testing::Values(
        Case{"DefineFont2", Font(kDefineFont2, "_sans"), Font(kDefineFont2, "_Sans")},
        Case{"DefineFont3WithNul", Font(kDefineFont3, std::string_view("_serif\0", 7)),
             Font(kDefineFont3, std::string_view("_Serif\0", 7))},
        Case{"DefineFontInfo", FontInfo("_typewriter"), FontInfo("_Typewriter")},
        Case{"FontNamedOtherwise", Font(kDefineFont2, "_sansation"),
             Font(kDefineFont2, "_sansation")},
        Case{"ChineseFontName", Font(kDefineFont2, "宋体"), Font(kDefineFont2, "宋体")},
        Case{"HtmlFace", Field(R"(<p><font face="_sans" size="12">开始</font></p>)"),
             Field(R"(<p><font face="_Sans" size="12">开始</font></p>)")},
        Case{"HtmlFaceSingleQuotedCapitals", Field("<FONT FACE='_serif'>x</FONT>"),
             Field("<FONT FACE='_Serif'>x</FONT>")},
        Case{"HtmlOtherAttribute", Field(R"(<a title="_sans">x</a>)"),
             Field(R"(<a title="_sans">x</a>)")},
        Case{"HtmlFaceLookAlike", Field(R"(<font face="_sans2">x</font>)"),
             Field(R"(<font face="_sans2">x</font>)")},
        Case{"ActionStrings", Actions("_sans", "_typewriter"), Actions("_Sans", "_Typewriter")},
        Case{"ActionStringsLookAlike", Actions("my_sans", "_serifs"),
             Actions("my_sans", "_serifs")},
        Case{
            "ButtonActions",
            Tag(kDefineButton2, Cat({{4, 0, 0, 0, 0, 0, 0, 0x96, 7, 0, 0}, Text("_sans"), {0, 0}})),
            Tag(kDefineButton2,
                Cat({{4, 0, 0, 0, 0, 0, 0, 0x96, 7, 0, 0}, Text("_Sans"), {0, 0}}))},
        Case{"AbcStrings", DoAbc({"flash.text", "_sans", "_sansation", "_typewriter"}),
             DoAbc({"flash.text", "_Sans", "_sansation", "_Typewriter"})},
        Case{"InsideASprite",
             Tag(kDefineSprite, Cat({{5, 0, 1, 0}, FontInfo("_serif"), Tag(0, {})})),
             Tag(kDefineSprite, Cat({{5, 0, 1, 0}, FontInfo("_Serif"), Tag(0, {})}))},
        Case{"NotAPlaceForNames", Tag(kSetBackground, Cat({{0}, Text("_sans"), {0}})),
             Tag(kSetBackground, Cat({{0}, Text("_sans"), {0}}))},
        // A constant pool that says it holds more than it does: what it holds is still read.
        Case{"AbcCutShort",
             Tag(kDoAbc, Cat({{1, 0, 0, 0, 0, 16, 0, 46, 0, 0, 0, 0, 9, 5}, Text("_sans")})),
             Tag(kDoAbc, Cat({{1, 0, 0, 0, 0, 16, 0, 46, 0, 0, 0, 0, 9, 5}, Text("_Sans")}))}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

class PackingTest : public testing::TestWithParam<swf::Packing> {};

// The file keeps its packing and version, its header's lengths fit what it holds, and it unpacks to
// the movie with the names respelled.
TEST_P(PackingTest, KeepsThePacking) {
  const Bytes body = MovieBody(Cat({Font(kDefineFont2, "_sans"), Field(R"(face="_serif")")}));
  const Bytes file = File(GetParam(), body);
  const std::optional<Bytes> respelled = swf::RespellGenericFonts(file);
  ASSERT_TRUE(respelled.has_value());
  const swf::Result<swf::Body> unpacked = swf::Unpack(*respelled);
  ASSERT_TRUE(unpacked.ok());
  EXPECT_EQ(unpacked->end, swf::BodyEnd::kComplete);
  EXPECT_EQ(unpacked->header.packing, GetParam());
  EXPECT_EQ(unpacked->header.version, 10);
  EXPECT_EQ(unpacked->header.declared_length, body.size() + 8);
  if (GetParam() == swf::Packing::kLzma) {
    EXPECT_LE(unpacked->header.lzma_data_length, respelled->size() - swf::kLzmaFileHeaderBytes);
  }
  if (GetParam() != swf::Packing::kLzma) EXPECT_GE(respelled->size(), file.size());
  EXPECT_EQ(unpacked->bytes,
            MovieBody(Cat({Font(kDefineFont2, "_Sans"), Field(R"(face="_Serif")")})));
}

// A movie that names no generic font, or is not a whole movie, goes to the player as it is.
TEST_P(PackingTest, LeavesOtherMoviesAsTheyAre) {
  const Bytes file = File(GetParam(), MovieBody(Font(kDefineFont2, "黑体")));
  EXPECT_FALSE(swf::RespellGenericFonts(file).has_value());
  const Bytes named = File(GetParam(), MovieBody(Font(kDefineFont2, "_sans")));
  const auto half = static_cast<std::ptrdiff_t>(named.size() / 2);
  EXPECT_FALSE(swf::RespellGenericFonts(Bytes(named.begin(), named.begin() + half)).has_value());
}

INSTANTIATE_TEST_SUITE_P(Packings, PackingTest,
                         testing::Values(swf::Packing::kNone, swf::Packing::kZlib,
                                         swf::Packing::kLzma));

// A zlib file that packs shorter than it was stored keeps its stored length, as a game reads it:
// zeros follow the packed data. An LZMA one ends with its data (Ruffle refuses more).
TEST(RespellFileTest, ZlibKeepsItsStoredLength) {
  const Bytes body = MovieBody(FontInfo("_sans"));
  for (const swf::Packing packing : {swf::Packing::kZlib, swf::Packing::kLzma}) {
    Bytes file = File(packing, body);
    const std::size_t packed = file.size();
    file.resize(packed + 100, 0x5a);  // stored with more after the packed data than needed
    const std::optional<Bytes> respelled = swf::RespellGenericFonts(file);
    ASSERT_TRUE(respelled.has_value());
    EXPECT_EQ(swf::Unpack(*respelled)->bytes, MovieBody(FontInfo("_Sans")));
    if (packing == swf::Packing::kLzma) {
      EXPECT_EQ(respelled->size(), packed);
      continue;
    }
    ASSERT_EQ(respelled->size(), file.size());
    EXPECT_EQ(Bytes(respelled->begin() + static_cast<std::ptrdiff_t>(packed), respelled->end()),
              Bytes(100, 0));
  }
}

// An uncompressed file is respelled where it lies: bytes after the declared movie stay.
TEST(RespellFileTest, UncompressedKeepsWhatFollows) {
  Bytes file = File(swf::Packing::kNone, MovieBody(FontInfo("_sans")));
  file.insert(file.end(), {'_', 's', 'a', 'n', 's'});
  const std::optional<Bytes> respelled = swf::RespellGenericFonts(file);
  ASSERT_TRUE(respelled.has_value());
  ASSERT_EQ(respelled->size(), file.size());
  EXPECT_EQ(Bytes(respelled->end() - 5, respelled->end()), Text("_sans"));
  EXPECT_EQ(Bytes(respelled->begin(), respelled->end() - 5),
            File(swf::Packing::kNone, MovieBody(FontInfo("_Sans"))));
}

}  // namespace
