/*
 * Builds a Jet 4 database file from scratch in a replacement file that is renamed over the target
 * path only when Finish succeeds. Callers add every table first, each taking a definition page,
 * then write rows one at a time: BeginRow, setters that record PendingField values, and EndRow,
 * which checks size and room, stores long values on shared LVAL pages or page chains, builds the
 * row and places it on the table's open data page. Page numbers come from one counter in
 * allocation order and pages are written at their offsets once full. Finish flushes open pages,
 * then writes the catalogue data page, usage maps, table definitions, the global map and the
 * header, and commits. A failed write marks the writer broken, after which AddTable, BeginRow,
 * EndRow and Finish throw.
 */
#include "jet/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <system_error>
#include <variant>

#include "files/file_services.h"
#include "jet/error.h"
#include "jet/text.h"

namespace jet {
namespace {

// Jet 4 files stop at 2 GB.
constexpr uint64_t kMaxPages = (uint64_t{1} << 31) / kPageSize;

// Row pointers keep 8 bits for the row number; 255 rows a page stays clear of that limit.
constexpr std::size_t kRowsPerPage = kMaxRowsPerPage - 1;
// The longest row a data page holds: the page less its header up to the row offsets and one 2-byte
// offset slot.
constexpr std::size_t kMaxRowLength = kPageSize - kDataRowOffsets - 2;

// Long values: up to 64 bytes stay in the row, up to kSingleMax take one row of a shared LVAL
// page, longer ones a chain of full-page rows (a 4-byte pointer to the next row, then data).
constexpr std::size_t kInlineMax = 64;
// Long values up to this length take one row of the shared LVAL page, 16 bytes short of the
// longest row a page holds.
constexpr std::size_t kSingleMax = kPageSize - kDataRowOffsets - 2 - 16;
// Data bytes per chain page; each page also holds the 4-byte pointer to the next, placed just
// before its data.
constexpr std::size_t kChainChunk = 4072;
constexpr std::size_t kChainBatchPages = 64;  // chain pages go to the file in batches this big

// The header's password field holds UTF-16 units, two bytes each.
constexpr std::size_t kMaxPasswordUnits = kHeaderPasswordLength / 2;
// Longer memos stay UTF-16 even when they could be compressed, as in tests/oracles/mkjet.py,
// whose files mdbtools and mdb-reader are known to read.
constexpr std::size_t kMaxCompressedMemoUnits = 1024;
// Also the limit for table names.
constexpr std::size_t kMaxColumnNameUnits = 64;
// The usage maps of all tables share one page: two rows of 69 bytes a table.
constexpr std::size_t kMaxTables = 20;

// Used as the header's creation date, as DateCreate and DateUpdate of every catalogue row, and to
// derive the header's password mask.
constexpr double kCreated = 44000.5;  // 2020-06-18 12:00, an OLE date

// Fixed pages: 0 header, 1 global usage map, 2 MSysObjects definition, 3 the usage maps of every
// table; then the tables' definitions as they are added.
constexpr uint32_t kUsageMapsPage = 3;
// Pages 0 to 3 are fixed, so the first table definition takes page 4.
constexpr uint32_t kFirstFreePage = 4;

// Type-1 usage maps reference at most 17 bitmap pages; the maps are written last, so room for
// them is kept from the start.
constexpr uint32_t kMapBitmapRefs = 17;
// A type-0 map's 64-byte bitmap covers 512 pages from its start page.
constexpr uint32_t kInlineMapPages = 64 * 8;

// One MSysObjects row; name views either a literal or a TableState's name, which lives in
// Impl::tables while the page is built.
struct CatalogObject {
  uint32_t id;
  uint32_t parent;
  std::string_view name;
  uint16_t type;
  uint32_t flags;
};

// MSysObjects: the containers Jet readers look for; the tables follow.
constexpr CatalogObject kContainers[] = {
    {0x0F000001, 0x0F000000, "Tables", 3, 0x80000000},
    {0x0F000002, 0x0F000000, "Databases", 3, 0x80000000},
    {0x0F000003, 0x0F000000, "Relationships", 3, 0x80000000},
    {0x10000000, 0x0F000002, "MSysDb", 2, 0x80000000},
    {kCatalogTdefPage, kCatalogTablesParent, "MSysObjects", kObjectTypeTable, 0x80000000},
};

// The catalogue's column layout; CatalogDataPage fills only the first eight columns, Id through
// Flags, and leaves the rest NULL.
std::vector<ColumnSpec> CatalogColumns() {
  return {
      {"Id", ColumnType::kLong},
      {"ParentId", ColumnType::kLong},
      {"Name", ColumnType::kText, 510},
      {"Type", ColumnType::kInteger},
      {"DateCreate", ColumnType::kDateTime},
      {"DateUpdate", ColumnType::kDateTime},
      {"Owner", ColumnType::kBinary, 510},
      {"Flags", ColumnType::kLong},
      {"Database", ColumnType::kMemo},
      {"Connect", ColumnType::kMemo},
      {"ForeignName", ColumnType::kText, 510},
      {"RmtInfoShort", ColumnType::kBinary, 510},
      {"RmtInfoLong", ColumnType::kOle},
      {"Lv", ColumnType::kOle},
      {"LvProp", ColumnType::kOle},
      {"LvModule", ColumnType::kOle},
      {"LvExtra", ColumnType::kOle},
  };
}

// Column type names for error messages.
const char* TypeName(ColumnType type) {
  switch (type) {
    case ColumnType::kBoolean:
      return "Yes/No";
    case ColumnType::kByte:
      return "Byte";
    case ColumnType::kInteger:
      return "Integer";
    case ColumnType::kLong:
      return "Long Integer";
    case ColumnType::kCurrency:
      return "Currency";
    case ColumnType::kSingle:
      return "Single";
    case ColumnType::kDouble:
      return "Double";
    case ColumnType::kDateTime:
      return "Date/Time";
    case ColumnType::kBinary:
      return "Binary";
    case ColumnType::kText:
      return "Text";
    case ColumnType::kOle:
      return "OLE Object";
    case ColumnType::kMemo:
      return "Memo";
    case ColumnType::kGuid:
      return "Replication ID";
    case ColumnType::kNumeric:
      return "Decimal";
  }
  return "unknown";
}

// Validity test by attempting the full conversion and dropping its result.
bool IsUtf8Text(std::string_view text) {
  try {
    Utf8ToUtf16(text);
    return true;
  } catch (const Error&) {
    return false;
  }
}

std::array<uint8_t, 4> Le32(uint32_t v) {
  std::array<uint8_t, 4> out;
  Store32(out.data(), v);
  return out;
}

// UTF-16 units of UTF-8 text, without converting it; exact for valid UTF-8, and invalid text is
// rejected when it is encoded.
std::size_t CountUtf16Units(std::string_view utf8) {
  // Counts every byte that is not a continuation byte, two for a four-byte lead; e.g. "é😀" is C3
  // A9 F0 9F 98 80, giving 1 + 2 = 3 units.
  std::size_t units = 0;
  for (char c : utf8) {
    auto b = static_cast<uint8_t>(c);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Measures in UTF-16 units, the unit Jet counts, and rethrows with the field's name; a max_units
// of SIZE_MAX sets no limit. The text is converted twice, once to count and once to encode.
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

// Stored lengths are ORed with the inline and single flags into one 32-bit word, so only sizes up
// to the mask can be recorded.
void CheckLongValueSize(std::string_view what, uint64_t size) {
  if (size > kLongValueLengthMask) {
    throw Error(ErrorCode::kTooLarge, std::string(what) + " is too large for the catalogue (" +
                                          std::to_string(size) + " bytes, at most " +
                                          std::to_string(kLongValueLengthMask) + ")");
  }
}

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

// Room on a page of rows: row offsets grow from the header, rows down from the end.
struct PageSpace {
  // rows counts offset slots used; top is the lowest byte rows occupy and starts at the page end.
  std::size_t rows = 0;
  std::size_t top = kPageSize;
  bool Fits(std::size_t length) const {
    // Both the row-count limit and the offset table growing into the rows are checked; e.g. on an
    // empty page a row fits exactly when its length is at most kMaxRowLength.
    return rows < kRowsPerPage && kDataRowOffsets + 2 * (rows + 1) + length <= top;
  }
  void Take(std::size_t length) {
    top -= length;
    ++rows;
  }
};

class RowPage {
 public:
  // owner is the little-endian page number of the owning table definition, or kLongValueOwner for
  // long-value pages.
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
    // Rows are packed downwards from the page end; the new row's start goes into its offset slot,
    // the count is updated and bytes 2-3 get the free space left between the offset table and the
    // rows. The returned row number is zero-based.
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

// A field as stored: fixed columns hold their little-endian bytes, variable ones their data;
// a Boolean is its bit in the null mask.
using Field = std::optional<std::span<const uint8_t>>;

// A table's columns as rows and its definition lay them out.
class TableLayout {
 public:
  // Fixed columns get running offsets in declaration order and variable ones a running index; a
  // column with no fixed size that is not variable takes neither and lives only in the null mask.
  explicit TableLayout(std::vector<ColumnSpec> columns) : columns_(std::move(columns)) {
    for (const ColumnSpec& c : columns_) {
      std::size_t size = FixedColumnSize(c.type);
      fixed_offset_.push_back(size ? fixed_length_ : 0);
      var_index_.push_back(IsVariableColumn(c.type) ? var_count_ : 0);
      if (size) {
        fixed_length_ = static_cast<uint16_t>(fixed_length_ + size);
      } else if (IsVariableColumn(c.type)) {
        ++var_count_;
      }
    }
  }

  const std::vector<ColumnSpec>& columns() const { return columns_; }

  std::size_t RowLength(std::span<const Field> fields) const {
    // Column count, fixed area and null mask, plus, when there are variable columns, an end
    // offset, one offset each and their count; e.g. 6 fixed bytes, 3 columns and one 5-byte
    // variable field give 2+6+1+6+5 = 20.
    std::size_t length = 2 + fixed_length_ + NullMaskLength();
    if (var_count_) length += 2 * (var_count_ + 1) + 2;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (IsVariableColumn(columns_[i].type) && fields[i]) length += fields[i]->size();
    }
    return length;
  }

  // Column count, fixed data, variable data, then read backwards from the end: the null mask,
  // the variable column count and the offsets of the variable data, last column first.
  std::vector<uint8_t> BuildRow(std::span<const Field> fields, std::span<const bool> flags) const {
    // The fixed area starts zeroed, so NULL fixed columns are stored as zeros.
    std::vector<uint8_t> row(2 + fixed_length_);
    row.reserve(RowLength(fields));
    Store16(row.data(), static_cast<uint16_t>(columns_.size()));
    std::vector<uint8_t> null_mask(NullMaskLength());
    std::vector<uint16_t> offsets;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Field& f = fields[i];
      // A set bit means the field is present; for a Boolean column the bit is the value itself.
      const bool bit = columns_[i].type == ColumnType::kBoolean ? flags[i] : f.has_value();
      if (bit) null_mask[i / 8] = static_cast<uint8_t>(null_mask[i / 8] | (1u << (i % 8)));
      if (!IsVariableColumn(columns_[i].type)) {
        if (f) std::copy(f->begin(), f->end(), row.begin() + 2 + fixed_offset_[i]);
        continue;
      }
      // Every variable column records where it starts, even when NULL, so a NULL one has the same
      // offset as the next and zero length.
      offsets.push_back(static_cast<uint16_t>(row.size()));
      if (f) row.insert(row.end(), f->begin(), f->end());
    }
    auto push16 = [&row](std::size_t v) {
      row.push_back(static_cast<uint8_t>(v));
      row.push_back(static_cast<uint8_t>(v >> 8));
    };
    if (var_count_) {
      // Written after the data in the order a reader meets them scanning back from the row's end:
      // the null mask, the count, the offsets last column first, then the end of the variable
      // data.
      push16(row.size());
      for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) push16(*it);
      push16(var_count_);
    }
    row.insert(row.end(), null_mask.begin(), null_mask.end());
    return row;
  }

  // The definition's bytes, or nullopt when they do not fit one page.
  std::optional<std::vector<uint8_t>> Definition(uint32_t rows, uint32_t used_map,
                                                 uint32_t free_map, bool system) const {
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
    std::size_t names = 0;
    // Each name is stored as a 2-byte byte length followed by its UTF-16 units.
    for (const ColumnSpec& c : columns_) names += 2 + 2 * Utf8ToUtf16(c.name).size();
    // Column entries, names and the 2-byte terminator must fit on this one page, or nothing is
    // written.
    if (pos + kTdefColumnEntry * columns_.size() + names + 2 > kPageSize) return std::nullopt;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const ColumnSpec& c = columns_[i];
      uint8_t* e = &page[pos];
      bool textual = c.type == ColumnType::kText || c.type == ColumnType::kMemo;
      e[kColType] = static_cast<uint8_t>(c.type);
      Store32(e + 1, kTdefTableMagic);
      Store16(e + kColNumber, static_cast<uint16_t>(i));
      Store16(e + kColVarIndex, var_index_[i]);
      Store16(e + kColRowNumber, static_cast<uint16_t>(i));
      if (textual) Store16(e + 11, 0x409);  // collation: General
      const bool fixed = !IsVariableColumn(c.type);
      // Every column is marked nullable; non-variable ones also carry the fixed flag.
      e[kColFlags] = static_cast<uint8_t>((fixed ? kColFlagFixed : 0) | kColFlagNullable);
      e[kColFlags + 1] = textual ? 1 : 0;
      Store16(e + kColFixedOffset, fixed_offset_[i]);
      const std::size_t fixed_size = FixedColumnSize(c.type);
      // Fixed size for fixed columns, 1 for Boolean, otherwise the declared length, which is a
      // byte count for Text and Binary.
      Store16(e + kColLength, fixed_size                       ? static_cast<uint16_t>(fixed_size)
                              : c.type == ColumnType::kBoolean ? 1
                                                               : c.length);
      pos += kTdefColumnEntry;
    }
    for (const ColumnSpec& c : columns_) {
      const std::u16string name = Utf8ToUtf16(c.name);
      Store16(&page[pos], static_cast<uint16_t>(2 * name.size()));
      pos += 2;
      for (char16_t unit : name) {
        Store16(&page[pos], static_cast<uint16_t>(unit));
        pos += 2;
      }
    }
    // 0xFFFF ends the name list; pos is then the definition's total length.
    Store16(&page[pos], 0xFFFF);
    pos += 2;
    Store32(&page[kTdefLength], static_cast<uint32_t>(pos));
    Store16(&page[2], static_cast<uint16_t>(kPageSize - pos - 8));
    return page;
  }

