#include "common/instance_folder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "files/file_services.h"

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

std::filesystem::path Native(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The slot's lock file, opened and locked; empty when a running program holds it. A lock taken
// on a file that its last owner removed in the meantime guards nothing, so the lock counts only
// while the file is still the one at the path.
files::UniqueFd LockSlot(const QString& lock) {
  const std::filesystem::path native = Native(lock);
  for (;;) {
    files::UniqueFd fd;
    try {
      fd = files::OpenLockFile(native);
    } catch (const files::FileError& error) {
      ThrowSlotError(lock, "cannot be opened", error.error());
    }
    try {
      if (!files::TryLock(fd.get(), native)) return {};
    } catch (const files::FileError& error) {
      ThrowSlotError(lock, "cannot be locked", error.error());
    }
    if (files::StillAtPath(fd.get(), native)) return fd;
  }
}

// Removes a folder and everything in it; links are removed, never followed.
void RemoveFolder(const QString& folder) { files::RemoveTree(Native(folder)); }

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
  for (int slot = 1; !lock_ || slot <= highest; ++slot) {
    if (slot > kMostSlots) {
      throw std::runtime_error("The program's temp folder " + base.toStdString() + " has " +
                               std::to_string(kMostSlots) +
                               " programs running in it: none is free");
    }
    if (lock_ && found.count(slot) == 0) continue;
    const QString lock = SlotLock(base, slot);
    files::UniqueFd fd = LockSlot(lock);
    if (!fd) continue;  // a running program's
    // No running program holds this slot: what is in it was left by one that was killed.
    RemoveFolder(SlotFolder(base, slot));
    if (lock_) {
      files::RemoveFile(Native(lock));  // while still locked: see LockSlot
      continue;
    }
    const QString folder = SlotFolder(base, slot);
    try {
      files::MakePrivateFolder(Native(folder));
    } catch (const files::FileError& error) {
      ThrowSlotError(folder, "cannot be created", error.error());
    }
    lock_ = std::move(fd);
    path_ = folder + QLatin1Char('/');
    lock_path_ = lock;
  }
}

bool InstanceFolder::LockStillHere() const {
  return lock_ && files::StillAtPath(lock_.get(), Native(lock_path_));
}

bool InstanceFolder::Intact() const {
  return LockStillHere() && files::IsPrivateFolder(Native(path_));
}

InstanceFolder::~InstanceFolder() {
  // A slot whose lock file went is no longer ours: whatever has its names now is another's.
  if (LockStillHere()) {
    RemoveFolder(path_);
    files::RemoveFile(Native(lock_path_));
  }
}

}  // namespace gamebox
