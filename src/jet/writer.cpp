#include "jet/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "jet/error.h"
#include "jet/format.h"
#include "jet/rc4.h"
#include "jet/text.h"

namespace jet {
namespace {

// Jet 4 files stop at 2 GB.
constexpr uint64_t kMaxPages = (uint64_t{1} << 31) / kPageSize;

// Row pointers keep 8 bits for the row number; 255 rows a page stays clear of that limit.
constexpr std::size_t kRowsPerPage = kMaxRowsPerPage - 1;

// Long values: up to 64 bytes stay in the row, up to kSingleMax take one row of a shared LVAL
// page, longer ones a chain of full-page rows (a 4-byte pointer to the next row, then data).
constexpr std::size_t kInlineMax = 64;
constexpr std::size_t kSingleMax = kPageSize - kDataRowOffsets - 2 - 16;
constexpr std::size_t kChainChunk = 4072;
constexpr std::size_t kChainBatchPages = 64;  // chain pages go to the file in batches this big

constexpr std::size_t kMaxTextUnits = 255;
constexpr std::size_t kMaxPasswordUnits = kHeaderPasswordLength / 2;
// Longer memos stay UTF-16 even when they could be compressed, as in tests/oracles/mkjet.py,
// whose files mdbtools and mdb-reader are known to read.
constexpr std::size_t kMaxCompressedMemoUnits = 1024;

constexpr double kCreated = 44000.5;  // 2020-06-18 12:00, an OLE date

// Fixed pages: 0 header, 1 global usage map, 2 MSysObjects definition, then these.
constexpr uint32_t kUsageMapsPage = 3;  // the usage maps of every table
constexpr uint32_t kConfigTdefPage = 4;
constexpr uint32_t kDataTdefPage = 5;
constexpr uint32_t kCatalogDataPage = 6;
constexpr uint32_t kFirstFreePage = 7;

// Type-1 usage maps reference at most 17 bitmap pages; the maps of config and data and the
// global map are written last, so room for them is kept from the start.
constexpr uint32_t kMapBitmapRefs = 17;
constexpr uint64_t kFinishReserve = 3 * kMapBitmapRefs;
constexpr uint32_t kInlineMapPages = 64 * 8;

struct CatalogObject {
  uint32_t id;
  uint32_t parent;
  std::string_view name;
  uint16_t type;
  uint32_t flags;
};

// MSysObjects: the containers and tables Jet readers look for.
constexpr CatalogObject kCatalogObjects[] = {
    {0x0F000001, 0x0F000000, "Tables", 3, 0x80000000},
    {0x0F000002, 0x0F000000, "Databases", 3, 0x80000000},
    {0x0F000003, 0x0F000000, "Relationships", 3, 0x80000000},
    {0x10000000, 0x0F000002, "MSysDb", 2, 0x80000000},
    {kCatalogTdefPage, kCatalogTablesParent, "MSysObjects", kObjectTypeTable, 0x80000000},
    {kConfigTdefPage, kCatalogTablesParent, "config", kObjectTypeTable, 0},
    {kDataTdefPage, kCatalogTablesParent, "data", kObjectTypeTable, 0},
};

struct ColumnDef {
  std::string_view name;
  ColumnType type;
  uint16_t length;
};

uint16_t FixedSize(ColumnType type) {
  switch (type) {
    case ColumnType::kLong:
      return 4;
    case ColumnType::kInteger:
      return 2;
    case ColumnType::kDateTime:
      return 8;
    default:
      return 0;
  }
}

constexpr ColumnDef kCatalogColumns[] = {
    {"Id", ColumnType::kLong, 4},
    {"ParentId", ColumnType::kLong, 4},
    {"Name", ColumnType::kText, 510},
    {"Type", ColumnType::kInteger, 2},
    {"DateCreate", ColumnType::kDateTime, 8},
    {"DateUpdate", ColumnType::kDateTime, 8},
    {"Owner", ColumnType::kBinary, 510},
    {"Flags", ColumnType::kLong, 4},
    {"Database", ColumnType::kMemo, 0},
    {"Connect", ColumnType::kMemo, 0},
    {"ForeignName", ColumnType::kText, 510},
    {"RmtInfoShort", ColumnType::kBinary, 510},
    {"RmtInfoLong", ColumnType::kOle, 0},
    {"Lv", ColumnType::kOle, 0},
    {"LvProp", ColumnType::kOle, 0},
    {"LvModule", ColumnType::kOle, 0},
    {"LvExtra", ColumnType::kOle, 0},
};
constexpr ColumnDef kConfigColumns[] = {{"gametitle", ColumnType::kText, 510}};
constexpr ColumnDef kDataColumns[] = {
    {"id", ColumnType::kLong, 4},        {"title", ColumnType::kText, 510},
    {"pic", ColumnType::kOle, 0},        {"swf", ColumnType::kOle, 0},
    {"swfname", ColumnType::kText, 510}, {"memo", ColumnType::kMemo, 0},
};

// A field as stored: fixed columns hold their little-endian bytes, variable ones their data.
using Field = std::optional<std::span<const uint8_t>>;

class TableLayout {
 public:
  explicit TableLayout(std::span<const ColumnDef> columns) : columns_(columns) {
    for (const ColumnDef& c : columns) {
      uint16_t size = FixedSize(c.type);
      fixed_offset_.push_back(size ? fixed_length_ : 0);
      var_index_.push_back(size ? 0 : var_count_);
      if (size) {
        fixed_length_ = static_cast<uint16_t>(fixed_length_ + size);
      } else {
        ++var_count_;
      }
    }
  }

