#include "files/file_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace gamebox::files {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path, int error) {
  throw FileError(what + " " + path.string() + ": " + std::strerror(error), error);
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// mkstemp's six characters.
bool IsTempSuffix(std::string_view text) {
  if (text.size() != 6) return false;
  for (const char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter) return false;
  }
  return true;
}

// Calls visit with the folder open and the name of each entry "PREFIXXXXXXX" in it (six random
// characters after prefix), as temporary names are made. A folder that cannot be read has none:
// making the new file or folder will say what is wrong.
void ForEachTempName(const std::filesystem::path& parent, const std::string& prefix,
                     const std::function<void(int folder, const char* name)>& visit) {
  UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return;
  const int listing = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing), ::closedir);
  if (!dir) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(prefix) && IsTempSuffix(name.substr(prefix.size()))) {
      visit(folder.get(), entry->d_name);
    }
  }
}

// Removes what killed writers left of destination's temporary files: each one whose lock can be
// taken. The lock is taken on the file itself and the name is removed only while it still
// leads to that file, so a writer that has just made its file and not yet locked it loses
// nothing it cannot notice (see ReplacementFile's constructor).
void RemoveLeftovers(const std::filesystem::path& destination) {
  const std::string prefix = TempNamePrefix(destination);
  ForEachTempName(FolderOf(destination), prefix, [](int folder, const char* name) {
    UniqueFd file(::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat held {};
    if (!file || ::fstat(file.get(), &held) != 0 || !S_ISREG(held.st_mode)) return;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;  // a running writer's
    struct stat now {};
    if (::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, now)) {
      ::unlinkat(folder, name, 0);
    }
  });
}

// Brings a folder's entries to the disk; the files in it are there either way.
void SyncFolder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string KindOfFile(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a link";
  return "a special file";
}

UniqueFd OpenRegularFileAt(int folder, const std::string& name, const std::filesystem::path& shown,
                           Links links) {
  // O_NONBLOCK: opening a named pipe would otherwise wait for a writer, for ever if none comes.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::kRefuse ? O_NOFOLLOW : 0);
  UniqueFd fd(::openat(folder, name.c_str(), flags));
  if (!fd) {
    const int error = errno;
    if (error == ELOOP && links == Links::kRefuse) {
      throw FileError("cannot open " + shown.string() + ": a link (links are not followed)", error);
    }
    Fail("cannot open", shown, error);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) Fail("cannot open", shown, errno);
  if (!S_ISREG(info.st_mode)) {
    throw FileError(
        "cannot open " + shown.string() + ": " + KindOfFile(info.st_mode) + ", not a regular file",
        0);
  }
  // Reads of a regular file never wait anyway; the flag goes so that nothing downstream sees it.
  const int status = ::fcntl(fd.get(), F_GETFL);
  if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
    Fail("cannot open", shown, errno);
  }
  return fd;
}

UniqueFd OpenRegularFile(const std::filesystem::path& path, Links links) {
  return OpenRegularFileAt(AT_FDCWD, path.string(), path, links);
}

std::string ReadSmallFile(const std::filesystem::path& path, uint64_t limit) {
  std::string bytes;
  ReadInPieces(path, limit, [&bytes](std::span<const uint8_t> piece) {
    bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
  });
  return bytes;
}

void ReadThrough(const std::filesystem::path& path) {
  ReadInPieces(path, UINT64_MAX, [](std::span<const uint8_t>) {});
}

std::string ReadFileStart(const std::filesystem::path& path, std::size_t count) {
  const UniqueFd fd = OpenRegularFile(path);
  std::string bytes(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd.get(), bytes.data() + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("cannot read", path, errno);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

void ReadInPieces(const std::filesystem::path& path, uint64_t limit,
                  const std::function<void(std::span<const uint8_t>)>& sink) {
  const UniqueFd fd = OpenRegularFile(path);
  auto too_large = [&] {
    throw FileError(
        "cannot open " + path.string() + ": larger than " + std::to_string(limit) + " bytes",
        EFBIG);
  };
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) Fail("cannot read", path, errno);
  if (static_cast<uint64_t>(info.st_size) > limit) too_large();
  std::vector<uint8_t> chunk(1 << 16);
  uint64_t done = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("cannot read", path, errno);
    if (n == 0) return;
    done += static_cast<uint64_t>(n);
    if (done > limit) too_large();
    sink(std::span<const uint8_t>(chunk.data(), static_cast<std::size_t>(n)));
  }
}

int WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;  // a write that takes nothing would loop for ever
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

int WriteAllAt(int fd, std::span<const uint8_t> bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += n;
  }
  return 0;
}

void WriteAllOrThrow(int fd, std::span<const uint8_t> bytes, const std::filesystem::path& shown) {
  if (const int error = WriteAll(fd, bytes); error != 0) Fail("cannot write", shown, error);
}

void WritePrivateFile(const std::filesystem::path& path,
                      const std::function<void(const ByteSink& sink)>& fill) {
  // O_NONBLOCK: a pipe in the file's place fails at once instead of waiting for a reader.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  UniqueFd fd(::open(path.c_str(), kFlags, 0600));
  if (!fd && errno == ELOOP) {
    ::unlink(path.c_str());
    // O_EXCL: should another link appear in between, this fails rather than follow it.
    fd.reset(::open(path.c_str(), (kFlags & ~O_TRUNC) | O_EXCL, 0600));
  }
  if (!fd) Fail("cannot write", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) Fail("cannot write", path, errno);
  if (!S_ISREG(info.st_mode)) {
    throw FileError("cannot write " + path.string() + ": " + KindOfFile(info.st_mode) +
                        " is in the way, not a regular file",
                    EISDIR);
  }
  try {
    if ((info.st_mode & 07777) != 0600 && ::fchmod(fd.get(), 0600) != 0) {
      Fail("cannot write", path, errno);
    }
    fill([&](std::span<const uint8_t> bytes) {
      if (const int error = WriteAll(fd.get(), bytes)) Fail("cannot write", path, error);
    });
    // A full disk may show only at the close.
    if (::close(fd.release()) != 0) Fail("cannot write", path, errno);
  } catch (...) {
    fd.reset();
    ::unlink(path.c_str());
    throw;
  }
}

std::string TempNamePrefix(const std::filesystem::path& destination) {
  return "." + destination.filename().string() + ".tmp-";
}

mode_t ModeForNew(mode_t full) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return full & ~mask;
}

ReplacementFile::ReplacementFile(std::filesystem::path destination)
    : destination_(std::move(destination)) {
  RemoveLeftovers(destination_);
  const std::string pattern =
      (FolderOf(destination_) / (TempNamePrefix(destination_) + "XXXXXX")).string();
  for (;;) {
    std::string name = pattern;
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) Fail("cannot create", destination_, errno);
    // Locked before anything is written. Another writer clearing leftovers may have taken the
    // lock first and removed the name: then this file is nobody's and another is made.
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        const int error = errno;
        ::unlink(name.c_str());
        Fail("cannot lock", name, error);
      }
    }
    struct stat held {};
    struct stat now {};
    if (::fstat(fd.get(), &held) == 0 && ::lstat(name.c_str(), &now) == 0 && SameFile(held, now)) {
      temp_ = name;
      fd_ = std::move(fd);
      return;
    }
  }
}

