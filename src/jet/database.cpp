/*
 * Reads a Jet 4 database file through a ByteSource and turns its pages into tables, row positions
 * and decoded values. Open reads the header first, which sets the page count and the page key that
 * every later page read needs, then walks the catalogue table to list user tables. Each page goes
 * through the Page cache, which decrypts it once and hands out shared buffers, so row spans stay
 * valid while a caller holds them. Rows are located by page and slot with RowAt, fields by Locate,
 * values by Decode, and Memo and OLE bytes by ParseLongRef followed by WalkLongValue. Table
 * definitions load lazily on the first GetTable and stay at fixed addresses for the database's
 * lifetime.
 */
#include "jet/database.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "jet/error.h"
#include "jet/rc4.h"
#include "jet/text.h"

namespace jet {
namespace {

using PageBuffer = std::array<uint8_t, kPageSize>;
using PageRef = std::shared_ptr<const PageBuffer>;

// Pages kept decrypted in memory. Enough for a table definition chain, a data page and the
// pages of a long value being walked; small enough that memory does not follow the file size.
constexpr std::size_t kPageCacheSize = 64;
// A table definition longer than this many pages is not something Jet writes.
constexpr std::size_t kMaxTableDefPages = 64;
// Overflow rows point to the real row; Jet uses one hop, a few more are tolerated.
constexpr int kMaxOverflowHops = 4;
// A column count beyond this in a definition is treated as damage rather than read.
constexpr std::size_t kMaxColumns = 255;

// Only the bytes A to Z change, so UTF-8 bytes of other letters pass through as they are; this is
// all the case folding that table and column lookups get.
std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Jet keeps Numeric as a sign byte and a 128-bit magnitude in four little-endian 32-bit words,
// most significant word first.
std::string NumericToText(const uint8_t* p, uint8_t scale) {
  // Example with scale 2 and magnitude 12345: the division loop yields "54321", no padding is
  // needed since 5 > 2, the reverse gives "12345" and the point goes before the last two digits,
  // giving "123.45". A magnitude of 5 pads to "500" and becomes "0.05"; a zero magnitude gives
  // "0.00".
  std::array<uint32_t, 4> words{};
  for (std::size_t i = 0; i < 4; ++i) words[i] = Load32(p + 1 + 4 * i);
  std::string digits;
  auto is_zero = [&] {
    return std::all_of(words.begin(), words.end(), [](uint32_t w) { return w == 0; });
  };
  while (!is_zero()) {
    // One long division of the 128-bit magnitude by 10, carrying the remainder from the most
    // significant word down; the final remainder is the lowest decimal digit.
    uint64_t rem = 0;
    for (auto& w : words) {
      uint64_t cur = (rem << 32) | w;
      w = static_cast<uint32_t>(cur / 10);
      rem = cur % 10;
    }
    digits.push_back(static_cast<char>('0' + rem));
  }
  while (digits.size() <= scale) digits.push_back('0');
  std::reverse(digits.begin(), digits.end());
  if (scale > 0) digits.insert(digits.end() - scale, '.');
  if ((p[0] & 0x80) != 0) digits.insert(digits.begin(), '-');
  return digits;
}

// The first three groups come from little-endian loads, the last eight bytes are printed in stored
// order; the buffer fits the 38 characters plus the terminator.
std::string GuidToText(const uint8_t* p) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Load32(p),
                Load16(p + 4), Load16(p + 6), p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
  return buf;
}

// Reads with bounds checks inside a table definition; running off the end means damage.
class DefinitionReader {
 public:
  DefinitionReader(std::span<const uint8_t> bytes, uint32_t page) : bytes_(bytes), page_(page) {}
  const uint8_t* At(std::size_t offset, std::size_t length) const {
    // Written as a subtraction so that a huge offset or length cannot wrap around and pass the
    // check.
    if (offset > bytes_.size() || length > bytes_.size() - offset) {
      ThrowDamaged(page_, "table definition is cut short");
    }
    return bytes_.data() + offset;
  }
  uint8_t U8(std::size_t offset) const { return *At(offset, 1); }
  uint16_t U16(std::size_t offset) const { return Load16(At(offset, 2)); }
  uint32_t U32(std::size_t offset) const { return Load32(At(offset, 4)); }