  std::size_t RowLength(std::span<const Field> fields) const {
    std::size_t length = 2 + fixed_length_ + NullMaskLength();
    if (var_count_) length += 2 * (var_count_ + 1) + 2;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (!FixedSize(columns_[i].type) && fields[i]) length += fields[i]->size();
    }
    return length;
  }

  // Column count, fixed data, variable data, then read backwards from the end: the null mask,
  // the variable column count and the offsets of the variable data, last column first.
  std::vector<uint8_t> BuildRow(std::span<const Field> fields) const {
    std::vector<uint8_t> row(2 + fixed_length_);
    row.reserve(RowLength(fields));
    Store16(row.data(), static_cast<uint16_t>(columns_.size()));
    std::vector<uint8_t> null_mask(NullMaskLength());
    std::vector<uint16_t> offsets;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Field& f = fields[i];
      if (f) null_mask[i / 8] = static_cast<uint8_t>(null_mask[i / 8] | (1u << (i % 8)));
      if (FixedSize(columns_[i].type)) {
        if (f) std::copy(f->begin(), f->end(), row.begin() + 2 + fixed_offset_[i]);
        continue;
      }
      offsets.push_back(static_cast<uint16_t>(row.size()));
      if (f) row.insert(row.end(), f->begin(), f->end());
    }
    auto push16 = [&row](std::size_t v) {
      row.push_back(static_cast<uint8_t>(v));
      row.push_back(static_cast<uint8_t>(v >> 8));
    };
    if (var_count_) {
      push16(row.size());
      for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) push16(*it);
      push16(var_count_);
    }
    row.insert(row.end(), null_mask.begin(), null_mask.end());
    return row;
  }

  std::vector<uint8_t> Definition(uint32_t rows, uint32_t used_map, uint32_t free_map,
                                  bool system) const {
    std::vector<uint8_t> page(kPageSize);
    page[0] = kPageTableDef;
    page[1] = 1;
    Store32(&page[kTdefLength + 4], kTdefTableMagic);
    Store32(&page[kTdefRowCount], rows);
    page[24] = 1;  // autonumber in use
    page[kTdefTableType] = system ? 0x53 : 0x4E;
    auto count = static_cast<uint16_t>(columns_.size());
    Store16(&page[kTdefMaxColumns], count);
    Store16(&page[kTdefVarColumns], var_count_);
    Store16(&page[kTdefColumnCount], count);
    Store32(&page[kTdefUsedPages], used_map);
    Store32(&page[kTdefFreePages], free_map);
    std::size_t pos = kTdefFirstEntry;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const ColumnDef& c = columns_[i];
      uint8_t* e = &page[pos];
      bool textual = c.type == ColumnType::kText || c.type == ColumnType::kMemo;
      e[kColType] = static_cast<uint8_t>(c.type);
      Store32(e + 1, kTdefTableMagic);
      Store16(e + kColNumber, static_cast<uint16_t>(i));
      Store16(e + kColVarIndex, var_index_[i]);
      Store16(e + kColRowNumber, static_cast<uint16_t>(i));
      if (textual) Store16(e + 11, 0x409);  // collation: General
      e[kColFlags] =
          static_cast<uint8_t>((FixedSize(c.type) ? kColFlagFixed : 0) | kColFlagNullable);
      e[kColFlags + 1] = textual ? 1 : 0;
      Store16(e + kColFixedOffset, fixed_offset_[i]);
      Store16(e + kColLength, c.length);
      pos += kTdefColumnEntry;
    }
    for (const ColumnDef& c : columns_) {
      Store16(&page[pos], static_cast<uint16_t>(2 * c.name.size()));
      pos += 2;
      for (char ch : c.name) {
        page[pos] = static_cast<uint8_t>(ch);
        pos += 2;
      }
    }
    Store16(&page[pos], 0xFFFF);
    pos += 2;
    Store32(&page[kTdefLength], static_cast<uint32_t>(pos));
    Store16(&page[2], static_cast<uint16_t>(kPageSize - pos - 8));
    return page;
  }

 private:
  std::size_t NullMaskLength() const { return (columns_.size() + 7) / 8; }

  std::span<const ColumnDef> columns_;
  std::vector<uint16_t> fixed_offset_;
  std::vector<uint16_t> var_index_;
  uint16_t fixed_length_ = 0;
  uint16_t var_count_ = 0;
};

