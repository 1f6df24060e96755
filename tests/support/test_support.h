// Helpers shared by the tests: paths of the source tree, scratch folders, running programs.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/file_services.h"

namespace testing_support {

std::filesystem::path SourceDir();
// A real Jet 4 file made by the Jet engine itself, from tests/data/jet-real/.
std::filesystem::path RealJetFile(const std::string& name);
// The catalogue tool built with the tests.
std::filesystem::path CatalogTool();

// A fresh folder, removed with everything in it when the object goes away.
class TempDir : public gamebox::files::TempFolder {
 public:
  TempDir() : TempFolder("gamebox-test") {}
};

struct CommandResult {
  int exit_code = -1;      // 128 + signal when killed by one
  bool timed_out = false;  // killed because it ran past its time
  std::string out;
  std::string err;
};

// Runs argv[0] (looked up in PATH) with the arguments, without a shell, and waits for it; given
// a timeout, kills it once that has passed.
CommandResult Run(const std::vector<std::string>& argv,
                  std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// Bytes that do not repeat with any short period (xorshift from seed), so a misplaced chunk shows.
std::vector<uint8_t> Pattern(std::size_t n, uint32_t seed);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testing_support