 private:
  std::span<const uint8_t> bytes_;
  uint32_t page_;
};

// One row's bytes, with the page that holds them kept alive.
struct RowBytes {
  // Holding the page keeps the buffer that bytes points into alive, and the cache never reuses a
  // buffer someone else still holds.
  PageRef page;
  uint32_t page_number = 0;
  std::span<const uint8_t> bytes;
};

}  // namespace

// Both sides are lowered on every call, so the search is linear in the column count; the first
// match in definition order wins.
const Column* Table::FindColumn(std::string_view wanted_name) const {
  std::string wanted = AsciiLower(wanted_name);
  for (const auto& c : columns) {
    if (AsciiLower(c.name) == wanted) return &c;
  }
  return nullptr;
}

struct Database::Impl {
  std::unique_ptr<ByteSource> source;
  HeaderInfo header;
  uint32_t page_count = 0;

  // LRU page cache: most recently used at the front. A page that falls out of it and that no
  // caller holds any more lends its buffer to the next page read.
  mutable std::list<std::pair<uint32_t, std::shared_ptr<PageBuffer>>> lru;
  mutable std::unordered_map<uint32_t, decltype(lru)::iterator> cached;

  struct CatalogEntry {
    std::string name;
    uint32_t tdef_page;
  };
  std::vector<CatalogEntry> user_tables;
  // A deque keeps earlier elements in place on push_back, so the Table references handed out by
  // GetTable stay valid as more tables load.
  mutable std::deque<Table> loaded_tables;  // stable addresses for callers
  // Keyed by the ASCII-lowered name; the catalogue table itself is never entered here.
  mutable std::map<std::string, const Table*> tables_by_name;

  void ReadHeader(std::string_view password);
  PageRef Page(uint32_t number) const;
  Table LoadTableDef(uint32_t tdef_page, std::string name) const;
  std::vector<uint32_t> ReadUsageMap(uint32_t pointer, uint32_t tdef_page) const;
  RowBytes RowAt(uint32_t page_number, uint16_t row, std::optional<uint32_t> owner) const;
  RowBytes LoadRow(const Table& table, RowId id) const;
  std::vector<RowId> Rows(const Table& table) const;
  void LoadCatalog();

  // A located field of a row: null, or its bytes inside the row.
  struct Field {
    bool null = true;
    bool flag = false;  // the value of a Boolean column
    std::span<const uint8_t> bytes;
  };
  Field Locate(const RowBytes& row, const Column& column) const;
  Value Decode(const Field& field, const Column& column, uint32_t page) const;
  struct LongRef {
    uint32_t length;
    uint32_t kind;
    uint32_t pointer;
    std::span<const uint8_t> inline_bytes;
  };
  LongRef ParseLongRef(const Field& field, uint32_t page) const;
  void WalkLongValue(const LongRef& ref, uint32_t page,
                     const std::function<void(std::span<const uint8_t>)>& sink) const;
};

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Database::~Database() = default;

// A file that cannot be opened fails inside OpenFileSource before any header check.
std::unique_ptr<Database> Database::Open(const std::string& path, std::string_view password) {
  return Open(OpenFileSource(path), password);
}

std::unique_ptr<Database> Database::Open(std::unique_ptr<ByteSource> source,
                                         std::string_view password) {
  auto impl = std::make_unique<Impl>();
  impl->source = std::move(source);
  // The header must come first: it sets page_count and database_key, which Page needs to check and
  // decrypt every later page, including the catalogue's.
  impl->ReadHeader(password);
  impl->LoadCatalog();
  return std::unique_ptr<Database>(new Database(std::move(impl)));
}

const HeaderInfo& Database::header() const { return impl_->header; }
uint32_t Database::page_count() const { return impl_->page_count; }