// Room on a page of rows: row offsets grow from the header, rows down from the end.
struct PageSpace {
  std::size_t rows = 0;
  std::size_t top = kPageSize;
  bool Fits(std::size_t length) const {
    return rows < kRowsPerPage && kDataRowOffsets + 2 * (rows + 1) + length <= top;
  }
  void Take(std::size_t length) {
    top -= length;
    ++rows;
  }
};

class RowPage {
 public:
  RowPage(uint32_t number, std::span<const uint8_t, 4> owner) : number_(number), bytes_(kPageSize) {
    bytes_[0] = kPageData;
    bytes_[1] = 1;
    std::copy(owner.begin(), owner.end(), bytes_.begin() + kDataOwner);
  }

  uint32_t number() const { return number_; }
  const PageSpace& space() const { return space_; }
  std::span<const uint8_t> bytes() const { return bytes_; }

  // Callers check space().Fits() first.
  uint32_t Add(std::span<const uint8_t> row) {
    space_.Take(row.size());
    std::copy(row.begin(), row.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(space_.top));
    Store16(&bytes_[kDataRowOffsets + 2 * (space_.rows - 1)], static_cast<uint16_t>(space_.top));
    Store16(&bytes_[kDataRowCount], static_cast<uint16_t>(space_.rows));
    Store16(&bytes_[2], static_cast<uint16_t>(space_.top - (kDataRowOffsets + 2 * space_.rows)));
    return static_cast<uint32_t>(space_.rows - 1);
  }

 private:
  uint32_t number_;
  PageSpace space_;
  std::vector<uint8_t> bytes_;
};

std::array<uint8_t, 4> Le32(uint32_t v) {
  std::array<uint8_t, 4> out;
  Store32(out.data(), v);
  return out;
}