 private:
  // One bit per column rounded up, e.g. 9 columns need 2 bytes.
  std::size_t NullMaskLength() const { return (columns_.size() + 7) / 8; }

  std::vector<ColumnSpec> columns_;
  std::vector<uint16_t> fixed_offset_;
  std::vector<uint16_t> var_index_;
  uint16_t fixed_length_ = 0;
  uint16_t var_count_ = 0;
};

// open_page is the data page still being filled in memory; pages lists every data page in
// allocation order for the usage map; rows goes into the definition.
struct TableState {
  std::string name;
  TableLayout layout;
  uint32_t tdef_page = 0;
  std::unique_ptr<RowPage> open_page;
  std::vector<uint32_t> pages;
  uint32_t rows = 0;
};

// One column's value in the row being built.
struct PendingField {
  // kind decides which members count: fixed and fixed_size for kFixed, flag for kFlag, var for
  // kVar, and the long_ members, source and ref for kLong.
  enum class Kind { kNull, kFixed, kFlag, kVar, kLong } kind = Kind::kNull;
  std::array<uint8_t, 8> fixed{};
  std::size_t fixed_size = 0;
  bool flag = false;
  std::vector<uint8_t> var;
  // Long values: their stored length, and where the bytes come from: a span, a memo still to
  // be encoded (once the row is known to fit), or a stream.
  uint64_t long_length = 0;
  std::span<const uint8_t> long_bytes;
  std::vector<uint8_t> long_owned;
  std::optional<std::string_view> memo_to_encode;
  LongValueSource source;
  // The bytes the row keeps for a long value: the header, plus the data itself when it is short
  // enough to stay inline.
  std::array<uint8_t, kLongValueHeader + kInlineMax> ref{};
  std::size_t ref_length() const {
    // Depends only on long_length, so a row's length is known before the value is stored; e.g. a
    // 10-byte memo takes header plus 10 bytes, a 1000-byte one the header alone.
    return kLongValueHeader + (long_length <= kInlineMax ? long_length : 0);
  }
};

}  // namespace

