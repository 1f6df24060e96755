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

// The catalogue's rule for texts: characters with codes 0 to 32 are trimmed from both ends.
std::string TrimCatalogText(const std::string& text);

// The file name the player gives a game's movie (the part of the trimmed swfname after the last
// "\", "/" or ":"), or nullopt when that names no file and the player refuses the game.
std::optional<std::string> MovieFileName(const std::string& swfname);

}  // namespace gamebox
