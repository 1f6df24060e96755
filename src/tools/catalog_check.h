// check: every game read as the player reads it, and whatever would make it fail or look wrong
// in the player reported, one line each: "id<TAB>title<TAB>field: problem".
#pragma once

#include <cstddef>
#include <string>

#include "tools/json_dump.h"

namespace gamebox {

class CaptureClient;

// A catalogue that cannot be read at all (missing, not Jet, wrong password, tables unreadable).
struct CatalogueUnreadable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes one line per problem to out and returns their number. With player, each movie that
// passes the other checks is also played for a moment. Throws CatalogueUnreadable.
std::size_t CheckCatalogue(const std::string& path, const std::string& password, Output& out,
                           CaptureClient* player);

}  // namespace gamebox
