/*
 * Finds and checks the collection folder before the program starts, and derives folders from the
 * executable's location. ResolveCollection makes the argument, or the default folder, absolute. It
 * lets a data.xyx path stand for its folder, and requires a readable directory. It then checks
 * every name in kCollectionFiles with CheckFile and gathers all their problems into one
 * CollectionError through Fail. The folder paths it returns end in a separator.
 * WebEngineSavesFolder maps a collection to its own storage folder.
 */
#include "common/collection.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <cerrno>
#include <cstring>

#include "common/folders.h"
#include "files/file_services.h"

namespace gamebox {

namespace {

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

std::filesystem::path Native(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The problem with one of the collection's files, or empty text. Opening it to see whether it
// can be read never waits: it is a regular file by then.
QString CheckFile(const QString& folder, const char* name) {
  const QString path = folder + QString::fromLatin1(name);
  const files::PathStatus info = files::StatusOf(Native(path));
  int error = info.error;
  // Any other status error skips to the final "cannot be read" text, carrying that errno.
  if (error == ENOENT) return QStringLiteral("缺少 %1").arg(QString::fromLatin1(name));
  if (error == 0 && !S_ISREG(info.mode)) {
    return QStringLiteral("%1 不是普通文件，而是%2")
        .arg(QString::fromLatin1(name), KindOfFileInWords(info.mode));
  }
  // Only a regular file gets this far, because the kind is judged from the status alone.
  if (error == 0) error = files::OpenForReadingError(Native(path), false);
  if (error == 0) return {};
  return QStringLiteral("%1 无法读取（%2）").arg(QString::fromLatin1(name), SystemError(error));
}

// The message goes out as UTF-8 through toStdString, matching main's QString::fromUtf8 on what().
[[noreturn]] void Fail(const QString& folder, const QString& problem) {
  throw CollectionError(QStringLiteral("无法打开游戏合集“%1”：%2。")
                            .arg(QDir::toNativeSeparators(folder), problem)
                            .toStdString());
}

}  // namespace

QString KindOfFileInWords(unsigned mode) {
  if (S_ISDIR(mode)) return QStringLiteral("文件夹");
  if (S_ISFIFO(mode)) return QStringLiteral("命名管道");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("设备");
  if (S_ISSOCK(mode)) return QStringLiteral("套接字");
  return QStringLiteral("特殊文件");
}

QString GetProgramDir() {
  if (QCoreApplication::instance() != nullptr) {
    return IncludeBackslash(QCoreApplication::applicationDirPath());
  }
  // Before the application exists: where the kernel says the executable is, as Qt does.
  return IncludeBackslash(QFileInfo(QStringLiteral("/proc/self/exe"))
                              .canonicalFilePath()
                              .section(QLatin1Char('/'), 0, -2));
}

QString GetInstalledDataDir() {
  // For example, "/usr/bin/" plus "../share/gamebox" is cleaned to "/usr/share/gamebox/".
  return IncludeBackslash(QDir::cleanPath(GetProgramDir() + QStringLiteral("../share/gamebox")));
}

QString GetPlayerAssetsDir() {
  const QString beside = GetProgramDir() + QStringLiteral("player/");
  // A player folder beside the executable wins only when it holds player.html; otherwise the
  // installed one is used.
  if (QFileInfo::exists(beside + QStringLiteral("player.html"))) return beside;
  return GetInstalledDataDir() + QStringLiteral("player/");
}

QString DefaultCollectionDir() {
  const QString own = GetProgramDir();
  if (QFileInfo::exists(own + QStringLiteral("data.xyx"))) return own;
  return GetInstalledDataDir() + QStringLiteral("sample/");
}

QString ResolveCollection(const QString& argument) {
  QString folder =
      QFileInfo(argument.isEmpty() ? DefaultCollectionDir() : argument).absoluteFilePath();
  files::PathStatus info = files::StatusOf(Native(folder));
  // The data.xyx step happens only when the path is not a directory, so a folder that happens to
  // be named data.xyx is used as the folder itself.
  if (!(info.error == 0 && S_ISDIR(info.mode)) &&
      QFileInfo(folder).fileName() == QLatin1String("data.xyx")) {
    // The catalogue stands for its collection, as a file manager hands it over.
    folder = QFileInfo(folder).absolutePath();
    info = files::StatusOf(Native(folder));
  }
  int error = info.error;
  if (error != 0) {
    // ENOTDIR covers a path where some part before the last is not a folder. Without an argument,
    // a missing default folder points to an incomplete install.
    if (error == ENOENT || error == ENOTDIR) {
      Fail(folder, argument.isEmpty() ? QStringLiteral("文件夹不存在，程序的安装不完整")
                                      : QStringLiteral("文件夹不存在"));
    }
    Fail(folder, QStringLiteral("无法读取（%1）").arg(SystemError(error)));
  }
  if (!S_ISDIR(info.mode)) {
    Fail(folder,
         QStringLiteral("这不是文件夹，也不是游戏合集的 data.xyx 或 Flash 动画（SWF 文件）"));
  }
  folder = IncludeBackslash(QDir::cleanPath(folder));
  if ((error = files::OpenForReadingError(Native(folder), true)) != 0) {
    Fail(folder, QStringLiteral("文件夹无法读取（%1）").arg(SystemError(error)));
  }
  // Every file is checked before failing, so one message, joined by "；", names all that is wrong
  // at once.
  QStringList problems;
  for (const char* name : kCollectionFiles) {
    const QString problem = CheckFile(folder, name);
    if (!problem.isEmpty()) problems << problem;
  }
  if (!problems.isEmpty()) Fail(folder, problems.join(QStringLiteral("；")));
  return folder;
}

QString WebEngineSavesFolder(const QString& folder) {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // Comparing canonical paths means links or relative routes to the same folder share the same
  // saves.
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  if (canonical == QFileInfo(GetProgramDir()).canonicalFilePath()) {
    return data + QStringLiteral("/player");
  }
  // The folder's path names it; a hash of it makes a name that is safe for any path.
  const QByteArray key =
      QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256).toHex();
  // Only the first 16 hex digits of the SHA-256 are kept, which is 64 bits of the hash.
  return data + QStringLiteral("/collections/") + QString::fromLatin1(key.left(16)) +
         QStringLiteral("/player");
}

}  // namespace gamebox