void Database::Impl::ReadHeader(std::string_view password) {
  uint64_t size = source->Size();
  // The header page is read whole, so a file shorter than one page cannot be Jet.
  if (size < kPageSize) throw Error(ErrorCode::kNotJet, "not a Jet 4 database (file too short)");
  PageBuffer h;
  source->ReadAt(0, h);
  if (h[0] != 0 || std::memcmp(h.data() + 4, kHeaderMagic, sizeof kHeaderMagic - 1) != 0) {
    throw Error(ErrorCode::kNotJet, "not a Jet 4 database");
  }
  // The version byte is read before MaskHeader runs, so it is taken from the stored bytes as they
  // are.
  header.version = h[kHeaderVersion];
  if (header.version != kVersionJet4) {
    throw Error(ErrorCode::kNotJet, header.version == 0 ? "not a Jet 4 database (Jet 3 format)"
                                                        : "not a Jet 4 database (format version " +
                                                              std::to_string(header.version) + ")");
  }
  uint64_t pages = size / kPageSize;
  // Page numbers have to fit in the upper 24 bits of a row pointer, as RowAt and ReadUsageMap
  // split them, so a larger file is refused.
  if (pages > 0xFFFFFF) throw Error(ErrorCode::kNotJet, "not a Jet 4 database (file too large)");
  page_count = static_cast<uint32_t>(pages);

  // Everything read from here on comes from the unmasked copy in h.
  MaskHeader(h);
  header.code_page = Load16(&h[kHeaderCodePage]);
  header.database_key = Load32(&h[kHeaderDatabaseKey]);
  header.sort_order = Load16(&h[kHeaderSortOrder]);
  header.created = LoadDouble(&h[kHeaderCreated]);

  // The password is XORed with the integer part of the creation date, repeated.
  const std::array<uint8_t, 4> mask = PasswordMask(header.created);
  std::u16string stored;
  // Each UTF-16 unit is two bytes, each XORed with the mask byte at the same position modulo 4;
  // the first zero unit ends the stored password, and an empty one means the file has none, so any
  // supplied password is then accepted.
  for (std::size_t i = 0; i < kHeaderPasswordLength; i += 2) {
    auto lo = static_cast<uint8_t>(h[kHeaderPassword + i] ^ mask[i % 4]);
    auto hi = static_cast<uint8_t>(h[kHeaderPassword + i + 1] ^ mask[(i + 1) % 4]);
    auto unit = static_cast<char16_t>(lo | (hi << 8));
    if (unit == 0) break;
    stored += unit;
  }
  header.has_password = !stored.empty();
  if (header.has_password) {
    bool match = false;
    try {
      match = Utf8ToUtf16(password) == stored;
    } catch (const Error&) {
      match = false;  // a password that is not even text cannot be the right one
    }
    if (!match) throw Error(ErrorCode::kWrongPassword, "wrong password");
  }
}

// A hit moves the page to the front of the list and returns the shared buffer without touching the
// source.
PageRef Database::Impl::Page(uint32_t number) const {
  if (auto it = cached.find(number); it != cached.end()) {
    lru.splice(lru.begin(), lru, it->second);
    return it->second->second;
  }
  // Page 0 is the header, read apart from this cache, and zero also marks the end of page chains
  // elsewhere, so it is refused along with numbers past the file.
  if (number == 0 || number >= page_count) {
    ThrowDamaged(number, "page number outside the file (" + std::to_string(page_count) + " pages)");
  }
  std::shared_ptr<PageBuffer> page;
  // On a full cache the least recently used page is dropped; its buffer is reused only when the
  // cache holds the sole reference, so bytes that a caller still reads never change underneath it.
  if (lru.size() >= kPageCacheSize) {
    cached.erase(lru.back().first);
    if (lru.back().second.use_count() == 1) page = std::move(lru.back().second);
    lru.pop_back();
  }
  if (page == nullptr) page = std::make_shared<PageBuffer>();
  source->ReadAt(static_cast<uint64_t>(number) * kPageSize, *page);
  // Each page has its own RC4 key: the database key XORed with the page number, stored as four
  // bytes. A zero key means the pages are stored in the clear.
  if (header.database_key != 0) {
    std::array<uint8_t, 4> key;
    Store32(key.data(), header.database_key ^ number);
    Rc4Apply(key, *page);
  }
  lru.emplace_front(number, page);
  cached[number] = lru.begin();
  return page;
}

