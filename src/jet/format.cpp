/*
 * Computes how many row bytes each fixed column type takes, and derives the header mask and the
 * password mask that the reader and the writer share.
 */
#include "jet/format.h"

#include <cmath>

#include "jet/rc4.h"

namespace jet {

std::size_t FixedColumnSize(ColumnType type) {
  switch (type) {
    case ColumnType::kByte:
      return 1;
    case ColumnType::kInteger:
      return 2;
    case ColumnType::kLong:
    case ColumnType::kSingle:
      return 4;
    case ColumnType::kCurrency:
    case ColumnType::kDouble:
    case ColumnType::kDateTime:
      return 8;
    case ColumnType::kGuid:
      return 16;
    case ColumnType::kNumeric:
      return 17;
    default:
      return 0;
  }
}

// Each call restarts the keystream from the same key, so masking twice restores the original
// bytes.
void MaskHeader(std::span<uint8_t, kPageSize> header) {
  Rc4Apply(kHeaderMaskKey, header.subspan(kHeaderMaskedStart, kHeaderMaskedLength));
}

std::array<uint8_t, 4> PasswordMask(double created) {
  std::array<uint8_t, 4> mask{};
  double day = std::floor(created);
  // Example: created 36525.75 floors to day 36525, stored as bytes AD 8E 00 00. A NaN, infinite or
  // out-of-int32 date leaves the mask as zeros.
  if (std::isfinite(day) && day >= -2147483648.0 && day <= 2147483647.0) {
    Store32(mask.data(), static_cast<uint32_t>(static_cast<int32_t>(day)));
  }
  return mask;
}

}  // namespace jet
