// The program's folders: where its collection is and where it keeps its temporary files. Both end
// in the folder separator, so names are appended directly.
#pragma once

#include <QString>

namespace gamebox {

// The folder of the running program, where data.xyx, config.dat, skin.skn and blk.bmp live.
QString GetAppDir();
// Tests and tools that host the windows outside the program folder point GetAppDir elsewhere.
void OverrideAppDir(const QString& folder);
// The program's private temp folder: a folder of this process's own (InstanceFolder) inside the
// user's folder under the system temp folder, mode 0700, checked to belong to this user and not
// to be a link. Made at the first call; stays the same until the process ends, unless it was
// removed meanwhile: then it is made again (in the lowest free slot). Throws
// std::runtime_error when no such folder can be had (another user's folder in the way, a link
// planted there).
QString GetTempDir();
// s followed by the folder separator, unless it already ends in one.
QString IncludeBackslash(const QString& s);

}  // namespace gamebox
