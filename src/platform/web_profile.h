// The web profile of the game player. It keeps nothing on disk: games' saves are the program's
// to keep (see TShockwaveFlash's saves), and the player loads its own local files and the movie
// the program hands it (MovieSchemeHandler) only, with nothing to cache and no cookies. Profiles
// of players before kept the saves in their local storage; see WebStorageReader.
#pragma once

#include <memory>

class QWebEngineProfile;

namespace gamebox {

// The profile every player page uses, made at the first call and kept until the process ends.
// Each page's owner still holds a reference and deletes the page before letting go of it: the
// web engine aborts the program when a profile goes before its pages.
std::shared_ptr<QWebEngineProfile> PlayerProfile();

}  // namespace gamebox
