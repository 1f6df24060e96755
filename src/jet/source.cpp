/*
 * Provides the ByteSource behind OpenFileSource and the one behind MemorySource. FileSource owns a
 * file descriptor and reads with pread, keeping one read-ahead window from which sequential reads
 * are served. BufferSource owns a byte vector and copies out of it. Both throw Error(kIo) when a
 * requested range runs past the end.
 */
#include "jet/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/file_services.h"
#include "jet/error.h"

namespace jet {
namespace {

class FileSource final : public ByteSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  // The destructor closes fd_, which is why copying is deleted.
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  uint64_t Size() const override { return size_; }

  // A read that goes on where the last one ended (a movie's chain of pages, copied or checked)
  // fetches kReadAhead bytes at once; other reads fetch only what they ask for.
  void ReadAt(uint64_t offset, std::span<uint8_t> out) const override {
    // A read is served from the window when it lies wholly inside it. Example: a 262144-byte
    // window at 8192 serves a 4096-byte read at 12288.
    if (offset >= ahead_offset_ && offset - ahead_offset_ <= ahead_.size() &&
        out.size() <= ahead_.size() - (offset - ahead_offset_)) {
      std::memcpy(out.data(), ahead_.data() + (offset - ahead_offset_), out.size());
      last_end_ = offset + out.size();
      return;
    }
    // A read that starts exactly where the previous one ended refills the window from offset,
    // capped at the bytes left in the file.
    if (offset == last_end_ && out.size() < kReadAhead && offset < size_) {
      ahead_.resize(static_cast<std::size_t>(std::min<uint64_t>(kReadAhead, size_ - offset)));
      ahead_offset_ = offset;
      // Near the end of the file the window can be shorter than the request. Then it is dropped,
      // and the direct read below reports the missing bytes.
      if (ahead_.size() >= out.size()) {
        try {
          Read(offset, ahead_);
        } catch (const Error&) {
          // Emptying the window on failure keeps later reads from being served out of a
          // half-filled buffer.
          ahead_.clear();
          throw;
        }
        std::memcpy(out.data(), ahead_.data(), out.size());
        last_end_ = offset + out.size();
        return;
      }
      ahead_.clear();
    }
    Read(offset, out);
    last_end_ = offset + out.size();
  }

 private:
  static constexpr std::size_t kReadAhead = 256 * 1024;

  void Read(uint64_t offset, std::span<uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t n =
          ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      // Interrupted calls are retried, and short reads loop until out is full.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw Error(ErrorCode::kIo, std::string("read error: ") + std::strerror(errno));
      if (n == 0) throw Error(ErrorCode::kIo, "unexpected end of file");
      done += static_cast<std::size_t>(n);
    }
  }

  int fd_;
  uint64_t size_;
  mutable std::vector<uint8_t> ahead_;
  mutable uint64_t ahead_offset_ = 0;
  // UINT64_MAX stands for no earlier read, so the first read does not count as sequential.
  mutable uint64_t last_end_ = UINT64_MAX;
};

class BufferSource final : public ByteSource {
 public:
  explicit BufferSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_.size(); }
  void ReadAt(uint64_t offset, std::span<uint8_t> out) const override {
    // The check is written as a subtraction so that offset plus size cannot overflow.
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
      throw Error(ErrorCode::kIo, "unexpected end of file");
    }
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) {
  gamebox::files::UniqueFd fd;
  try {
    fd = gamebox::files::OpenRegularFile(path);
  } catch (const gamebox::files::FileError& error) {
    throw Error(ErrorCode::kIo, error.what());
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    throw Error(ErrorCode::kIo, "cannot open " + path + ": " + std::strerror(errno));
  }
  // release() hands the descriptor to FileSource, which closes it from then on.
  return std::make_unique<FileSource>(fd.release(), static_cast<uint64_t>(st.st_size));
}

std::unique_ptr<ByteSource> MemorySource(std::vector<uint8_t> bytes) {
  return std::make_unique<BufferSource>(std::move(bytes));
}

}  // namespace jet
