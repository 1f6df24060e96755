/*
 * Reads settings through ReadProfileString. config.dat is looked for in GetAppDir, so
 * OverrideAppDir also moves which config file is read.
 */
#include "common/settings.h"

#include "common/catalog_password.h"
#include "common/folders.h"
#include "common/profile_reader.h"

namespace gamebox {

QString ReadConfig(const QString& section, const QString& key) {
  return ReadProfileString(GetAppDir() + QStringLiteral("config.dat"), section, key);
}

QString ReadIniString(const QString& section, const QString& key, const QString& file) {
  return ReadProfileString(file, section, key);
}

QString CatalogPassword() { return QString::fromStdString(CatalogPasswordSetting()); }

}  // namespace gamebox