ReplacementFile::~ReplacementFile() {
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void ReplacementFile::Commit(mode_t mode) {
  if (::fchmod(fd_.get(), mode) != 0 || ::fsync(fd_.get()) != 0) {
    Fail("cannot write", destination_, errno);
  }
  // Renamed while still locked: once the lock goes, the file must no longer have a name that
  // another writer would take for a leftover.
  if (::rename(temp_.c_str(), destination_.c_str()) != 0) {
    Fail("cannot move the new file to", destination_, errno);
  }
  committed_ = true;
  // After fsync a close has nothing left to report.
  fd_.reset();
  SyncFolder(FolderOf(destination_));
}

NewFolder::NewFolder(std::filesystem::path destination) : destination_(std::move(destination)) {
  std::string pattern =
      (FolderOf(destination_) / ("." + destination_.filename().string() + ".new-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    Fail("cannot make a folder beside", destination_, errno);
  path_ = pattern;
  fd_.reset(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd_) Fail("cannot open", path_, errno);
}

NewFolder::~NewFolder() {
  fd_.reset();
  if (!path_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
}

void NewFolder::Commit() {
  // mkdtemp makes the folder private; the result should look like any folder the user makes.
  if (::fchmod(fd_.get(), ModeForNew(0777)) != 0) Fail("cannot write", destination_, errno);
  // Every file reaches the disk before the folder takes its name.
  if (::syncfs(fd_.get()) != 0) Fail("cannot write", destination_, errno);
  // An empty folder in the destination's place is replaced; rename refuses any other.
  if (::rename(path_.c_str(), destination_.c_str()) != 0) Fail("cannot write", destination_, errno);
  path_.clear();
  SyncFolder(FolderOf(destination_));
}

std::filesystem::path PrivateTempFolder(const std::filesystem::path& system_temp) {
  // Folders under the system temp folder are visible to every user: files are written only into
  // a folder that is ours alone, and never through a link someone planted.
  const std::filesystem::path folder = system_temp / ("gamebox-" + std::to_string(::getuid()));
  auto fail = [&folder](const std::string& what, int error) -> void {
    throw FileError("The program's temp folder " + folder.string() + " " + what, error);
  };
  const bool created = ::mkdir(folder.c_str(), 0700) == 0;
  if (!created && errno != EEXIST)
    fail(std::string("cannot be created: ") + std::strerror(errno), errno);
  // O_NOFOLLOW: the checks below are made on the folder itself, never on a link's target.
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    const int error = errno;
    struct stat link {};
    if (error == ELOOP || (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode))) {
      fail("is a link, not a folder: remove it", error);
    }
    if (error == ENOTDIR) fail("is not a folder: remove it", error);
    fail(std::string("cannot be opened: ") + std::strerror(error), error);
  }
  struct stat info {};
  bool ok = ::fstat(fd.get(), &info) == 0;
  // A folder just made may have lost bits to the umask.
  if (ok && created && info.st_uid == ::getuid() && (info.st_mode & 07777) != 0700) {
    ok = ::fchmod(fd.get(), 0700) == 0 && ::fstat(fd.get(), &info) == 0;
  }
  if (!ok) fail(std::string("cannot be checked: ") + std::strerror(errno), errno);
  if (info.st_uid != ::getuid()) {
    fail("belongs to another user: remove it or set TMPDIR to a folder of your own", 0);
  }
  if ((info.st_mode & 07777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    fail(std::string("has mode ") + mode +
             ": it must be 0700 (only you may read it); remove it or chmod 700 it",
         0);
  }
  return folder;
}

namespace {

// Removes the folders "PREFIX-XXXXXX" under parent that killed processes left: each one whose
// lock can be taken, and only while its name still leads to the folder locked.
void RemoveLeftoverFolders(const std::filesystem::path& parent, const std::string& prefix) {
  ForEachTempName(parent, prefix + "-", [&parent](int folder, const char* name) {
    UniqueFd held_fd(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat held {};
    if (!held_fd || ::fstat(held_fd.get(), &held) != 0 || held.st_uid != ::getuid()) return;
    if (::flock(held_fd.get(), LOCK_EX | LOCK_NB) != 0) return;  // a living process's
    struct stat now {};
    if (::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(held, now)) return;
    // Removed while the lock is held: a new TempFolder that made this very folder a moment ago
    // waits for the lock, then finds its folder gone and makes another.
    RemoveTree(parent / name);
  });
}

}  // namespace

TempFolder::TempFolder(const std::filesystem::path& parent, const std::string& prefix) {
  RemoveLeftoverFolders(parent, prefix);
  for (;;) {
    std::string pattern = (parent / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      Fail("cannot make a temporary folder in", parent, errno);
    }
    UniqueFd lock(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Another process may take the folder for a leftover between mkdtemp and the lock, and
    // remove it before it is even opened.
    if (!lock && errno == ENOENT) continue;
    if (!lock) Fail("cannot open", pattern, errno);
    while (::flock(lock.get(), LOCK_EX) != 0) {
      if (errno != EINTR) Fail("cannot lock", pattern, errno);
    }
    struct stat held {};
    struct stat now {};
    if (::fstat(lock.get(), &held) == 0 && ::lstat(pattern.c_str(), &now) == 0 &&
        SameFile(held, now)) {
      path_ = pattern;
      lock_ = std::move(lock);
      return;
    }
    // Another process took it for a leftover in the instant before it was locked.
  }
}

TempFolder::TempFolder(const std::string& prefix)
    : TempFolder(std::filesystem::temp_directory_path(), prefix) {}

TempFolder::~TempFolder() { RemoveTree(path_); }

static FileId IdOf(const struct stat& info) {
  return {info.st_dev, info.st_ino,
          static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::optional<FileId> EntryId(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return IdOf(info);
}

SmallFile ReadUserFile(const std::filesystem::path& path, uint64_t limit) {
  const UniqueFd fd = OpenRegularFile(path, Links::kRefuse);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) Fail("cannot read", path, errno);
  SmallFile file{{}, IdOf(info)};
  auto too_large = [&] {
    throw FileError(
        "cannot open " + path.string() + ": larger than " + std::to_string(limit) + " bytes",
        EFBIG);
  };
  if (static_cast<uint64_t>(info.st_size) > limit) too_large();
  file.bytes.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("cannot read", path, errno);
    if (n == 0) return file;
    // A file that grows while it is read is cut off here, not followed for ever.
    if (file.bytes.size() + static_cast<std::size_t>(n) > limit) too_large();
    file.bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

std::filesystem::path SetAside(const std::filesystem::path& path, const std::string& tag,
                               const std::optional<FileId>& expected) {
  if (expected && EntryId(path) != expected) {
    throw FileError("cannot set aside " + path.string() + ": it has changed meanwhile", ESTALE);
  }
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path.string() + "." + tag + "-" + stamp;
  for (int n = 1; n < 1000; ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    // RENAME_NOREPLACE: a name already taken (an earlier file set aside) is never replaced.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
      SyncFolder(FolderOf(path));
      return name;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL) Fail("cannot set aside", path, errno);
    // A file system without RENAME_NOREPLACE: a new hard link never replaces a name either.
    if (::link(path.c_str(), name.c_str()) == 0) {
      if (::unlink(path.c_str()) != 0) Fail("cannot set aside", path, errno);
      SyncFolder(FolderOf(path));
      return name;
    }
    if (errno != EEXIST) Fail("cannot set aside", path, errno);
  }
  Fail("cannot set aside", path, EEXIST);
}

UniqueFd OpenLockFile(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) Fail("cannot open", path, errno);
  return fd;
}

bool TryLock(int fd, const std::filesystem::path& shown) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) Fail("cannot lock", shown, errno);
  }
}

bool StillAtPath(int fd, const std::filesystem::path& path) {
  struct stat held {};
  struct stat now {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &now) == 0 && SameFile(held, now);
}

void MakePrivateFolder(const std::filesystem::path& path) {
  // chmod after: the umask may have taken bits that mkdir was given.
  if (::mkdir(path.c_str(), 0700) != 0 || ::chmod(path.c_str(), 0700) != 0) {
    Fail("cannot make", path, errno);
  }
}

bool IsPrivateFolder(const std::filesystem::path& path) {
  struct stat folder {};
  return ::lstat(path.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
         folder.st_uid == ::getuid() && (folder.st_mode & 07777) == 0700;
}

int RemoveFile(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  return errno;
}

void RemoveTree(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

PathStatus StatusOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {errno, 0};
  return {0, info.st_mode, static_cast<uint64_t>(info.st_size)};
}

int OpenForReadingError(const std::filesystem::path& path, bool folder) {
  const UniqueFd fd(
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0)));
  return fd ? 0 : errno;
}

}  // namespace gamebox::files
