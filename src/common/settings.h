// The program's settings: config.dat, read by the profile rules (case-insensitive names, trimmed
// values, one pair of quotes removed, at most 2047 characters; UTF-8 files as they are, others as
// GB18030), and the catalogue's password.
#pragma once

#include <QString>

namespace gamebox {

// Value of key in section of config.dat in the program folder; empty when missing.
QString ReadConfig(const QString& section, const QString& key);
// The same for the given file.
QString ReadIniString(const QString& section, const QString& key, const QString& file);
// The setting CatalogPassword (environment, per-user settings file, default). Never shown.
QString CatalogPassword();

}  // namespace gamebox
