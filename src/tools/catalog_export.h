// export: every game of a catalogue as files in a new folder (movie NAME.swf, thumbnail NAME.jpg,
// instructions NAME.txt in UTF-8) with a manifest.json that create --manifest takes back: the
// catalogue made from it holds the same rows in the same order. Movies are streamed to their
// files. The folder appears whole or not at all.
#pragma once

#include <filesystem>
#include <string>

namespace gamebox {

// folder must not exist yet, or be empty. Throws std::runtime_error, jet::Error.
void ExportCatalogue(const std::string& path, const std::string& password,
                     const std::filesystem::path& folder);

// A file name made from a game's title that is safe on any file system: no folder separators,
// control characters or characters Windows refuses, no leading dot, not too long; empty when
// nothing of the title is left.
std::string SafeFileStem(const std::string& title);

}  // namespace gamebox