struct DatabaseWriter::Impl {
  std::string path;
  // The new file, renamed over path once it is whole.
  std::optional<gamebox::files::ReplacementFile> file;
  mode_t mode = 0644;
  bool finished = false;
  bool broken = false;  // a write failed: the file is incomplete and cannot be finished
  std::array<uint8_t, kHeaderPasswordLength> password{};
  // Next page number to hand out; numbers are never reused.
  uint32_t next_page = kFirstFreePage;
  std::vector<TableState> tables;
  // The LVAL page being filled; it is written when full or at Finish.
  std::unique_ptr<RowPage> lval_page;
  std::vector<uint8_t> batch;  // chain pages not yet written

  // Set from BeginRow until EndRow or CancelRow; row then holds one PendingField per column of
  // that table.
  std::optional<std::size_t> row_table;
  std::vector<PendingField> row;

  // Marks the writer broken first because some pages may already be in the file.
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

  // The maps of every table, MSysObjects and the global map, and MSysObjects' page, come last.
  uint64_t FinishReserve() const { return (tables.size() + 2) * uint64_t{kMapBitmapRefs} + 1; }

  // Throws before any page is taken, so a refused row leaves the writer usable; e.g. with 3 tables
  // the reserve is (3+2)*17+1 = 86 pages.
  void CheckRoom(uint64_t new_pages) const {
    if (next_page + new_pages + FinishReserve() > kMaxPages) {
      throw Error(ErrorCode::kTooLarge,
                  "the catalogue would pass 2 GB, the most a Jet 4 file can hold");
    }
  }

