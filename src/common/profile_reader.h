// Reading a private-profile (INI) file the way the Windows profile reader does: section and key
// names match without regard to letter case, the value is trimmed of blanks and one pair of
// quotes around it is removed, and at most 2047 characters are returned. A missing file, section
// or key gives empty text. UTF-8 files are read as they are, anything else as GB18030 (the
// code page of the original collections, a superset of GB2312).
#pragma once

#include <QString>

namespace gamebox {

QString ReadProfileString(const QString& file, const QString& section, const QString& key);

}  // namespace gamebox
