// Who makes the program and which version it is: the windows show them, and every web address
// derives from them.
#pragma once

#include <QString>

namespace gamebox {

// The maker's site (no trailing slash) and contact address.
inline const QString SiteUrl = QStringLiteral("http://www.gamebox.example");
inline const QString ContactMail = QStringLiteral("service@gamebox.example");
inline const QString VersionText = QStringLiteral("V1.0");

}  // namespace gamebox
