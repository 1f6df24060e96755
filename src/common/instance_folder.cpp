#include "common/instance_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

namespace gamebox {

namespace {

// More programs than this at once is no use anybody has; a count past it means something else
// is wrong, and the error says so rather than trying slot after slot.
constexpr int kMostSlots = 1000;

[[noreturn]] void ThrowSlotError(const QString& path, const char* what, int error) {
  throw std::runtime_error("The program's temp folder " + path.toStdString() + " " + what + ": " +
                           std::strerror(error));
}

QString SlotFolder(const QString& base, int slot) {
  return base + QStringLiteral("run-%1").arg(slot);
}

QString SlotLock(const QString& base, int slot) { return SlotFolder(base, slot) + ".lock"; }

// The slot's lock file, opened and locked; -1 when a running program holds it. A lock taken on a
// file that its last owner removed in the meantime guards nothing, so the lock counts only while
// the file is still the one at the path.
int LockSlot(const QString& lock) {
  const QByteArray native = QFile::encodeName(lock);
  for (;;) {
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) ThrowSlotError(lock, "cannot be opened", errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) return -1;
      if (error == EINTR) continue;
      ThrowSlotError(lock, "cannot be locked", error);
    }
    struct stat held {};
    struct stat now {};
    if (::fstat(fd, &held) == 0 && ::lstat(native.constData(), &now) == 0 &&
        held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
      return fd;
    }
    ::close(fd);
  }
}

// Removes a folder and everything in it; links are removed, never followed.
void RemoveFolder(const QString& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(folder).toStdString()),
                              ignored);
}

// The slot numbers that have a folder or a lock file in base.
std::set<int> SlotsIn(const QString& base) {
  static const QRegularExpression kName(QStringLiteral("^run-([1-9][0-9]{0,8})(\\.lock)?$"));
  std::set<int> numbers;
  const QStringList names =
      QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    const QRegularExpressionMatch match = kName.match(name);
    if (match.hasMatch()) numbers.insert(match.captured(1).toInt());
  }
  return numbers;
}

}  // namespace

InstanceFolder::InstanceFolder(const QString& base) {
  const std::set<int> found = SlotsIn(base);
  const int highest = found.empty() ? 0 : *found.rbegin();
  // Every slot that was there is visited, so leftovers of programs that were killed go even
  // when a lower slot is free; the first free slot is ours.
  for (int slot = 1; lock_fd_ < 0 || slot <= highest; ++slot) {
    if (slot > kMostSlots) {
      throw std::runtime_error("The program's temp folder " + base.toStdString() + " has " +
                               std::to_string(kMostSlots) +
                               " programs running in it: none is free");
    }
    if (lock_fd_ >= 0 && found.count(slot) == 0) continue;
    const QString lock = SlotLock(base, slot);
    const int fd = LockSlot(lock);
    if (fd < 0) continue;  // a running program's
    // No running program holds this slot: what is in it was left by one that was killed.
    RemoveFolder(SlotFolder(base, slot));
    if (lock_fd_ >= 0) {
      ::unlink(QFile::encodeName(lock).constData());  // while still locked: see LockSlot
      ::close(fd);
      continue;
    }
    const QString folder = SlotFolder(base, slot);
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 || ::chmod(native.constData(), 0700) != 0) {
      const int error = errno;
      ::close(fd);
      ThrowSlotError(folder, "cannot be created", error);
    }
    lock_fd_ = fd;
    path_ = folder + QLatin1Char('/');
    lock_path_ = lock;
  }
}

bool InstanceFolder::LockStillHere() const {
  struct stat held {};
  struct stat now {};
  return ::fstat(lock_fd_, &held) == 0 &&
         ::lstat(QFile::encodeName(lock_path_).constData(), &now) == 0 &&
         held.st_dev == now.st_dev && held.st_ino == now.st_ino;
}

bool InstanceFolder::Intact() const {
  struct stat folder {};
  return LockStillHere() && ::lstat(QFile::encodeName(path_).constData(), &folder) == 0 &&
         S_ISDIR(folder.st_mode) && folder.st_uid == ::getuid() && (folder.st_mode & 07777) == 0700;
}

InstanceFolder::~InstanceFolder() {
  // A slot whose lock file went is no longer ours: whatever has its names now is another's.
  if (LockStillHere()) {
    RemoveFolder(path_);
    ::unlink(QFile::encodeName(lock_path_).constData());
  }
  ::close(lock_fd_);
}

}  // namespace gamebox