  // Offsets are page number times page size, computed in off_t.
  void WritePages(uint32_t first, std::span<const uint8_t> bytes) {
    auto offset = static_cast<off_t>(first) * static_cast<off_t>(kPageSize);
    if (const int error = gamebox::files::WriteAllAt(file->fd(), bytes, offset); error != 0) {
      FailIo("cannot write", error);
    }
  }

  uint32_t NewPage() { return next_page++; }

  // Checks that a row is open, the column exists and its type is among those listed, then returns
  // the slot the setter overwrites. It does not call CheckWritable.
  PendingField& Column(std::size_t column, std::initializer_list<ColumnType> types,
                       const char* what) {
    if (!row_table) throw Error(ErrorCode::kInvalidArgument, "no row has been begun");
    const auto& columns = tables[*row_table].layout.columns();
    if (column >= columns.size()) {
      throw Error(ErrorCode::kInvalidArgument,
                  "table " + tables[*row_table].name + " has no column " + std::to_string(column));
    }
    const ColumnSpec& spec = columns[column];
    if (std::find(types.begin(), types.end(), spec.type) == types.end()) {
      throw Error(ErrorCode::kInvalidArgument,
                  "column " + spec.name + " (" + TypeName(spec.type) + ") cannot take " + what);
    }
    return row[column];
  }

  // Assumes an open row and a valid column; setters call Column first.
  const ColumnSpec& Spec(std::size_t column) const {
    return tables[*row_table].layout.columns()[column];
  }

