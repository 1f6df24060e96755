// Helpers shared by the tests: paths of the source tree, scratch folders, running programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

std::filesystem::path SourceDir();
// A real Jet 4 file made by the Jet engine itself, from tests/data/jet-real/.
std::filesystem::path RealJetFile(const std::string& name);
// The catalogue tool built with the tests.
std::filesystem::path CatalogTool();

// A fresh folder, removed with everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct CommandResult {
  int exit_code = -1;  // 128 + signal when killed by one
  std::string out;
  std::string err;
};

// Runs argv[0] (looked up in PATH) with the arguments, without a shell, and waits for it.
CommandResult Run(const std::vector<std::string>& argv);

// Bytes that do not repeat with any short period (xorshift from seed), so a misplaced chunk shows.
std::vector<uint8_t> Pattern(std::size_t n, uint32_t seed);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testing_support