// Follows overflow pointers until it reaches a row stored in place, checking on every page visited
// that it is a data page, that its row count is sane and, when owner is given, that the page
// belongs to that table.
RowBytes Database::Impl::RowAt(uint32_t page_number, uint16_t row,
                               std::optional<uint32_t> owner) const {
  for (int hop = 0;; ++hop) {
    PageRef page = Page(page_number);
    const auto& p = *page;
    if (p[0] != kPageData) ThrowDamaged(page_number, "expected a data page");
    if (owner && Load32(&p[kDataOwner]) != *owner) {
      ThrowDamaged(page_number, "page belongs to another table");
    }
    uint16_t count = Load16(&p[kDataRowCount]);
    if (count > kMaxRowsPerPage) ThrowDamaged(page_number, "too many rows on the page");
    if (row >= count) ThrowDamaged(page_number, "row " + std::to_string(row) + " does not exist");
    uint16_t entry = Load16(&p[kDataRowOffsets + 2u * row]);
    if ((entry & kRowDeleted) != 0) {
      ThrowDamaged(page_number, "row " + std::to_string(row) + " is deleted");
    }
    std::size_t start = entry & kRowOffsetMask;
    // Rows fill the page from its end backwards: row 0 runs to the end of the page, and each later
    // row ends where the row before it starts, so a row's length is the gap between two offsets.
    std::size_t end =
        row == 0 ? kPageSize : (Load16(&p[kDataRowOffsets + 2u * (row - 1)]) & kRowOffsetMask);
    std::size_t table_end = kDataRowOffsets + 2u * count;
    // The row must lie past the offset table and inside the page; an empty row is refused too,
    // which lets callers read its first byte.
    if (start < table_end || end > kPageSize || end < start) {
      ThrowDamaged(page_number, "row " + std::to_string(row) + " lies outside the page");
    }
    if (end == start) ThrowDamaged(page_number, "row " + std::to_string(row) + " is empty");
    std::span<const uint8_t> bytes(p.data() + start, end - start);
    if ((entry & kRowOverflow) == 0) return RowBytes{page, page_number, bytes};
    // The row moved: it holds a pointer to where it lives now.
    if (hop >= kMaxOverflowHops) ThrowDamaged(page_number, "overflow rows form a loop");
    if (bytes.size() < 4) ThrowDamaged(page_number, "overflow row is cut short");
    uint32_t pointer = Load32(bytes.data());
    // A row pointer carries the page in its upper 24 bits and the row in the low 8: for example
    // 0x00000305 names row 5 on page 3.
    page_number = pointer >> 8;
    row = static_cast<uint16_t>(pointer & 0xFF);
  }
}

RowBytes Database::Impl::LoadRow(const Table& table, RowId id) const {
  // The table's definition page is the owner that every data page of the table must name.
  return RowAt(id.page, id.row, table.tdef_page);
}

// Gathers every page of the definition into one buffer and then parses column entries and names
// out of it with bounds checks.
Table Database::Impl::LoadTableDef(uint32_t tdef_page, std::string name) const {
  // A long definition continues on further pages, each after its 8-byte page header.
  std::vector<uint8_t> bytes;
  std::unordered_set<uint32_t> seen;
  for (uint32_t p = tdef_page; p != 0;) {
    if (!seen.insert(p).second) ThrowDamaged(p, "table definition pages form a loop");
    if (seen.size() > kMaxTableDefPages) ThrowDamaged(tdef_page, "table definition too long");
    PageRef page = Page(p);
    if ((*page)[0] != kPageTableDef) ThrowDamaged(p, "expected a table definition");
    // The first page is kept whole so that definition offsets can be used as stored; continuation
    // pages drop their page header and are appended.
    std::size_t from = bytes.empty() ? 0 : 8;
    bytes.insert(bytes.end(), page->begin() + static_cast<std::ptrdiff_t>(from), page->end());
    p = Load32(page->data() + kTdefNextPage);
  }

  DefinitionReader def(bytes, tdef_page);
  Table table;
  table.name = std::move(name);
  table.tdef_page = tdef_page;
  table.stored_row_count = def.U32(kTdefRowCount);
  std::size_t column_count = def.U16(kTdefColumnCount);
  uint32_t real_index_count = def.U32(kTdefRealIndexCount);
  if (column_count > kMaxColumns) ThrowDamaged(tdef_page, "too many columns");
  // Bounding the index count by the buffer size keeps the product used for the first column offset
  // from overflowing; the DefinitionReader checks do the rest.
  if (real_index_count > bytes.size() / kTdefRealIndexEntry) {
    ThrowDamaged(tdef_page, "index count larger than the definition");
  }

  // Column entries come after the real index entries, and the column names follow all the column
  // entries, each as a 2-byte length and then that many bytes of text.
  std::size_t at = kTdefFirstEntry + kTdefRealIndexEntry * real_index_count;
  table.columns.resize(column_count);
  for (auto& c : table.columns) {
    const uint8_t* e = def.At(at, kTdefColumnEntry);
    c.type = static_cast<ColumnType>(e[kColType]);
    c.number = Load16(e + kColNumber);
    c.var_index = Load16(e + kColVarIndex);
    c.flags = e[kColFlags];
    c.fixed_offset = Load16(e + kColFixedOffset);
    c.length = Load16(e + kColLength);
    if (c.type == ColumnType::kNumeric) {
      c.precision = e[11];
      c.scale = e[12];
    }
    at += kTdefColumnEntry;
  }
  for (auto& c : table.columns) {
    std::size_t length = def.U16(at);
    c.name = DecodeText(std::span(def.At(at + 2, length), length));
    at += 2 + length;
  }
  return table;
}