  // Pages a row's long values and the row would take, counted before anything is written.
  uint64_t PagesFor(const TableState& table, std::size_t row_length) const {
    // Replays the LVAL page's filling on a copy of its PageSpace, so several medium values in one
    // row are counted as StoreLongValue will place them; chains count one page per kChainChunk
    // bytes, e.g. 10000 bytes take 3, and one more page is counted when the row does not fit the
    // open data page.
    uint64_t pages = 0;
    std::optional<PageSpace> lval;
    if (lval_page) lval = lval_page->space();
    for (const PendingField& f : row) {
      if (f.kind != PendingField::Kind::kLong) continue;
      const uint64_t n = f.long_length;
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
    if (!table.open_page || !table.open_page->space().Fits(row_length)) ++pages;
    return pages;
  }

  // Stores a long value and fills in the reference its row keeps. Streams long chains page by
  // page; a source that gives other than its announced length is an error.
  void StoreLongValue(PendingField& value) {
    const uint64_t n = value.long_length;
    uint8_t* ref = value.ref.data();
    auto produce = [&](const ChunkSink& sink) {
      // A stream source is preferred; otherwise the span, and an empty span produces nothing.
      if (value.source.produce) {
        value.source.produce(sink);
      } else if (!value.long_bytes.empty()) {
        sink(value.long_bytes);
      }
    };
    auto mismatch = [&](uint64_t got) {
      // Bytes may already be on pages, so a length that differs breaks the writer.
      broken = true;
      throw Error(ErrorCode::kInvalidArgument, "a long value gave " + std::to_string(got) +
                                                   " bytes, not the " + std::to_string(n) +
                                                   " announced; the catalogue is lost");
    };
    if (n <= kSingleMax) {
      // Values up to kSingleMax are gathered whole in memory; a chunk that would pass n is refused
      // before it is copied.
      std::vector<uint8_t> data;
      data.reserve(static_cast<std::size_t>(n));
      produce([&](std::span<const uint8_t> chunk) {
        if (chunk.size() > n - data.size()) mismatch(data.size() + chunk.size());
        data.insert(data.end(), chunk.begin(), chunk.end());
      });
      if (data.size() != n) mismatch(data.size());
      // Inline: the flag ORed into the length word and the data copied after the header.
      if (n <= kInlineMax) {
        Store32(ref, static_cast<uint32_t>(n) | kLongValueInline);
        std::copy(data.begin(), data.end(), ref + kLongValueHeader);
        return;
      }
      // Only the LVAL page being filled stays in memory; a full one is written out before a new
      // one is started.
      if (!lval_page || !lval_page->space().Fits(data.size())) {
        if (lval_page) WritePages(lval_page->number(), lval_page->bytes());
        lval_page = std::make_unique<RowPage>(NewPage(), kLongValueOwner);
      }
      uint32_t row_number = lval_page->Add(data);
      Store32(ref, static_cast<uint32_t>(n) | kLongValueSingle);
      Store32(ref + 4, RowPointer(lval_page->number(), row_number));
      return;
    }
    // All chain page numbers are reserved up front so each page can point at the next before that
    // one exists; the batch buffer holds at most kChainBatchPages pages.
    const uint64_t count = (n + kChainChunk - 1) / kChainChunk;
    const uint32_t first = next_page;
    next_page += static_cast<uint32_t>(count);
    batch.assign(static_cast<std::size_t>(std::min<uint64_t>(count, kChainBatchPages)) * kPageSize,
                 0);
    uint64_t done = 0;        // bytes taken so far
    uint64_t page_index = 0;  // chain page being filled
    std::size_t in_batch = 0;
    std::size_t in_page = 0;  // bytes on the page being filled
    // Every page takes kChainChunk bytes except the last, which takes the remainder; e.g. n =
    // 10000 gives 4072, 4072 and 1856.
    auto page_capacity = [&] {
      return static_cast<std::size_t>(
          std::min<uint64_t>(kChainChunk, n - page_index * kChainChunk));
    };
    auto close_page = [&] {
      uint8_t* page = &batch[in_batch * kPageSize];
      const std::size_t size = in_page;
      // The data was gathered at the start of the page's data area; it belongs at the end.
      const std::size_t top = kPageSize - 4 - size;
      std::copy_backward(page + kDataRowOffsets + 2, page + kDataRowOffsets + 2 + size,
                         page + kPageSize);
      // Clears the header and the area where the data was gathered, so no stale copy remains below
      // the moved data or from the slot's earlier use.
      std::fill(page, page + top + 4, uint8_t{0});
      page[0] = kPageData;
      page[1] = 1;
      std::copy(kLongValueOwner.begin(), kLongValueOwner.end(), page + kDataOwner);
      Store16(page + 2, static_cast<uint16_t>(top - kDataRowOffsets - 2));
      Store16(page + kDataRowCount, 1);
      Store16(page + kDataRowOffsets, static_cast<uint16_t>(top));
      // Each page points at row 0 of the following page; the last points at 0.
      const uint32_t next =
          page_index + 1 < count ? RowPointer(first + static_cast<uint32_t>(page_index) + 1, 0) : 0;
      Store32(page + top, next);
      ++page_index;
      in_page = 0;
      // The batch is written when full or when the chain ends; page_index is already advanced, so
      // page_index - in_batch is the batch's first chain page.
      if (++in_batch == kChainBatchPages || page_index == count) {
        const uint32_t batch_first = first + static_cast<uint32_t>(page_index - in_batch);
        WritePages(batch_first, std::span(batch).first(in_batch * kPageSize));
        in_batch = 0;
      }
    };
    produce([&](std::span<const uint8_t> chunk) {
      // A source giving more than announced is refused before copying; the loop splits chunks
      // across page boundaries.
      if (chunk.size() > n - done) mismatch(done + chunk.size());
      while (!chunk.empty()) {
        const std::size_t take = std::min(chunk.size(), page_capacity() - in_page);
        uint8_t* page = &batch[in_batch * kPageSize];
        std::copy_n(chunk.begin(), take, page + kDataRowOffsets + 2 + in_page);
        in_page += take;
        done += take;
        chunk = chunk.subspan(take);
        if (in_page == page_capacity()) close_page();
      }
    });
    if (done != n) mismatch(done);
    // A chain reference carries the length with no flag bits and a pointer to row 0 of the first
    // page.
    Store32(ref, static_cast<uint32_t>(n));
    Store32(ref + 4, RowPointer(first, 0));
  }

  // Places a row on the table's open data page, or on a new one when it is full.
  void AddRow(TableState& table, std::span<const uint8_t> bytes) {
    // The full page is written before a new one is taken; the new page names the table's
    // definition page as its owner.
    if (!table.open_page || !table.open_page->space().Fits(bytes.size())) {
      if (table.open_page) WritePages(table.open_page->number(), table.open_page->bytes());
      table.open_page = std::make_unique<RowPage>(NewPage(), Le32(table.tdef_page));
      table.pages.push_back(table.open_page->number());
    }
    table.open_page->Add(bytes);
    ++table.rows;
  }

  // The spans point into the PendingFields of row, so they hold only while row is unchanged; kNull
  // and kFlag fields give no bytes.
  std::vector<Field> Fields() const {
    std::vector<Field> fields(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
      const PendingField& f = row[i];
      switch (f.kind) {
        case PendingField::Kind::kNull:
        case PendingField::Kind::kFlag:
          break;
        case PendingField::Kind::kFixed:
          fields[i] = std::span(f.fixed).first(f.fixed_size);
          break;
        case PendingField::Kind::kVar:
          fields[i] = std::span(f.var);
          break;
        case PendingField::Kind::kLong:
          fields[i] = std::span(f.ref).first(f.ref_length());
          break;
      }
    }
    return fields;
  }

  void EndRow() {
    CheckWritable();
    if (!row_table) throw Error(ErrorCode::kInvalidArgument, "no row has been begun");
    TableState& table = tables[*row_table];
    // Sizes, row length and room are all checked before anything is written, so a throw up to
    // CheckRoom leaves the row open for correction.
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (row[i].kind == PendingField::Kind::kLong)
        CheckLongValueSize(Spec(i).name, row[i].long_length);
    }
    const std::vector<Field> fields = Fields();
    // Exact even before long values are stored, because each reference's length depends only on
    // long_length.
    const std::size_t length = table.layout.RowLength(fields);
    if (length > kMaxRowLength) {
      throw Error(ErrorCode::kInvalidArgument,
                  "a row of table " + table.name + " is longer than a page holds");
    }
    CheckRoom(PagesFor(table, length));
    // Memos too long to compress are encoded only now that they are known to fit.
    for (std::size_t i = 0; i < row.size(); ++i) {
      PendingField& f = row[i];
      if (!f.memo_to_encode) continue;
      // No unit limit and no compression: the length counted by PagesFor assumed two bytes per
      // unit.
      f.long_owned = EncodeChecked(Spec(i).name, *f.memo_to_encode, SIZE_MAX, false);
      f.long_bytes = f.long_owned;
      f.memo_to_encode.reset();
    }
    try {
      for (PendingField& f : row) {
        if (f.kind == PendingField::Kind::kLong) StoreLongValue(f);
      }
    } catch (...) {
      broken = true;  // pages are taken and some written: the file cannot be finished now
      throw;
    }
    // A plain bool array gives the contiguous storage a span of bool needs, which
    // std::vector<bool> cannot.
    std::unique_ptr<bool[]> flags(new bool[row.size()]);
    for (std::size_t i = 0; i < row.size(); ++i) flags[i] = row[i].flag;
    // Fields is taken again because StoreLongValue has now filled each reference.
    const std::vector<uint8_t> bytes =
        table.layout.BuildRow(Fields(), std::span<const bool>(flags.get(), row.size()));
    AddRow(table, bytes);
    // The row is cleared only after it has been placed.
    row_table.reset();
    row.clear();
  }

