/*
 * Carries out the user-file rules of user_file.h on top of the files:: layer. ReadUserFile turns a
 * files::FileError's errno into a UserFile state, SetAsideUserFile renames what was refused, and
 * WriteWholeFile writes through a files::ReplacementFile and returns failures as errnos. Failures
 * reach the user through one process-wide Messages record guarded by its mutex. Messages queue in
 * waiting until SetUserDataMessages sets a receiver. not_kept holds each kind already reported, so
 * a failure is told once until ReportKept clears that kind.
 */
#include "userdata/user_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <span>
#include <system_error>

namespace gamebox {

namespace {

Q_LOGGING_CATEGORY(lcUserFile, "gamebox.state", QtInfoMsg)

std::filesystem::path PathOf(const QString& path) {
  // QFile::encodeName gives the path's bytes in the local 8-bit encoding, which std::filesystem
  // takes as they are.
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString What(UserData kind) {
  switch (kind) {
    case UserData::kCollection:
      return QStringLiteral("游戏合集的记录");
    case UserData::kFavourites:
      return QStringLiteral("收藏的游戏");
    case UserData::kRecent:
      return QStringLiteral("最近玩过的游戏");
    case UserData::kSaves:
      return QStringLiteral("存档");
    case UserData::kKeys:
      return QStringLiteral("按键设置");
    case UserData::kDataFolder:
      return QStringLiteral("收藏和存档");
    case UserData::kSettings:
      return QStringLiteral("音量设置");
    case UserData::kRecentCollections:
      return QStringLiteral("最近打开的游戏合集");
    case UserData::kPlayStatistics:
      return QStringLiteral("游戏次数和时间的记录");
    case UserData::kListOrder:
      return QStringLiteral("游戏列表的排序");
  }
  // Reached only when kind holds a value outside the enumerators; the message then names no data.
  return {};
}

// The messages' way to the window, and which kinds the user was told are not kept.
struct Messages {
  std::mutex mutex;
  std::function<void(const QString&)> receiver;
  QStringList waiting;
  QSet<int> not_kept;
};

Messages& TheMessages() {
  // A function-local static, built on first use and shared by every caller.
  static Messages messages;
  return messages;
}

void Tell(const QString& message) {
  Messages& messages = TheMessages();
  std::function<void(const QString&)> receiver;
  {
    const std::lock_guard lock(messages.mutex);
    if (!messages.receiver) {
      messages.waiting.append(message);
      return;
    }
    // The receiver is copied under the lock and called after the lock is released, so a receiver
    // that calls back into these functions does not block on the same non-recursive mutex.
    receiver = messages.receiver;
  }
  receiver(message);
}

// The folder of a failed write, for the message: the nearest one that exists.
QString FolderShown(const QString& path) {
  QString folder = QFileInfo(path).path();
  // Climbs to parents until one exists, stopping at "/": for /home/u/.local/state/gamebox/a.json
  // where only /home/u exists, the result is /home/u.
  while (!folder.isEmpty() && !QFileInfo(folder).exists() && folder != QLatin1String("/")) {
    folder = QFileInfo(folder).path();
  }
  return QDir::toNativeSeparators(folder);
}

}  // namespace

UserFile ReadUserFile(const QString& path, qint64 limit) {
  UserFile file;
  try {
    files::SmallFile read = files::ReadUserFile(PathOf(path), static_cast<uint64_t>(limit));
    file.state = UserFile::State::kRead;
    file.bytes = QByteArray(read.bytes.data(), static_cast<qsizetype>(read.bytes.size()));
    file.id = read.id;
  } catch (const files::FileError& error) {
    file.why = QString::fromUtf8(error.what());
    switch (error.error()) {
      case ENOENT:
      case ENOTDIR:  // a file where a folder should be: nothing of ours is there
        file.state = UserFile::State::kMissing;
        break;
      case ELOOP:
        file.state = UserFile::State::kRefused;
        file.reason = QStringLiteral("它是一个链接，不是文件");
        break;
      case EFBIG:
        file.state = UserFile::State::kRefused;
        file.reason = QStringLiteral("文件过大");
        break;
      // An error with no errno is taken as an entry that is not a regular file.
      case 0:
        file.state = UserFile::State::kRefused;
        file.reason = QStringLiteral("它不是普通文件");
        break;
      default:
        file.state = UserFile::State::kUnreadable;
        file.reason = QStringLiteral("无法读取：%1")
                          .arg(QString::fromLocal8Bit(std::strerror(error.error())));
        break;
    }
    // Only a refused entry gets an id here; kMissing and kUnreadable keep none.
    if (file.state == UserFile::State::kRefused) file.id = files::EntryId(PathOf(path));
  }
  return file;
}

bool SetAsideUserFile(const QString& path, const UserFile& file, UserData kind,
                      const QString& reason) {
  try {
    const std::filesystem::path kept = files::SetAside(PathOf(path), "damaged", file.id);
    const QString kept_name = QFileInfo(QFile::decodeName(kept.c_str())).fileName();
    qCWarning(lcUserFile, "%s: cannot be used (%s); set aside as %s", qUtf8Printable(path),
              qUtf8Printable(file.why.isEmpty() ? reason : file.why), qUtf8Printable(kept_name));
    Tell(QStringLiteral("%1的文件无法使用（%2），已改名为 %3 保留在原处：%4")
             .arg(What(kind), reason, kept_name, QDir::toNativeSeparators(QFileInfo(path).path())));
    return true;
  } catch (const files::FileError& error) {
    qCWarning(lcUserFile, "%s", error.what());
    return false;
  }
}

int WriteWholeFile(const QString& path, const QByteArray& bytes, QString* why) {
  try {
    std::error_code made;
    // This overload does not throw, so its error is turned into a FileError carrying the errno,
    // and one catch handles every failure.
    std::filesystem::create_directories(PathOf(QFileInfo(path).path()), made);
    if (made) {
      throw files::FileError(
          "cannot make the folder of " + path.toStdString() + ": " + made.message(), made.value());
    }
    files::ReplacementFile file(PathOf(path));
    files::WriteAllOrThrow(file.fd(),
                           std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                     static_cast<std::size_t>(bytes.size())),
                           file.destination());
    file.Commit(files::ModeForNew(0666));
    return 0;
  } catch (const files::FileError& failure) {
    if (why != nullptr) *why = QString::fromUtf8(failure.what());
    // A failure that carries no errno becomes EIO, so a failed write never returns 0, which
    // callers read as success.
    return failure.error() != 0 ? failure.error() : EIO;
  }
}

bool WriteUserFile(const QString& path, const QByteArray& bytes, UserData kind, QString* why) {
  if (const int error = WriteWholeFile(path, bytes, why); error != 0) {
    // Told at most once per kind until a later successful write of that kind calls ReportKept
    // below.
    ReportNotKept(kind, path, error);
    return false;
  }
  ReportKept(kind);
  return true;
}

QString NotKeptMessage(const QString& what, const QString& path, int error) {
  switch (error) {
    // A full disk and a used-up quota get the same message.
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("磁盘已满，%1没有保存。").arg(what);
    case EROFS:
      // Folder-level failures name the nearest existing folder; the default case names the file
      // itself and adds the system's error text.
      return QStringLiteral("%1 所在的磁盘只能读取，%2没有保存。").arg(FolderShown(path), what);
    case EACCES:
    case EPERM:
      return QStringLiteral("没有写入 %1 的权限，%2没有保存。").arg(FolderShown(path), what);
    default:
      return QStringLiteral("无法写入 %1（%2），%3没有保存。")
          .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error)), what);
  }
}