std::vector<uint32_t> Database::Impl::ReadUsageMap(uint32_t pointer, uint32_t tdef_page) const {
  // The usage map is itself a row, reached by pointer with no owner check. RowAt refuses empty
  // rows, so bytes[0] always exists.
  RowBytes map = RowAt(pointer >> 8, static_cast<uint16_t>(pointer & 0xFF), std::nullopt);
  auto bytes = map.bytes;
  std::vector<uint32_t> pages;
  auto add = [&](uint64_t page) {
    // Every page the map names must be a real data page number, never the header and never past
    // the end of the file.
    if (page == 0 || page >= page_count) {
      ThrowDamaged(tdef_page, "usage map names page " + std::to_string(page) + " outside the file");
    }
    pages.push_back(static_cast<uint32_t>(page));
  };
  switch (bytes[0]) {
    case kUsageMapInline: {
      if (bytes.size() < 5) ThrowDamaged(map.page_number, "usage map is cut short");
      // Inline maps carry a start page and a bitmap: bit b of byte i marks page start + (i - 5) *
      // 8 + b. With start 100 and byte 5 equal to 0x05, pages 100 and 102 are in use.
      uint32_t start = Load32(bytes.data() + 1);
      for (std::size_t i = 5; i < bytes.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
          if ((bytes[i] >> bit) & 1)
            add(static_cast<uint64_t>(start) + (i - 5) * 8 + static_cast<uint64_t>(bit));
        }
      }
      break;
    }
    case kUsageMapPages: {
      // Each 4-byte entry names a map page whose bitmap begins at offset 4 and covers
      // kUsageMapPageBits pages, starting at entry k times that count; a zero entry leaves its
      // range empty, and a page named twice is refused.
      std::unordered_set<uint32_t> seen;
      for (std::size_t k = 0; 1 + 4 * k + 4 <= bytes.size(); ++k) {
        uint32_t map_page = Load32(bytes.data() + 1 + 4 * k);
        if (map_page == 0) continue;
        if (!seen.insert(map_page).second) ThrowDamaged(map_page, "usage map page listed twice");
        PageRef mp = Page(map_page);
        if ((*mp)[0] != kPageUsageMap) ThrowDamaged(map_page, "expected a usage map page");
        for (std::size_t i = 4; i < kPageSize; ++i) {
          if ((*mp)[i] == 0) continue;
          for (int bit = 0; bit < 8; ++bit) {
            if (((*mp)[i] >> bit) & 1) {
              add(static_cast<uint64_t>(k) * kUsageMapPageBits + (i - 4) * 8 +
                  static_cast<uint64_t>(bit));
            }
          }
        }
      }
      std::sort(pages.begin(), pages.end());
      break;
    }
    default:
      ThrowDamaged(map.page_number, "unknown usage map type " + std::to_string(bytes[0]));
  }
  return pages;
}

