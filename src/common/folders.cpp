#include "common/folders.h"

#include <QDir>
#include <QFile>
#include <filesystem>
#include <memory>

#include "common/collection.h"
#include "common/instance_folder.h"
#include "files/file_services.h"

namespace gamebox {

namespace {

QString& AppDirOverride() {
  static QString folder;
  return folder;
}

// The user's own folder under the system temp folder; each running program has a folder of its
// own inside it (InstanceFolder).
QString PrivateUserTempDir() {
  const std::filesystem::path folder =
      files::PrivateTempFolder(QFile::encodeName(QDir::tempPath()).toStdString());
  return IncludeBackslash(QFile::decodeName(folder.c_str()));
}

}  // namespace

QString GetAppDir() {
  const QString& folder = AppDirOverride();
  if (!folder.isEmpty()) return folder;
  return GetProgramDir();
}

// An empty folder puts GetAppDir back to the program's own folder.
void OverrideAppDir(const QString& folder) {
  AppDirOverride() = folder.isEmpty() ? QString() : IncludeBackslash(folder);
}

QString GetTempDir() {
  // Claimed at the first call and kept until the process ends; a test that moves TMPDIR gets a
  // folder in the new place. Asked before every file written there: a folder that was removed
  // meanwhile (a cleaner, a reboot's emptying of /tmp) is made again, as private as before.
  static std::unique_ptr<InstanceFolder> instance;
  const QString base = PrivateUserTempDir();
  if (!instance || !instance->Path().startsWith(base) || !instance->Intact()) {
    instance.reset();
    instance = std::make_unique<InstanceFolder>(base);
  }
  return instance->Path();
}

// Empty text stays empty: a bare "/" would turn a missing folder into the root folder.
QString IncludeBackslash(const QString& s) {
  if (s.isEmpty() || s.endsWith(QLatin1Char('/'))) return s;
  return s + QLatin1Char('/');
}

}  // namespace gamebox
