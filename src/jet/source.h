// Where database bytes come from: a file on disk, or memory (for the fuzzer and tests).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace jet {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Fills out from offset; throws when the range is not there.
  virtual void ReadAt(uint64_t offset, std::span<uint8_t> out) const = 0;
};

// Throws Error(kIo) when the file cannot be opened, naming the path.
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path);
std::unique_ptr<ByteSource> MemorySource(std::vector<uint8_t> bytes);

}  // namespace jet