// A row is a 2-byte column count, the fixed data, the variable data, the variable offset table and
// finally the null mask of one bit per column, rounded up to whole bytes. For example, 10 columns
// take 2 mask bytes at the very end.
Database::Impl::Field Database::Impl::Locate(const RowBytes& row, const Column& column) const {
  auto r = row.bytes;
  auto damaged = [&](const std::string& what) { ThrowDamaged(row.page_number, what); };
  if (r.size() < 2) damaged("row is cut short");
  std::size_t row_columns = Load16(r.data());
  std::size_t mask_size = (row_columns + 7) / 8;
  if (mask_size + 2 > r.size()) damaged("row's null mask does not fit the row");
  const uint8_t* mask = r.data() + r.size() - mask_size;

  Field f;
  if (column.number >= row_columns) return f;  // the column was added after the row was written
  // A set bit means the field holds a value. For Boolean columns the bit is the value itself, so
  // such a field is never null.
  bool bit = ((mask[column.number / 8] >> (column.number % 8)) & 1) != 0;
  if (column.type == ColumnType::kBoolean) {
    f.null = false;
    f.flag = bit;
    return f;
  }
  if (!bit) return f;

  std::size_t data_end = r.size() - mask_size;
  if (column.IsFixed()) {
    std::size_t size = FixedColumnSize(column.type);
    // A fixed size of zero means the size comes from the column definition rather than from the
    // type.
    if (size == 0) size = column.length;
    std::size_t start = 2u + column.fixed_offset;
    if (start + size > data_end) damaged("fixed field '" + column.name + "' lies outside the row");
    f.null = false;
    f.bytes = r.subspan(start, size);
    return f;
  }
  if (data_end < 2 + 2) damaged("row's variable field table does not fit the row");
  // Just before the mask sit the variable field count and then its offsets running backwards:
  // entry i at data_end - 4 - 2i. Field i spans from offset i to offset i + 1, so a row with 2
  // variable fields stores 3 offsets.
  std::size_t var_count = Load16(r.data() + data_end - 2);
  // A variable column the row does not count was added after the row was written and reads as
  // null.
  if (column.var_index >= var_count) return f;
  std::size_t table_start = data_end - 2;
  if (2 * (var_count + 1) + 2 > table_start)
    damaged("row's variable field table does not fit the row");
  table_start -= 2 * (var_count + 1);
  auto offset_of = [&](std::size_t i) { return Load16(r.data() + data_end - 4 - 2 * i); };
  std::size_t start = offset_of(column.var_index);
  std::size_t end = offset_of(column.var_index + 1u);
  // Offsets below 2 would overlap the column count, and an end past table_start would run into the
  // offset table.
  if (start > end || end > table_start || start < 2) {
    damaged("variable field '" + column.name + "' lies outside the row");
  }
  f.null = false;
  f.bytes = r.subspan(start, end - start);
  return f;
}

Database::Impl::LongRef Database::Impl::ParseLongRef(const Field& field, uint32_t page) const {
  if (field.bytes.size() < kLongValueHeader)
    ThrowDamaged(page, "long value reference is cut short");
  // The first word packs the length in the bits of kLongValueLengthMask and the kind in the rest;
  // the second word is the row pointer to the data.
  uint32_t word = Load32(field.bytes.data());
  LongRef ref{word & kLongValueLengthMask,
              word & ~kLongValueLengthMask,
              Load32(field.bytes.data() + 4),
              {}};
  // Capping the length at the file size keeps the reserve in Decode bounded for a damaged
  // reference.
  if (ref.length > source->Size()) ThrowDamaged(page, "long value is longer than the file");
  if (ref.kind == kLongValueInline) {
    if (ref.length > field.bytes.size() - kLongValueHeader) {
      ThrowDamaged(page, "inline long value is longer than its row");
    }
    ref.inline_bytes = field.bytes.subspan(kLongValueHeader, ref.length);
  } else if (ref.kind != kLongValueSingle && ref.kind != 0) {
    ThrowDamaged(page, "unknown kind of long value");
  }
  return ref;
}

void Database::Impl::WalkLongValue(
    const LongRef& ref, uint32_t page,
    const std::function<void(std::span<const uint8_t>)>& sink) const {
  if (ref.kind == kLongValueInline) {
    if (!ref.inline_bytes.empty()) sink(ref.inline_bytes);
    return;
  }
  // A zero-length value outside the row never follows its pointer.
  if (ref.length == 0) return;
  if (ref.kind == kLongValueSingle) {
    RowBytes row = RowAt(ref.pointer >> 8, static_cast<uint16_t>(ref.pointer & 0xFF), std::nullopt);
    if (ref.length > row.bytes.size())
      ThrowDamaged(row.page_number, "long value is longer than its row");
    sink(row.bytes.first(ref.length));
    return;
  }
  // A chain of rows, each starting with the pointer to the next.
  uint64_t remaining = ref.length;
  uint32_t pointer = ref.pointer;
  std::unordered_set<uint32_t> seen;
  while (remaining > 0) {
    if (pointer == 0) ThrowDamaged(page, "long value chain ends early");
    if (!seen.insert(pointer).second) ThrowDamaged(pointer >> 8, "long value chain forms a loop");
    RowBytes row = RowAt(pointer >> 8, static_cast<uint16_t>(pointer & 0xFF), std::nullopt);
    if (row.bytes.size() <= 4) ThrowDamaged(row.page_number, "empty link in a long value chain");
    auto chunk = row.bytes.subspan(4);
    if (chunk.size() > remaining) chunk = chunk.first(static_cast<std::size_t>(remaining));
    remaining -= chunk.size();
    pointer = Load32(row.bytes.data());
    sink(chunk);
  }
}

