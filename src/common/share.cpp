#include "common/share.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/catalog_password.h"
#include "common/catalog_rules.h"
#include "common/collection.h"
#include "data/unit_dm.h"
#include "files/file_services.h"
#include "platform/audio_volume.h"
#include "common/instance_folder.h"
#include "common/profile_reader.h"

namespace gamebox {

QString ConnectionText;

namespace {

QString& AppDirOverride() {
  static QString folder;
  return folder;
}

// The window that owns notices: the active one (the main window, or the splash while it is up),
// else the main window even while it is hidden, so the box still centres on the program.
QWidget* NoticeOwner() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(window) != nullptr) return window;
  }
  return nullptr;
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

namespace {

// The user's own folder under the system temp folder; each running program has a folder of its
// own inside it (InstanceFolder).
QString PrivateUserTempDir() {
  const std::filesystem::path folder =
      files::PrivateTempFolder(QFile::encodeName(QDir::tempPath()).toStdString());
  return IncludeBackslash(QFile::decodeName(folder.c_str()));
}

}  // namespace

QString GetTempDir() {
  // Claimed at the first call and kept until the process ends; a test that moves TMPDIR gets a
  // folder in the new place.
  static std::unique_ptr<InstanceFolder> instance;
  const QString base = PrivateUserTempDir();
  if (!instance || !instance->Path().startsWith(base)) {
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

QString ReadConfig(const QString& section, const QString& key) {
  return ReadProfileString(GetAppDir() + QStringLiteral("config.dat"), section, key);
}

QString ReadIniString(const QString& section, const QString& key, const QString& file) {
  return ReadProfileString(file, section, key);
}

QString CatalogPassword() { return QString::fromStdString(CatalogPasswordSetting()); }

void ShowNotice(int kind, const QString& text) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString caption;
  switch (kind) {
    case 1:
      icon = QMessageBox::Warning;
      caption = QStringLiteral("提示");
      break;
    case 2:
      icon = QMessageBox::Information;
      caption = QStringLiteral("友好提示");
      break;
    case 3:
      icon = QMessageBox::Critical;
      caption = QStringLiteral("错误");
      break;
    default:
      return;
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    // No windows to show it in (a tool run without a display): the text still reaches the user.
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
    return;
  }
  QMessageBox box(icon, caption, text, QMessageBox::Ok, NoticeOwner());
  box.setTextFormat(Qt::PlainText);  // notices name games, whose titles are never markup
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

bool ShellOpen(const QString& target) {
  if (target.isEmpty()) return false;
  QUrl url(target, QUrl::TolerantMode);
  if (url.isRelative()) url = QUrl::fromLocalFile(target);
  return QDesktopServices::openUrl(url);  // a target nothing can open stays silent
}

void GetWaveVolume(uint32_t& volume) { volume = AudioVolume::Instance().Value(); }

void SetWaveVolume(uint32_t volume) { AudioVolume::Instance().SetValue(volume); }

bool ConnectCatalog(const QString& path, const QString& password) {
  if (DM == nullptr) throw std::logic_error("ConnectCatalog: the data module does not exist yet");
  try {
    DM->ADOConnection1.Close();
    // Quoted where needed, so a ";" or a quote in the folder or the password cannot end a value
    // early or smuggle in another key.
    ConnectionText = QString::fromStdString(
        jet::BuildConnectionText(QFile::encodeName(path).toStdString(), password.toStdString()));
    DM->ADOConnection1.SetConnectionText(ConnectionText.toStdString());
    DM->ADOConnection1.Open();  // the engine never prompts for a login
    return true;
  } catch (const std::exception&) {
    // The engine's message is not for the user here, and it may concern the password.
  }
  ShowNotice(3, QStringLiteral("数据库连接出错，请检查配置！"));
  return false;
}

bool RunSql(jet::Query& query, const QString& sql, const QString& mode,
            const std::vector<jet::Param>& parameters) {
  bool result = false;
  query.Close();
  query.SetSql(sql.toStdString());
  query.SetParameters(parameters);
  if (mode == QLatin1String("Open")) {
    query.Open();  // errors reach the caller
    if (query.RecordCount() != 0) {
      query.First();
      result = true;
    }
  } else if (mode == QLatin1String("Exec")) {
    try {
      query.Execute();
      result = true;
    } catch (const std::exception&) {
      result = false;  // a failed statement only makes the result false
    }
    query.Close();
  }
  return result;
}

QString TrimCatalogText(const QString& text) {
  return QString::fromStdString(TrimCatalogText(text.toStdString()));
}

}  // namespace gamebox