// UTF-16 units of UTF-8 text, without converting it; exact for valid UTF-8, and invalid text is
// rejected when it is encoded.
std::size_t CountUtf16Units(std::string_view utf8) {
  std::size_t units = 0;
  for (char c : utf8) {
    auto b = static_cast<uint8_t>(c);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

std::vector<uint8_t> EncodeChecked(std::string_view what, std::string_view utf8,
                                   std::size_t max_units, bool allow_compression) {
  std::size_t units;
  try {
    units = Utf16Length(utf8);
  } catch (const Error&) {
    throw Error(ErrorCode::kInvalidArgument, std::string(what) + " is not valid UTF-8");
  }
  if (units > max_units) {
    throw Error(ErrorCode::kInvalidArgument, std::string(what) + " is longer than " +
                                                 std::to_string(max_units) + " characters (" +
                                                 std::to_string(units) + ")");
  }
  return EncodeText(utf8, allow_compression);
}

// A memo or OLE value on its way into a row: its bytes and the reference the row keeps.
struct LongValue {
  std::span<const uint8_t> data;
  std::array<uint8_t, kLongValueHeader + kInlineMax> ref{};
  std::size_t ref_length() const {
    return kLongValueHeader + (data.size() <= kInlineMax ? data.size() : 0);
  }
};

void CheckLongValueSize(std::string_view what, uint64_t size) {
  if (size > kLongValueLengthMask) {
    throw Error(ErrorCode::kTooLarge, std::string(what) + " is too large for the catalogue (" +
                                          std::to_string(size) + " bytes, at most " +
                                          std::to_string(kLongValueLengthMask) + ")");
  }
}

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

struct CatalogWriter::Impl {
  std::string path;
  std::string temp_path;
  int fd = -1;
  bool finished = false;
  bool broken = false;  // a write failed: the temporary file is no longer consistent
  std::array<uint8_t, kHeaderPasswordLength> password{};  // UTF-16LE, NUL padded

  TableLayout config_layout{kConfigColumns};
  TableLayout data_layout{kDataColumns};
  uint32_t next_page = kFirstFreePage;
  std::unique_ptr<RowPage> config_page;
  std::unique_ptr<RowPage> data_page;
  std::unique_ptr<RowPage> lval_page;
  std::vector<uint32_t> config_pages;
  std::vector<uint32_t> data_pages;
  uint32_t config_rows = 0;
  uint32_t data_rows = 0;
  std::vector<uint8_t> batch;  // chain pages not yet written

  ~Impl() {
    if (fd >= 0) ::close(fd);
    if (!finished && !temp_path.empty()) ::unlink(temp_path.c_str());
  }

  [[noreturn]] void FailIo(const std::string& what, int err) {
    broken = true;
    throw Error(ErrorCode::kIo, what + " " + path + ": " + ErrnoText(err));
  }

  void CheckWritable() const {
    if (finished) throw Error(ErrorCode::kInvalidArgument, "the catalogue is already finished");
    if (broken) {
      throw Error(ErrorCode::kIo, "an earlier write to " + path + " failed; the catalogue is lost");
    }
  }

  void CheckRoom(uint64_t new_pages) const {
    if (next_page + new_pages + kFinishReserve > kMaxPages) {
      throw Error(ErrorCode::kTooLarge,
                  "the catalogue would pass 2 GB, the most a Jet 4 file can hold");
    }
  }

  void WritePages(uint32_t first, std::span<const uint8_t> bytes) {
    auto offset = static_cast<off_t>(first) * static_cast<off_t>(kPageSize);
    while (!bytes.empty()) {
      ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
      if (n < 0) {
        if (errno == EINTR) continue;
        FailIo("cannot write", errno);
      }
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      offset += n;
    }
  }

  uint32_t NewPage() { return next_page++; }

  // Pages a game's long values and row would take, counted before anything is written.
  uint64_t PagesFor(std::span<const std::size_t> long_sizes, std::size_t row_length) const {
    uint64_t pages = 0;
    std::optional<PageSpace> lval;
    if (lval_page) lval = lval_page->space();
    for (std::size_t n : long_sizes) {
      if (n <= kInlineMax) continue;
      if (n <= kSingleMax) {
        if (!lval || !lval->Fits(n)) {
          ++pages;
          lval = PageSpace{};
        }
        lval->Take(n);
      } else {
        pages += (n + kChainChunk - 1) / kChainChunk;
      }
    }
    if (!data_page || !data_page->space().Fits(row_length)) ++pages;
    return pages;
  }

  void StoreLongValue(LongValue& value) {
    std::span<const uint8_t> data = value.data;
    auto n = static_cast<uint32_t>(data.size());
    uint8_t* ref = value.ref.data();
    if (data.size() <= kInlineMax) {
      Store32(ref, n | kLongValueInline);
      std::copy(data.begin(), data.end(), ref + kLongValueHeader);
      return;
    }
    if (data.size() <= kSingleMax) {
      if (!lval_page || !lval_page->space().Fits(data.size())) {
        if (lval_page) WritePages(lval_page->number(), lval_page->bytes());
        lval_page = std::make_unique<RowPage>(NewPage(), kLongValueOwner);
      }
      uint32_t row = lval_page->Add(data);
      Store32(ref, n | kLongValueSingle);
      Store32(ref + 4, RowPointer(lval_page->number(), row));
      return;
    }
    std::size_t count = (data.size() + kChainChunk - 1) / kChainChunk;
    uint32_t first = next_page;
    next_page += static_cast<uint32_t>(count);
    batch.resize(std::min(count, kChainBatchPages) * kPageSize);
    std::size_t in_batch = 0;
    for (std::size_t k = 0; k < count; ++k) {
      std::span<const uint8_t> chunk =
          data.subspan(k * kChainChunk, std::min(kChainChunk, data.size() - k * kChainChunk));
      uint8_t* page = &batch[in_batch * kPageSize];
      std::fill(page, page + kPageSize, uint8_t{0});
      page[0] = kPageData;
      page[1] = 1;
      std::copy(kLongValueOwner.begin(), kLongValueOwner.end(), page + kDataOwner);
      std::size_t top = kPageSize - 4 - chunk.size();
      Store16(page + 2, static_cast<uint16_t>(top - kDataRowOffsets - 2));
      Store16(page + kDataRowCount, 1);
      Store16(page + kDataRowOffsets, static_cast<uint16_t>(top));
      uint32_t next = k + 1 < count ? RowPointer(first + static_cast<uint32_t>(k) + 1, 0) : 0;
      Store32(page + top, next);
      std::copy(chunk.begin(), chunk.end(), page + top + 4);
      if (++in_batch == kChainBatchPages || k + 1 == count) {
        uint32_t batch_first = first + static_cast<uint32_t>(k + 1 - in_batch);
        WritePages(batch_first, std::span(batch).first(in_batch * kPageSize));
        in_batch = 0;
      }
    }
    Store32(ref, n);
    Store32(ref + 4, RowPointer(first, 0));
  }

  // Places a row on the table's open data page, or on a new one when it is full.
  void AddRow(std::unique_ptr<RowPage>& page, std::vector<uint32_t>& pages, uint32_t tdef,
              std::span<const uint8_t> row) {
    if (!page || !page->space().Fits(row.size())) {
      if (page) WritePages(page->number(), page->bytes());
      page = std::make_unique<RowPage>(NewPage(), Le32(tdef));
      pages.push_back(page->number());
    }
    page->Add(row);
  }

  // Type 0: a start page and a 64-byte bitmap. Type 1 for wider spans: references to bitmap
  // pages, each covering kUsageMapPageBits pages from a multiple of that.
  std::vector<uint8_t> UsageMap(std::span<const uint32_t> pages) {
    std::vector<uint8_t> map(1 + 4 * kMapBitmapRefs);
    if (pages.empty() || pages.back() - pages.front() < kInlineMapPages) {
      map.resize(1 + 4 + kInlineMapPages / 8);
      map[0] = kUsageMapInline;
      uint32_t start = pages.empty() ? 0 : pages.front();
      Store32(&map[1], start);
      for (uint32_t p : pages)
        map[5 + (p - start) / 8] |= static_cast<uint8_t>(1u << ((p - start) % 8));
      return map;
    }
    map[0] = kUsageMapPages;
    std::vector<uint8_t> bitmap(kPageSize);
    auto it = pages.begin();
    while (it != pages.end()) {
      uint32_t block = *it / static_cast<uint32_t>(kUsageMapPageBits);
      std::fill(bitmap.begin(), bitmap.end(), uint8_t{0});
      bitmap[0] = kPageUsageMap;
      bitmap[1] = 1;
      for (; it != pages.end() && *it / kUsageMapPageBits == block; ++it) {
        std::size_t bit = *it % kUsageMapPageBits;
        bitmap[4 + bit / 8] = static_cast<uint8_t>(bitmap[4 + bit / 8] | (1u << (bit % 8)));
      }
      uint32_t number = NewPage();
      WritePages(number, bitmap);
      Store32(&map[1 + 4 * block], number);
    }
    return map;
  }

  std::vector<uint8_t> CatalogDataPage() const {
    TableLayout layout(kCatalogColumns);
    RowPage page(kCatalogDataPage, Le32(kCatalogTdefPage));
    std::array<uint8_t, 8> date;
    StoreDouble(date.data(), kCreated);
    const std::array<uint8_t, 1> owner = {1};
    for (const CatalogObject& o : kCatalogObjects) {
      auto id = Le32(o.id);
      auto parent = Le32(o.parent);
      std::array<uint8_t, 2> type;
      Store16(type.data(), o.type);
      auto flags = Le32(o.flags);
      std::vector<uint8_t> name = EncodeText(o.name);
      std::array<Field, std::size(kCatalogColumns)> fields{};
      fields[0] = id;
      fields[1] = parent;
      fields[2] = name;
      fields[3] = type;
      fields[4] = date;
      fields[5] = date;
      fields[6] = owner;
      fields[7] = flags;
      page.Add(layout.BuildRow(fields));
    }
    return {page.bytes().begin(), page.bytes().end()};
  }

  std::vector<uint8_t> HeaderPage() const {
    std::vector<uint8_t> h(kPageSize);
    h[1] = 1;
    std::copy_n(kHeaderMagic, sizeof kHeaderMagic - 1, h.begin() + 4);
    h[kHeaderVersion] = kVersionJet4;
    Store16(&h[kHeaderCodePage], 1252);
    Store32(&h[kHeaderDatabaseKey], 0);  // pages are not encrypted
    Store16(&h[kHeaderSortOrder], 0x409);
    StoreDouble(&h[kHeaderCreated], kCreated);
    // The password is masked with the whole days of the creation date.
    auto mask = Le32(static_cast<uint32_t>(static_cast<int32_t>(kCreated)));
    for (std::size_t i = 0; i < kHeaderPasswordLength; ++i) {
      h[kHeaderPassword + i] = static_cast<uint8_t>(password[i] ^ mask[i % 4]);
    }
    Rc4Apply(kHeaderMaskKey, std::span(h).subspan(kHeaderMaskedStart, kHeaderMaskedLength));
    return h;
  }

  void Finish() {
    CheckWritable();
    for (auto* page : {&config_page, &data_page, &lval_page}) {
      if (*page) WritePages((*page)->number(), (*page)->bytes());
    }
    WritePages(kCatalogDataPage, CatalogDataPage());

    RowPage maps(kUsageMapsPage, Le32(0));
    auto add_maps = [&](std::span<const uint32_t> pages) {
      uint32_t used = maps.Add(UsageMap(pages));
      uint32_t free = maps.Add(UsageMap({}));
      return std::pair(RowPointer(kUsageMapsPage, used), RowPointer(kUsageMapsPage, free));
    };
    const uint32_t catalog_pages[] = {kCatalogDataPage};
    auto [catalog_used, catalog_free] = add_maps(catalog_pages);
    auto [config_used, config_free] = add_maps(config_pages);
    auto [data_used, data_free] = add_maps(data_pages);
    WritePages(kCatalogTdefPage,
               TableLayout(kCatalogColumns)
                   .Definition(std::size(kCatalogObjects), catalog_used, catalog_free, true));
    WritePages(kConfigTdefPage,
               config_layout.Definition(config_rows, config_used, config_free, false));
    WritePages(kDataTdefPage, data_layout.Definition(data_rows, data_used, data_free, false));
    WritePages(kUsageMapsPage, maps.bytes());

    // The global map marks every page in use, its own bitmap pages included.
    uint32_t total = next_page;
    if (total > kInlineMapPages) {
      uint32_t own = 0;
      for (uint32_t need = 1; need > own;) {
        own = need;
        need = static_cast<uint32_t>((next_page + own + kUsageMapPageBits - 1) / kUsageMapPageBits);
      }
      total = next_page + own;
    }
    std::vector<uint32_t> all(total);
    for (uint32_t i = 0; i < total; ++i) all[i] = i;
    RowPage global(1, Le32(0));
    global.Add(UsageMap(all));
    if (next_page != total || next_page > kMaxPages) {
      broken = true;
      throw Error(ErrorCode::kTooLarge, "the catalogue would pass 2 GB");
    }
    WritePages(1, global.bytes());
    WritePages(0, HeaderPage());

    if (::fsync(fd) != 0) FailIo("cannot write", errno);
    int fd_to_close = fd;
    fd = -1;
    if (::close(fd_to_close) != 0) FailIo("cannot write", errno);
    if (::rename(temp_path.c_str(), path.c_str()) != 0)
      FailIo("cannot move the catalogue to", errno);
    finished = true;
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    int dir_fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
      ::fsync(dir_fd);  // best effort: the catalogue is in place either way
      ::close(dir_fd);
    }
  }
};

CatalogWriter::CatalogWriter(std::string path, std::string_view password)
    : impl_(std::make_unique<Impl>()) {
  std::u16string units;
  try {
    units = Utf8ToUtf16(password);
  } catch (const Error&) {
    throw Error(ErrorCode::kInvalidArgument, "the password is not valid UTF-8");
  }
  if (units.size() > kMaxPasswordUnits) {
    throw Error(ErrorCode::kInvalidArgument,
                "the password is longer than " + std::to_string(kMaxPasswordUnits) + " characters");
  }
  for (std::size_t i = 0; i < units.size(); ++i) {
    impl_->password[2 * i] = static_cast<uint8_t>(units[i]);
    impl_->password[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
  }

  impl_->path = std::move(path);
  std::filesystem::path dest(impl_->path);
  std::filesystem::path temp =
      dest.parent_path() / ("." + dest.filename().string() + ".tmp-XXXXXX");
  std::string pattern = temp.string();
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) impl_->FailIo("cannot create", errno);
  impl_->fd = fd;
  impl_->temp_path = pattern;
  // mkostemp makes the file private; a catalogue replacing another keeps that one's mode.
  struct stat st;
  mode_t mode = ::stat(impl_->path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  if (::fchmod(fd, mode) != 0) impl_->FailIo("cannot create", errno);
}

CatalogWriter::~CatalogWriter() = default;

void CatalogWriter::AddTitle(const std::optional<std::string>& gametitle) {
  Impl& w = *impl_;
  w.CheckWritable();
  std::vector<uint8_t> text;
  if (gametitle) text = EncodeChecked("gametitle", *gametitle, kMaxTextUnits, true);
  std::array<Field, 1> fields{};
  if (gametitle) fields[0] = text;
  std::vector<uint8_t> row = w.config_layout.BuildRow(fields);
  w.CheckRoom(!w.config_page || !w.config_page->space().Fits(row.size()) ? 1 : 0);
  w.AddRow(w.config_page, w.config_pages, kConfigTdefPage, row);
  ++w.config_rows;
}

void CatalogWriter::AddGame(const GameRecord& game) {
  Impl& w = *impl_;
  w.CheckWritable();
  std::vector<uint8_t> title;
  std::vector<uint8_t> swfname;
  if (game.title) title = EncodeChecked("title", *game.title, kMaxTextUnits, true);
  if (game.swfname) swfname = EncodeChecked("swfname", *game.swfname, kMaxTextUnits, true);

  // A long memo is measured before it is encoded, so one that cannot fit costs no memory.
  std::vector<uint8_t> memo;
  std::size_t memo_size = 0;
  bool memo_encoded = false;
  if (game.memo) {
    std::size_t units = CountUtf16Units(*game.memo);
    if (units <= kMaxCompressedMemoUnits) {
      memo = EncodeChecked("memo", *game.memo, kMaxCompressedMemoUnits, true);
      memo_encoded = true;
      memo_size = memo.size();
    } else {
      memo_size = 2 * units;
    }
    CheckLongValueSize("memo", memo_size);
  }
  if (game.pic) CheckLongValueSize("pic", game.pic->size());
  if (game.swf) CheckLongValueSize("swf", game.swf->size());

  // pic, swf, memo. A memo not yet encoded is longer than kInlineMax, so its reference has the
  // length the row will have.
  std::array<LongValue, 3> longs;
  if (game.pic) longs[0].data = *game.pic;
  if (game.swf) longs[1].data = *game.swf;
  if (memo_encoded) longs[2].data = memo;
  const std::array<std::size_t, 3> sizes = {longs[0].data.size(), longs[1].data.size(), memo_size};
  const std::array<bool, 3> present = {game.pic.has_value(), game.swf.has_value(),
                                       game.memo.has_value()};

  auto id = Le32(static_cast<uint32_t>(game.id.value_or(0)));
  auto fields = [&] {
    std::array<Field, std::size(kDataColumns)> f{};
    if (game.id) f[0] = id;
    if (game.title) f[1] = title;
    if (game.swfname) f[4] = swfname;
    const std::size_t columns[] = {2, 3, 5};
    for (std::size_t i = 0; i < longs.size(); ++i) {
      if (present[i]) f[columns[i]] = std::span(longs[i].ref).first(longs[i].ref_length());
    }
    return f;
  };
  w.CheckRoom(w.PagesFor(sizes, w.data_layout.RowLength(fields())));

  if (game.memo && !memo_encoded) {
    memo = EncodeChecked("memo", *game.memo, SIZE_MAX, false);
    longs[2].data = memo;
  }
  for (std::size_t i = 0; i < longs.size(); ++i) {
    if (present[i]) w.StoreLongValue(longs[i]);
  }
  std::vector<uint8_t> row = w.data_layout.BuildRow(fields());
  w.AddRow(w.data_page, w.data_pages, kDataTdefPage, row);
  ++w.data_rows;
}

void CatalogWriter::Finish() { impl_->Finish(); }

}  // namespace jet