Value Database::Impl::Decode(const Field& field, const Column& column, uint32_t page) const {
  // Boolean comes before the null test because Locate always reports a Boolean as present, with
  // its value in flag.
  if (column.type == ColumnType::kBoolean) return field.flag;
  if (field.null) return std::monostate{};
  const uint8_t* p = field.bytes.data();
  auto need = [&](std::size_t n) {
    if (field.bytes.size() < n) ThrowDamaged(page, "field '" + column.name + "' is cut short");
  };
  switch (column.type) {
    case ColumnType::kByte:
      need(1);
      return static_cast<int64_t>(p[0]);
    case ColumnType::kInteger:
      need(2);
      // The casts through int16_t and int32_t sign-extend the stored bits before widening, so
      // 0xFFFF reads as -1.
      return static_cast<int64_t>(static_cast<int16_t>(Load16(p)));
    case ColumnType::kLong:
      need(4);
      return static_cast<int64_t>(static_cast<int32_t>(Load32(p)));
    case ColumnType::kCurrency:
      need(8);
      return Currency{static_cast<int64_t>(Load64(p))};
    // Stored as an IEEE single and widened to double, so the value is kept exactly.
    case ColumnType::kSingle: {
      need(4);
      uint32_t bits = Load32(p);
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return static_cast<double>(f);
    }
    case ColumnType::kDouble:
      need(8);
      return LoadDouble(p);
    case ColumnType::kDateTime:
      need(8);
      return DateTime{LoadDouble(p)};
    case ColumnType::kGuid:
      need(16);
      return GuidToText(p);
    case ColumnType::kNumeric:
      // One sign byte and a 16-byte magnitude, as NumericToText reads them.
      need(17);
      return Decimal{NumericToText(p, column.scale)};
    case ColumnType::kText:
      return DecodeText(field.bytes);
    case ColumnType::kMemo:
    case ColumnType::kOle: {
      Bytes bytes;
      LongRef ref = ParseLongRef(field, page);
      // The whole value is gathered into memory; Memo bytes are decoded as text only after every
      // chunk has arrived.
      bytes.reserve(ref.length);
      WalkLongValue(ref, page, [&](std::span<const uint8_t> chunk) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
      });
      if (column.type == ColumnType::kMemo) return DecodeText(bytes);
      return bytes;
    }
    default:
      // Any type without its own case comes back as its raw bytes.
      return Bytes(field.bytes.begin(), field.bytes.end());
  }
}

std::vector<RowId> Database::Impl::Rows(const Table& table) const {
  // The usage map pointer is read from the first definition page only.
  const uint8_t* tdef = Page(table.tdef_page)->data();
  std::vector<RowId> rows;
  for (uint32_t page : ReadUsageMap(Load32(tdef + kTdefUsedPages), table.tdef_page)) {
    PageRef p = Page(page);
    if ((*p)[0] != kPageData || Load32(p->data() + kDataOwner) != table.tdef_page) {
      ThrowDamaged(page, "page belongs to another table");
    }
    uint16_t count = Load16(p->data() + kDataRowCount);
    if (count > kMaxRowsPerPage) ThrowDamaged(page, "too many rows on the page");
    // Deleted slots are skipped, so a RowId's row is a slot index on its page, not a running
    // count. The order is the usage map's page order and then slot order.
    for (uint16_t r = 0; r < count; ++r) {
      if ((Load16(p->data() + kDataRowOffsets + 2u * r) & kRowDeleted) == 0)
        rows.push_back({page, r});
    }
  }
  return rows;
}