  // Type 0: a start page and a 64-byte bitmap. Type 1 for wider spans: references to bitmap
  // pages, each covering kUsageMapPageBits pages from a multiple of that.
  std::vector<uint8_t> UsageMap(std::span<const uint32_t> pages) {
    std::vector<uint8_t> map(1 + 4 * kMapBitmapRefs);
    // An empty list gives type 0 with start page 0 and no bits set.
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
      // Consumes the run of pages in the same block; ascending order keeps each block's pages
      // together.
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

  // One row per container, then one per table, all on a single page; tables get flags 0.
  std::vector<uint8_t> CatalogDataPage(const TableLayout& layout, uint32_t number) const {
    RowPage page(number, Le32(kCatalogTdefPage));
    std::array<uint8_t, 8> date;
    StoreDouble(date.data(), kCreated);
    const std::array<uint8_t, 1> owner = {1};
    std::vector<CatalogObject> objects(std::begin(kContainers), std::end(kContainers));
    for (const TableState& t : tables) {
      objects.push_back({t.tdef_page, kCatalogTablesParent, t.name, kObjectTypeTable, 0});
    }
    for (const CatalogObject& o : objects) {
      auto id = Le32(o.id);
      auto parent = Le32(o.parent);
      std::array<uint8_t, 2> type;
      Store16(type.data(), o.type);
      auto flags = Le32(o.flags);
      std::vector<uint8_t> name = EncodeText(o.name);
      std::vector<Field> fields(layout.columns().size());
      fields[0] = id;
      fields[1] = parent;
      fields[2] = name;
      fields[3] = type;
      fields[4] = date;
      fields[5] = date;
      fields[6] = owner;
      fields[7] = flags;
      // The trailing () zero-initialises the array, so no Boolean bit is set.
      std::unique_ptr<bool[]> bits(new bool[fields.size()]());
      page.Add(layout.BuildRow(fields, std::span<const bool>(bits.get(), fields.size())));
    }
    return {page.bytes().begin(), page.bytes().end()};
  }

  std::vector<uint8_t> HeaderPage() const {
    std::array<uint8_t, kPageSize> h{};
    h[1] = 1;
    std::copy_n(kHeaderMagic, sizeof kHeaderMagic - 1, h.begin() + 4);
    h[kHeaderVersion] = kVersionJet4;
    Store16(&h[kHeaderCodePage], 1252);
    Store32(&h[kHeaderDatabaseKey], 0);  // pages are not encrypted
    Store16(&h[kHeaderSortOrder], 0x409);
    StoreDouble(&h[kHeaderCreated], kCreated);
    // Each password byte is XORed with the mask byte at its position modulo 4, before MaskHeader
    // processes the whole page.
    const std::array<uint8_t, 4> mask = PasswordMask(kCreated);
    for (std::size_t i = 0; i < kHeaderPasswordLength; ++i) {
      h[kHeaderPassword + i] = static_cast<uint8_t>(password[i] ^ mask[i % 4]);
    }
    MaskHeader(h);
    return {h.begin(), h.end()};
  }

  // Definitions need their map row pointers, so each map pair is added before its definition is
  // written; the maps page, the global map and the header follow, and the header is written last.
  void Finish() {
    CheckWritable();
    if (row_table) throw Error(ErrorCode::kInvalidArgument, "a row is still open");
    for (TableState& t : tables) {
      if (t.open_page) WritePages(t.open_page->number(), t.open_page->bytes());
    }
    if (lval_page) WritePages(lval_page->number(), lval_page->bytes());
    const TableLayout catalog(CatalogColumns());
    const uint32_t catalog_page = NewPage();
    WritePages(catalog_page, CatalogDataPage(catalog, catalog_page));

    RowPage maps(kUsageMapsPage, Le32(0));
    // Each object gets a used-pages map and an empty free-pages map, both rows of the shared maps
    // page.
    auto add_maps = [&](std::span<const uint32_t> pages) {
      uint32_t used = maps.Add(UsageMap(pages));
      uint32_t free = maps.Add(UsageMap({}));
      return std::pair(RowPointer(kUsageMapsPage, used), RowPointer(kUsageMapsPage, free));
    };
    const uint32_t catalog_pages[] = {catalog_page};
    auto [catalog_used, catalog_free] = add_maps(catalog_pages);
    WritePages(kCatalogTdefPage,
               *catalog.Definition(static_cast<uint32_t>(std::size(kContainers) + tables.size()),
                                   catalog_used, catalog_free, true));
    for (const TableState& t : tables) {
      auto [used, free] = add_maps(t.pages);
      WritePages(t.tdef_page, *t.layout.Definition(t.rows, used, free, false));
    }
    WritePages(kUsageMapsPage, maps.bytes());

    // The global map marks every page in use, its own bitmap pages included.
    uint32_t total = next_page;
    // Past 512 pages the global map needs bitmap pages of its own, which are pages too; the count
    // is repeated until it stops growing.
    if (total > kInlineMapPages) {
      uint32_t own = 0;
      for (uint32_t need = 1; need > own;) {
        own = need;
        need = static_cast<uint32_t>((next_page + own + kUsageMapPageBits - 1) / kUsageMapPageBits);
      }
      total = next_page + own;
    }
    // Every page from 0 to total - 1 is marked used.
    std::vector<uint32_t> all(total);
    for (uint32_t i = 0; i < total; ++i) all[i] = i;
    RowPage global(1, Le32(0));
    global.Add(UsageMap(all));
    // UsageMap's own NewPage calls must bring next_page exactly to total, or the map would not
    // match the file.
    if (next_page != total || next_page > kMaxPages) {
      broken = true;
      throw Error(ErrorCode::kTooLarge, "the catalogue would pass 2 GB");
    }
    WritePages(1, global.bytes());
    WritePages(0, HeaderPage());

    try {
      // The target path is replaced only here; finished is set only after a successful commit.
      file->Commit(mode);
    } catch (const gamebox::files::FileError& error) {
      broken = true;
      throw Error(ErrorCode::kIo, error.what());
    }
    finished = true;
  }
};

DatabaseWriter::DatabaseWriter(std::string path, std::string_view password)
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
  // Units are stored low byte first; unused bytes of the field stay zero.
  for (std::size_t i = 0; i < units.size(); ++i) {
    impl_->password[2 * i] = static_cast<uint8_t>(units[i]);
    impl_->password[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
  }

  impl_->path = std::move(path);
  // A catalogue replacing another keeps that one's mode.
  struct stat st {};
  // Without an existing file the mode is 0644.
  impl_->mode = ::stat(impl_->path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  try {
    impl_->file.emplace(impl_->path);
  } catch (const gamebox::files::FileError& error) {
    throw Error(ErrorCode::kIo, error.what());
  }
}

DatabaseWriter::~DatabaseWriter() = default;

std::size_t DatabaseWriter::AddTable(std::string name, std::vector<ColumnSpec> columns) {
  Impl& w = *impl_;
  w.CheckWritable();
  auto refuse = [&](const std::string& why) {
    throw Error(ErrorCode::kInvalidArgument, "cannot write table " + name + ": " + why);
  };
  // Refused while a row is open or once any table has a data page, so table definition pages come
  // before all data pages.
  if (w.row_table || std::any_of(w.tables.begin(), w.tables.end(),
                                 [](const TableState& t) { return !t.pages.empty(); })) {
    refuse("tables come before rows");
  }
  if (w.tables.size() >= kMaxTables) refuse("more than " + std::to_string(kMaxTables) + " tables");
  if (!IsUtf8Text(name) || name.empty() || Utf16Length(name) > kMaxColumnNameUnits) {
    refuse("not a table name");
  }
  if (columns.empty() || columns.size() > 255) refuse("it needs 1 to 255 columns");
  for (const ColumnSpec& c : columns) {
    if (c.type == ColumnType::kGuid || c.type == ColumnType::kNumeric) {
      refuse("column " + c.name + " is of type " + TypeName(c.type) + ", which is not supported");
    }
    if (!IsUtf8Text(c.name) || c.name.empty() || Utf16Length(c.name) > kMaxColumnNameUnits) {
      refuse("a column name is empty, too long or not UTF-8");
    }
    if ((c.type == ColumnType::kText || c.type == ColumnType::kBinary) &&
        (c.length == 0 || c.length > 510)) {
      refuse("column " + c.name + " needs a length of 1 to 510 bytes");
    }
  }
  TableState table{name, TableLayout(std::move(columns)), 0, nullptr, {}, 0};
  // A dry run of the definition, so a table too wide for one page is refused before it takes a
  // page.
  if (!table.layout.Definition(0, 0, 0, false)) refuse("its definition does not fit a page");
  table.tdef_page = w.NewPage();
  w.tables.push_back(std::move(table));
  return w.tables.size() - 1;
}

// Any unfinished row is discarded; every field starts NULL.
void DatabaseWriter::BeginRow(std::size_t table) {
  Impl& w = *impl_;
  w.CheckWritable();
  if (table >= w.tables.size()) throw Error(ErrorCode::kInvalidArgument, "no such table");
  w.row_table = table;
  w.row.assign(w.tables[table].layout.columns().size(), PendingField{});
}

// Discards pending values only; pages already written stay, and it works even on a finished or
// broken writer.
void DatabaseWriter::CancelRow() {
  impl_->row_table.reset();
  impl_->row.clear();
}

// Any column type may be set NULL.
void DatabaseWriter::SetNull(std::size_t column) {
  Impl& w = *impl_;
  if (!w.row_table || column >= w.row.size()) {
    throw Error(ErrorCode::kInvalidArgument, "no such column in the row");
  }
  w.row[column] = PendingField{};
}

void DatabaseWriter::SetBoolean(std::size_t column, bool value) {
  PendingField& f = impl_->Column(column, {ColumnType::kBoolean}, "a Yes/No value");
  f = PendingField{};
  f.kind = PendingField::Kind::kFlag;
  f.flag = value;
}

void DatabaseWriter::SetInteger(std::size_t column, int64_t value) {
  PendingField& f = impl_->Column(
      column, {ColumnType::kByte, ColumnType::kInteger, ColumnType::kLong}, "a whole number");
  const ColumnSpec& spec = impl_->Spec(column);
  const std::size_t size = FixedColumnSize(spec.type);
  // A 1-byte column takes 0 to 255, a 2-byte one the int16 range, any other the int32 range; only
  // the first fixed_size bytes of the 8 stored reach the row.
  const int64_t low = size == 1 ? 0 : size == 2 ? INT16_MIN : INT32_MIN;
  const int64_t high = size == 1 ? 255 : size == 2 ? INT16_MAX : INT32_MAX;
  if (value < low || value > high) {
    throw Error(ErrorCode::kInvalidArgument, spec.name + ": " + std::to_string(value) +
                                                 " is out of range for " + TypeName(spec.type));
  }
  f = PendingField{};
  f.kind = PendingField::Kind::kFixed;
  f.fixed_size = size;
  Store64(f.fixed.data(), static_cast<uint64_t>(value));
}

void DatabaseWriter::SetDouble(std::size_t column, double value) {
  PendingField& f = impl_->Column(
      column, {ColumnType::kSingle, ColumnType::kDouble, ColumnType::kDateTime}, "a number");
  const ColumnType type = impl_->Spec(column).type;
  f = PendingField{};
  f.kind = PendingField::Kind::kFixed;
  // Single columns take the value narrowed to float; Double and Date/Time columns take all 8
  // bytes.
  if (type == ColumnType::kSingle) {
    const auto single = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &single, sizeof bits);
    Store32(f.fixed.data(), bits);
    f.fixed_size = 4;
  } else {
    StoreDouble(f.fixed.data(), value);
    f.fixed_size = 8;
  }
}

void DatabaseWriter::SetCurrency(std::size_t column, int64_t ten_thousandths) {
  PendingField& f = impl_->Column(column, {ColumnType::kCurrency}, "a currency value");
  f = PendingField{};
  f.kind = PendingField::Kind::kFixed;
  f.fixed_size = 8;
  Store64(f.fixed.data(), static_cast<uint64_t>(ten_thousandths));
}

void DatabaseWriter::SetText(std::size_t column, std::string_view utf8) {
  PendingField& f = impl_->Column(column, {ColumnType::kText, ColumnType::kMemo}, "text");
  const ColumnSpec& spec = impl_->Spec(column);
  PendingField value;
  if (spec.type == ColumnType::kText) {
    value.kind = PendingField::Kind::kVar;
    // The declared length is in bytes, two per UTF-16 unit even when stored compressed, e.g. 510
    // allows 255 characters.
    value.var = EncodeChecked(spec.name, utf8, spec.length / 2, true);
  } else {
    value.kind = PendingField::Kind::kLong;
    // A long memo is measured before it is encoded, so one that cannot fit costs no memory.
    const std::size_t units = CountUtf16Units(utf8);
    // Up to 1024 units the memo is encoded now, compressed where possible; longer text keeps a
    // view of the caller's string, which must stay alive until EndRow, and is counted at two bytes
    // per unit.
    if (units <= kMaxCompressedMemoUnits) {
      value.long_owned = EncodeChecked(spec.name, utf8, kMaxCompressedMemoUnits, true);
      value.long_bytes = value.long_owned;
      value.long_length = value.long_owned.size();
    } else {
      value.memo_to_encode = utf8;
      value.long_length = 2 * uint64_t{units};
    }
  }
  f = std::move(value);
  // Points long_bytes at f's own copy rather than the moved-from local.
  if (!f.long_owned.empty()) f.long_bytes = f.long_owned;
}

void DatabaseWriter::SetBytes(std::size_t column, std::span<const uint8_t> bytes) {
  PendingField& f =
      impl_->Column(column, {ColumnType::kBinary, ColumnType::kOle, ColumnType::kMemo}, "bytes");
  const ColumnSpec& spec = impl_->Spec(column);
  PendingField value;
  if (spec.type == ColumnType::kBinary) {
    // Binary lengths are in bytes.
    if (bytes.size() > spec.length) {
      throw Error(ErrorCode::kInvalidArgument,
                  spec.name + " is longer than " + std::to_string(spec.length) + " bytes");
    }
    value.kind = PendingField::Kind::kVar;
    value.var.assign(bytes.begin(), bytes.end());
  } else {
    value.kind = PendingField::Kind::kLong;
    // The caller's bytes are referenced, not copied, so they must stay alive until EndRow.
    value.long_bytes = bytes;
    value.long_length = bytes.size();
  }
  f = std::move(value);
}

void DatabaseWriter::SetLongValue(std::size_t column, LongValueSource source) {
  PendingField& f = impl_->Column(column, {ColumnType::kOle, ColumnType::kMemo}, "a long value");
  f = PendingField{};
  f.kind = PendingField::Kind::kLong;
  // The announced length is used for every check until StoreLongValue compares it with what the
  // source gives.
  f.long_length = source.length;
  f.source = std::move(source);
}

// Routes a Value to the setter of its kind, and that setter checks the column's type; dates go
// through SetDouble, and Decimal is refused.
void DatabaseWriter::SetValue(std::size_t column, const Value& value) {
  struct Visitor {
    DatabaseWriter& w;
    std::size_t column;
    void operator()(std::monostate) const { w.SetNull(column); }
    void operator()(bool b) const { w.SetBoolean(column, b); }
    void operator()(int64_t i) const { w.SetInteger(column, i); }
    void operator()(double d) const { w.SetDouble(column, d); }
    void operator()(const Currency& c) const { w.SetCurrency(column, c.ten_thousandths); }
    void operator()(const DateTime& t) const { w.SetDouble(column, t.ole_days); }
    void operator()(const Decimal&) const {
      throw Error(ErrorCode::kInvalidArgument, "Decimal values are not supported");
    }
    void operator()(const std::string& s) const { w.SetText(column, s); }
    void operator()(const Bytes& b) const { w.SetBytes(column, b); }
  };
  std::visit(Visitor{*this, column}, value);
}

void DatabaseWriter::EndRow() { impl_->EndRow(); }

void DatabaseWriter::Finish() { impl_->Finish(); }

}  // namespace jet
