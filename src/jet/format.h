// Jet 4 on-disk layout: the constants shared by the reader and the writer.
// Sources: the public format notes (mdbtools' HACKING) and files written by the Jet engine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace jet {

inline constexpr std::size_t kPageSize = 4096;

// Page types (byte 0 of every page but the header).
inline constexpr uint8_t kPageData = 0x01;
inline constexpr uint8_t kPageTableDef = 0x02;
inline constexpr uint8_t kPageUsageMap = 0x05;

// Header page (page 0).
inline constexpr std::size_t kHeaderVersion = 0x14;  // 0 Jet 3, 1 Jet 4, 2+ ACE
inline constexpr uint8_t kVersionJet4 = 1;
inline constexpr std::size_t kHeaderMaskedStart = 0x18;  // bytes 0x18..0x97 are RC4-masked
inline constexpr std::size_t kHeaderMaskedLength = 128;
inline constexpr std::array<uint8_t, 4> kHeaderMaskKey = {0xC7, 0xDA, 0x39, 0x6B};
inline constexpr std::size_t kHeaderCodePage = 0x3C;     // uint16
inline constexpr std::size_t kHeaderDatabaseKey = 0x3E;  // uint32, non-zero: pages encrypted
inline constexpr std::size_t kHeaderPassword = 0x42;     // 40 bytes: 20 UTF-16 units
inline constexpr std::size_t kHeaderPasswordLength = 40;
inline constexpr std::size_t kHeaderSortOrder = 0x6E;
inline constexpr std::size_t kHeaderCreated = 0x72;        // double, OLE date
inline constexpr char kHeaderMagic[] = "Standard Jet DB";  // at offset 4

// Data and long-value pages.
inline constexpr std::size_t kDataOwner = 4;        // uint32: table definition page, or "LVAL"
inline constexpr std::size_t kDataRowCount = 12;    // uint16
inline constexpr std::size_t kDataRowOffsets = 14;  // uint16 per row
inline constexpr uint16_t kRowDeleted = 0x8000;
inline constexpr uint16_t kRowOverflow = 0x4000;  // the row holds a pointer to the real row
inline constexpr uint16_t kRowOffsetMask = 0x1FFF;
inline constexpr std::array<uint8_t, 4> kLongValueOwner = {'L', 'V', 'A', 'L'};
inline constexpr std::size_t kMaxRowsPerPage = 256;  // a row pointer keeps 8 bits for the row

// Long values (memo, OLE): a 12-byte reference in the row.
inline constexpr std::size_t kLongValueHeader = 12;
inline constexpr uint32_t kLongValueInline = 0x80000000;
inline constexpr uint32_t kLongValueSingle = 0x40000000;
inline constexpr uint32_t kLongValueLengthMask = 0x3FFFFFFF;

// Table definition page.
inline constexpr std::size_t kTdefNextPage = 4;
inline constexpr std::size_t kTdefLength = 8;
inline constexpr std::size_t kTdefRowCount = 16;
inline constexpr std::size_t kTdefTableType = 40;
inline constexpr std::size_t kTdefMaxColumns = 41;
inline constexpr std::size_t kTdefVarColumns = 43;
inline constexpr std::size_t kTdefColumnCount = 45;
inline constexpr std::size_t kTdefIndexCount = 47;
inline constexpr std::size_t kTdefRealIndexCount = 51;
inline constexpr std::size_t kTdefUsedPages = 55;  // row pointer to the usage map of data pages
inline constexpr std::size_t kTdefFreePages = 59;
inline constexpr std::size_t kTdefFirstEntry = 63;
inline constexpr std::size_t kTdefRealIndexEntry = 12;
inline constexpr std::size_t kTdefColumnEntry = 25;
inline constexpr std::size_t kTdefTableMagic = 1625;

// Column entry of a table definition (offsets inside its 25 bytes).
inline constexpr std::size_t kColType = 0;
inline constexpr std::size_t kColNumber = 5;
inline constexpr std::size_t kColVarIndex = 7;
inline constexpr std::size_t kColRowNumber = 9;
inline constexpr std::size_t kColFlags = 15;
inline constexpr std::size_t kColFixedOffset = 21;
inline constexpr std::size_t kColLength = 23;
inline constexpr uint8_t kColFlagFixed = 0x01;
inline constexpr uint8_t kColFlagNullable = 0x02;

// Usage maps: type 0 holds a start page and a bitmap, type 1 a list of bitmap pages.
inline constexpr uint8_t kUsageMapInline = 0;
inline constexpr uint8_t kUsageMapPages = 1;
inline constexpr std::size_t kUsageMapPageBits = (kPageSize - 4) * 8;

enum class ColumnType : uint8_t {
  kBoolean = 0x01,
  kByte = 0x02,
  kInteger = 0x03,
  kLong = 0x04,
  kCurrency = 0x05,
  kSingle = 0x06,
  kDouble = 0x07,
  kDateTime = 0x08,
  kBinary = 0x09,
  kText = 0x0A,
  kOle = 0x0B,
  kMemo = 0x0C,
  kGuid = 0x0F,
  kNumeric = 0x10,
};

// Bytes a fixed-length column takes in a row; 0 for variable-length columns and for Boolean,
// whose value is its bit in the null mask.
std::size_t FixedColumnSize(ColumnType type);
// Variable-length columns hold their data after the fixed part of the row.
inline bool IsVariableColumn(ColumnType type) {
  return FixedColumnSize(type) == 0 && type != ColumnType::kBoolean;
}

// The header page's masked bytes, in place: the same call masks and unmasks.
void MaskHeader(std::span<uint8_t, kPageSize> header);
// What the stored password is XORed with: the whole days of the creation date, little-endian.
std::array<uint8_t, 4> PasswordMask(double created);

// MSysObjects: the table catalogue lives at page 2.
inline constexpr uint32_t kCatalogTdefPage = 2;
inline constexpr uint32_t kCatalogTablesParent = 0x0F000001;
inline constexpr int kObjectTypeTable = 1;
inline constexpr uint32_t kObjectFlagsSystem = 0x80000002;

// Little-endian access; callers check bounds first.
inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Load64(const uint8_t* p) {
  return static_cast<uint64_t>(Load32(p)) | (static_cast<uint64_t>(Load32(p + 4)) << 32);
}
inline double LoadDouble(const uint8_t* p) {
  uint64_t bits = Load64(p);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
inline void Store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Store64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreDouble(uint8_t* p, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  Store64(p, bits);
}

// A row pointer: page in the upper 24 bits, row number in the lower 8.
inline constexpr uint32_t RowPointer(uint32_t page, uint32_t row) { return (page << 8) | row; }

}  // namespace jet
