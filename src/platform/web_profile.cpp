#include "platform/web_profile.h"

#include <QStandardPaths>
#include <QWebEngineProfile>

namespace gamebox {

namespace {

QString& ChosenProfileFolder() {
  static QString folder;
  return folder;
}

std::shared_ptr<QWebEngineProfile> MakePlayerProfile() {
  auto profile = std::make_shared<QWebEngineProfile>(QStringLiteral("player"));
  const QString folder = PlayerProfileFolder();
  profile->setPersistentStoragePath(folder + QStringLiteral("/storage"));
  profile->setCachePath(folder + QStringLiteral("/cache"));
  // The player loads local files only: nothing worth caching, and no cookies to keep.
  profile->setHttpCacheType(QWebEngineProfile::NoCache);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  return profile;
}

}  // namespace

void SetPlayerProfileFolder(const QString& folder) { ChosenProfileFolder() = folder; }

QString PlayerProfileFolder() {
  if (!ChosenProfileFolder().isEmpty()) return ChosenProfileFolder();
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/player");
}

std::shared_ptr<QWebEngineProfile> PlayerProfile() {
  // Made once and never destroyed: Qt WebEngine 6.4 reads freed memory while it destroys a
  // profile kept on disk (seen under AddressSanitizer), and the process's end frees it anyway.
  static const auto* const profile = new std::shared_ptr<QWebEngineProfile>(MakePlayerProfile());
  return *profile;
}

}  // namespace gamebox
