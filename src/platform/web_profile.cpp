#include "platform/web_profile.h"

#include <QWebEngineProfile>

#include "platform/movie_scheme.h"

namespace gamebox {

std::shared_ptr<QWebEngineProfile> PlayerProfile() {
  // Made once and never destroyed: the web engine may still use a profile while the process
  // ends, and the process's end frees it anyway.
  static const auto* const profile = new std::shared_ptr<QWebEngineProfile>([] {
    auto made = std::make_shared<QWebEngineProfile>();  // off the record
    made->setHttpCacheType(QWebEngineProfile::NoCache);
    made->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    made->installUrlSchemeHandler(kMovieScheme, &PlayerMovies());
    return made;
  }());
  return *profile;
}

}  // namespace gamebox
