// The program's dealings with files, in one place and without Qt, for the player and the
// catalogue tool alike: reading only regular files (never waiting on a named pipe or a device),
// writing every byte, replacing a file whole, a new folder that appears whole, and folders of
// our own under the system temp folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace gamebox::files {

// A file that cannot be opened, read or written; the message names the file and what is wrong,
// as "cannot open PATH: a named pipe, not a regular file".
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& message, int error) : std::runtime_error(message), error_(error) {}
  // The errno behind it, 0 when there is none (a file of the wrong kind).
  int error() const noexcept { return error_; }

 private:
  int error_;
};

// A descriptor closed with the object.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// What a file of this mode is, in words: "a folder", "a named pipe", "a device", "a socket",
// "a link", "a regular file".
std::string KindOfFile(mode_t mode);

enum class Links { kFollow, kRefuse };

// Opens path for reading when it is a regular file, else throws FileError at once: opening a
// named pipe or a device never waits, and nothing is read from one.
UniqueFd OpenRegularFile(const std::filesystem::path& path, Links links = Links::kFollow);
// The same for name inside the folder open at folder; shown names the file in messages.
UniqueFd OpenRegularFileAt(int folder, const std::string& name, const std::filesystem::path& shown,
                           Links links);

// The whole of a small regular file, opened as OpenRegularFile opens it. Throws FileError, also
// for a file larger than limit bytes (or grown past it while it was read).
std::string ReadSmallFile(const std::filesystem::path& path, uint64_t limit);

// Reads the regular file at path to its end, keeping nothing: whether every byte of it can be
// read (a disk that went away answers with EIO only here). Throws FileError.
void ReadThrough(const std::filesystem::path& path);

// The first count bytes of the regular file at path (all of it when it is shorter), opened as
// OpenRegularFile opens it. Throws FileError.
std::string ReadFileStart(const std::filesystem::path& path, std::size_t count);

// Hands the regular file at path, opened as OpenRegularFile opens it, to sink a piece at a time,
// to its end. Throws FileError, error() EFBIG for a file larger than limit bytes (or grown past
// it while it was read); what sink throws passes on as it is.
void ReadInPieces(const std::filesystem::path& path, uint64_t limit,
                  const std::function<void(std::span<const uint8_t>)>& sink);

// Writes all of bytes, going on after short writes and interrupted calls. 0 when done, else the
// errno of the write that failed.
int WriteAll(int fd, std::span<const uint8_t> bytes);
// The same at offset, with pwrite.
int WriteAllAt(int fd, std::span<const uint8_t> bytes, off_t offset);
// WriteAll, throwing FileError "cannot write SHOWN: ..." on failure.
void WriteAllOrThrow(int fd, std::span<const uint8_t> bytes, const std::filesystem::path& shown);

// Where bytes go, a piece at a time.
using ByteSink = std::function<void(std::span<const uint8_t>)>;

// Writes a file of the program's own at path, mode 0600, with what fill hands the sink it gets.
// For a folder that is ours alone (the private temp folder): a link found at path is a leftover,
// removed and never followed; anything else that is not a regular file fails. Whatever fails,
// nothing is left at path. Throws FileError ("cannot write PATH: ..."); what fill throws passes
// on as it is.
void WritePrivateFile(const std::filesystem::path& path,
                      const std::function<void(const ByteSink& sink)>& fill);

// A new file that takes destination's place whole, or not at all. It is written beside the
// destination as ".NAME.tmp-XXXXXX" and renamed over it by Commit; until then the destination
// is untouched, and the destructor removes the new file.
//
// The new file stays locked (flock) from its creation until it has its final name. A process
// that is killed leaves its file behind, but the kernel lets go of the lock: so each new
// ReplacementFile for a destination first removes that destination's temporary files whose lock
// it can take, and never one that a running writer holds.
class ReplacementFile {
 public:
  // Throws FileError.
  explicit ReplacementFile(std::filesystem::path destination);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  int fd() const { return fd_.get(); }
  const std::filesystem::path& destination() const { return destination_; }
  const std::filesystem::path& temp_path() const { return temp_; }

  // Gives the new file mode, brings it to the disk and renames it over the destination. Throws
  // FileError; the destination is then as it was.
  void Commit(mode_t mode);

 private:
  std::filesystem::path destination_;
  std::filesystem::path temp_;
  UniqueFd fd_;
  bool committed_ = false;
};

// The name pattern of destination's temporary files, without the six random characters:
// ".NAME.tmp-".
std::string TempNamePrefix(const std::filesystem::path& destination);

