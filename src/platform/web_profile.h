// The web profile of the game player. Games keep their saved data (Flash shared objects, which
// the player keeps in its page's local storage) between runs, so the profile is named and lives
// on disk in the user's data folder, apart from the banner's throw-away profile.
#pragma once

#include <QString>
#include <memory>

class QWebEngineProfile;

namespace gamebox {

// The profile every player page uses, made at the first call and kept until the process ends.
// Each page's owner still holds a reference and deletes the page before letting go of it: the
// web engine aborts the program when a profile goes before its pages.
std::shared_ptr<QWebEngineProfile> PlayerProfile();

// Where the profile keeps its data: the user's data folder of the program plus "player", unless
// the program chose another place before the profile was made.
QString PlayerProfileFolder();
void SetPlayerProfileFolder(const QString& folder);

}  // namespace gamebox
