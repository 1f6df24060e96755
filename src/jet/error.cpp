/*
 * Throws a kDamaged Error whose message names the damaged page.
 */
#include "jet/error.h"

namespace jet {

void ThrowDamaged(uint32_t page, const std::string& what) {
  throw Error(ErrorCode::kDamaged, "damaged at page " + std::to_string(page) + ": " + what);
}

}  // namespace jet
