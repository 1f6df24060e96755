// The manifest that describes a catalogue to build: its title and its games, with the pictures
// and movies named by path. Only the paths are kept here; the files are read one game at a time
// while the catalogue is written, so a collection of any size never sits in memory whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/value.h"

namespace gamebox {

struct ManifestGame {
  std::optional<int32_t> id;
  std::optional<std::string> title;
  std::optional<std::filesystem::path> pic;  // resolved against the manifest's folder
  bool pic_listed = false;                   // "pic" is there, as a path or null
  std::optional<std::filesystem::path> swf;
  std::optional<std::string> swfname;
  std::optional<std::string> memo;
  std::optional<std::filesystem::path> memo_file;  // the memo's text, read when it is needed
};

struct Manifest {
  std::optional<std::string> title;
  std::vector<ManifestGame> games;
};

// Throws std::runtime_error naming the manifest and, for a syntax error, the line and column;
// for a field of the wrong type, the game and field ("games[3].id: ...").
Manifest ParseManifest(std::string_view text, const std::filesystem::path& base_dir,
                       const std::string& display_name);
Manifest ReadManifest(const std::filesystem::path& path);

// A whole file, for one picture or movie. Throws std::runtime_error "cannot open PATH: reason".
jet::Bytes ReadWholeFile(const std::filesystem::path& path);
// A text file's UTF-8 text, exactly. Throws std::runtime_error naming it when it is not UTF-8.
std::string ReadTextFile(const std::filesystem::path& path);
// The same for name in the folder open at folder, never through a link; shown names the file in
// messages ("cannot open SHOWN: a link (links are not followed)" for one).
jet::Bytes ReadWholeFileAt(int folder, const std::string& name, const std::filesystem::path& shown);

}  // namespace gamebox