void ReportNotKept(UserData kind, const QString& path, int error) {
  {
    Messages& messages = TheMessages();
    const std::lock_guard lock(messages.mutex);
    // The check and the insert happen under one lock, so of two threads failing on the same kind
    // only one logs and tells. A second save failure stays silent until ReportKept(kSaves) runs.
    if (messages.not_kept.contains(static_cast<int>(kind))) return;
    messages.not_kept.insert(static_cast<int>(kind));
  }
  qCWarning(lcUserFile, "%s: %s; not kept", qUtf8Printable(path), std::strerror(error));
  Tell(NotKeptMessage(What(kind), path, error));
}

void ReportKept(UserData kind) {
  Messages& messages = TheMessages();
  const std::lock_guard lock(messages.mutex);
  messages.not_kept.remove(static_cast<int>(kind));
}

void SetUserDataMessages(std::function<void(const QString& message)> receiver) {
  QStringList waiting;
  {
    Messages& messages = TheMessages();
    const std::lock_guard lock(messages.mutex);
    messages.receiver = std::move(receiver);
    // A null receiver leaves the queued messages in place, and later ones queue behind them.
    if (!messages.receiver) return;
    waiting.swap(messages.waiting);
  }
  // Sent in their original order through Tell, which checks the receiver again, so if it was
  // cleared in between, the messages queue once more.
  for (const QString& message : waiting) Tell(message);
}

}  // namespace gamebox