void Database::Impl::LoadCatalog() {
  // The catalogue's definition sits at a fixed page and is loaded first. Its columns are looked up
  // by name, so a catalogue missing any of the four cannot be listed.
  const Table& cat = loaded_tables.emplace_back(LoadTableDef(kCatalogTdefPage, "MSysObjects"));
  const Column* id = cat.FindColumn("Id");
  const Column* name = cat.FindColumn("Name");
  const Column* type = cat.FindColumn("Type");
  const Column* flags = cat.FindColumn("Flags");
  if (!id || !name || !type || !flags) {
    ThrowDamaged(kCatalogTdefPage, "the table catalogue lacks its columns");
  }
  for (RowId r : Rows(cat)) {
    RowBytes row = LoadRow(cat, r);
    uint32_t page = r.page;
    Value t = Decode(Locate(row, *type), *type, page);
    Value f = Decode(Locate(row, *flags), *flags, page);
    Value i = Decode(Locate(row, *id), *id, page);
    Value n = Decode(Locate(row, *name), *name, page);
    auto* t_int = std::get_if<int64_t>(&t);
    auto* i_int = std::get_if<int64_t>(&i);
    auto* n_text = std::get_if<std::string>(&n);
    // Rows whose type is not a table, or whose id or name did not decode to the expected kind, are
    // skipped without error.
    if (!t_int || *t_int != kObjectTypeTable || !i_int || !n_text) continue;
    auto* f_int = std::get_if<int64_t>(&f);
    // A null Flags value counts as no flags, so such a row is taken as a user table.
    uint32_t object_flags = f_int ? static_cast<uint32_t>(*f_int) : 0;
    if ((object_flags & kObjectFlagsSystem) != 0) continue;
    // The low 24 bits of the object id give the definition page of the table.
    user_tables.push_back({*n_text, static_cast<uint32_t>(*i_int) & 0x00FFFFFF});
  }
}

std::vector<std::string> Database::TableNames() const {
  std::vector<std::string> names;
  for (const auto& t : impl_->user_tables) names.push_back(t.name);
  return names;
}

// The first call for a name loads and caches its definition; later calls, in any ASCII case,
// return the same Table. If two catalogue names differ only in case, the first in catalogue order
// is used.
const Table& Database::GetTable(std::string_view name) const {
  std::string key = AsciiLower(name);
  if (auto it = impl_->tables_by_name.find(key); it != impl_->tables_by_name.end()) {
    return *it->second;
  }
  for (const auto& entry : impl_->user_tables) {
    if (AsciiLower(entry.name) == key) {
      impl_->loaded_tables.push_back(impl_->LoadTableDef(entry.tdef_page, entry.name));
      const Table* table = &impl_->loaded_tables.back();
      impl_->tables_by_name[key] = table;
      return *table;
    }
  }
  // Only user tables are reachable, so system tables such as the catalogue also give this error.
  throw Error(ErrorCode::kSql, "no such table '" + std::string(name) + "'");
}

std::vector<RowId> Database::ListRows(const Table& table) const { return impl_->Rows(table); }

// Each call reads the row again through the page cache; nothing is kept per row.
Value Database::ReadValue(const Table& table, RowId row, const Column& column) const {
  RowBytes bytes = impl_->LoadRow(table, row);
  return impl_->Decode(impl_->Locate(bytes, column), column, bytes.page_number);
}

bool Database::ReadLongValue(const Table& table, RowId row, const Column& column,
                             const std::function<void(std::span<const uint8_t>)>& sink) const {
  if (!column.IsLongValue()) {
    throw Error(ErrorCode::kConversion, "field '" + column.name + "' is not a Memo or OLE field");
  }
  RowBytes bytes = impl_->LoadRow(table, row);
  auto field = impl_->Locate(bytes, column);
  // A null field returns before the long value reference is parsed, so sink is not called.
  if (field.null) return false;
  impl_->WalkLongValue(impl_->ParseLongRef(field, bytes.page_number), bytes.page_number, sink);
  return true;
}

std::optional<uint64_t> Database::LongValueLength(const Table& table, RowId row,
                                                  const Column& column) const {
  if (!column.IsLongValue()) {
    throw Error(ErrorCode::kConversion, "field '" + column.name + "' is not a Memo or OLE field");
  }
  RowBytes bytes = impl_->LoadRow(table, row);
  auto field = impl_->Locate(bytes, column);
  if (field.null) return std::nullopt;
  // Only the reference in the row is parsed; no data pages are read, so the length is not checked
  // against the chain it names.
  return impl_->ParseLongRef(field, bytes.page_number).length;
}

}  // namespace jet