// The mode a new file or folder of the user gets: 0666 or 0777 less the umask.
mode_t ModeForNew(mode_t full);

// A new folder built beside its destination (".NAME.new-XXXXXX", private while it is built) and
// renamed into place by Commit, so that it appears whole or not at all. The destructor removes
// it with whatever is in it unless it was committed.
class NewFolder {
 public:
  // Throws FileError.
  explicit NewFolder(std::filesystem::path destination);
  ~NewFolder();
  NewFolder(const NewFolder&) = delete;
  NewFolder& operator=(const NewFolder&) = delete;

  // The folder being built, open.
  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }

  // Brings its files to the disk and renames it to the destination, which may be an empty
  // folder. Throws FileError.
  void Commit();

 private:
  std::filesystem::path destination_;
  std::filesystem::path path_;
  UniqueFd fd_;
};

// The user's own folder under system_temp, "gamebox-UID", mode 0700, made when missing and
// checked to be a folder (not a link), to belong to this user and to be private. Throws
// FileError with a message saying how to mend what is in the way.
std::filesystem::path PrivateTempFolder(const std::filesystem::path& system_temp);

// A fresh folder of its own under parent ("PREFIX-XXXXXX", mode 0700), removed with everything
// in it when the object goes. Throws FileError.
//
// The folder stays locked (flock on the folder itself) while the object lives. A process that is
// killed leaves its folder behind, but the kernel lets go of the lock: so each new TempFolder
// first removes the folders of its prefix under parent whose lock it can take, never one that a
// living process holds.
class TempFolder {
 public:
  TempFolder(const std::filesystem::path& parent, const std::string& prefix);
  // Under the system temp folder.
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  UniqueFd lock_;
};

// Which file a name led to (a link itself, not its target), so that a later step can tell that
// the name still leads there. Its last change goes with it: a file removed and another made may
// get the same inode number.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileId&) const = default;
};

// The entry at path as it is, a link not followed; nothing when there is none.
std::optional<FileId> EntryId(const std::filesystem::path& path);

// A small file of the user's, read whole as ReadSmallFile reads, but never through a link, and
// with which file it was.
struct SmallFile {
  std::string bytes;
  FileId id;
};
// Throws FileError: error() ENOENT when there is no such file, ELOOP for a link, EFBIG for one
// larger than limit, 0 for a named pipe, device, folder or socket; any other errno when it
// could not be read.
SmallFile ReadUserFile(const std::filesystem::path& path, uint64_t limit);

// Moves what is at path (a link is moved, never followed) to a new name beside it,
// "NAME.TAG-YYYYMMDD-HHMMSS", with "-2", "-3", ... added when that is taken: nothing is ever
// overwritten. Only while path still leads to expected, when given. Returns the new path.
// Throws FileError (ESTALE when path no longer leads to expected).
std::filesystem::path SetAside(const std::filesystem::path& path, const std::string& tag,
                               const std::optional<FileId>& expected = std::nullopt);

// --- Locks, checks and removals for the program's own files and folders.

// A lock file of the program's own at path, opened for locking: made when missing (mode 0600),
// never through a link. Throws FileError.
UniqueFd OpenLockFile(const std::filesystem::path& path);
// Takes fd's lock (flock, exclusive) without waiting: false when another process holds it.
// Throws FileError (shown names the file).
bool TryLock(int fd, const std::filesystem::path& shown);
// Whether the file open at fd is still the one at path, a link not followed (a lock taken on a
// file that was removed and made again meanwhile guards nothing).
bool StillAtPath(int fd, const std::filesystem::path& path);

// Makes the folder path, mode 0700 whatever the umask. Throws FileError ("cannot make PATH: ...").
void MakePrivateFolder(const std::filesystem::path& path);
// Whether path is a folder of this user alone: a folder (not a link) that the user owns, mode
// 0700.
bool IsPrivateFolder(const std::filesystem::path& path);

// Removes the file or link at path. 0 when done or when there was none, else the errno.
int RemoveFile(const std::filesystem::path& path);
// Removes the folder at path and everything in it; links are removed, never followed. What
// cannot be removed stays.
void RemoveTree(const std::filesystem::path& path);

// What is at path, links followed: its mode, or the errno of why that cannot be had.
struct PathStatus {
  int error = 0;
  mode_t mode = 0;
  uint64_t size = 0;
};
PathStatus StatusOf(const std::filesystem::path& path);
// Whether what is at path can be opened for reading now: 0, else the errno. Never waits (a named
// pipe opens without a writer); a folder is opened as a folder.
int OpenForReadingError(const std::filesystem::path& path, bool folder);

}  // namespace gamebox::files
