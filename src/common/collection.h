// Which collection the program plays and where the program's own files are: run from a program
// folder (the build's, or a portable copy with its collection beside it) or installed, with the
// player's page under PREFIX/share/gamebox and the sample collection beside it.
#pragma once

#include <QString>
#include <stdexcept>

namespace gamebox {

// The four files of a collection, all read at start.
inline constexpr const char* kCollectionFiles[] = {"data.xyx", "config.dat", "skin.skn", "blk.bmp"};

// A folder that cannot be played, with a message for the user that names what is wrong.
class CollectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a file that is not a regular file is, in the user's words: "文件夹", "命名管道", "设备",
// "套接字", "特殊文件".
QString KindOfFileInWords(unsigned mode);

// The folder of the running executable, ending in "/". Works before the application object
// exists.
QString GetProgramDir();
// The installed program's shared files, PREFIX/share/gamebox/, found from the executable's own
// place (PREFIX/bin), so that an install under any prefix works.
QString GetInstalledDataDir();
// The player's page and Ruffle: "player/" beside the program when it is there (the build's
// program folder, a portable copy), else the installed one.
QString GetPlayerAssetsDir();

// The collection played without an argument: the program's own folder when it holds data.xyx,
// else the installed sample collection.
QString DefaultCollectionDir();

// The collection that argument names: a folder, or a folder's data.xyx; empty for the default.
// Returns its absolute path ending in "/" once the folder and each of its four files are there,
// regular files and readable. Opens nothing that could block (a named pipe, a device). Throws
// CollectionError naming every problem found.
QString ResolveCollection(const QString& argument);

// Where the player's web engine kept the games' saved data for the collection in folder, before
// the program kept them itself (GameSaves): the collection of the program's own folder in one
// place, every other one in a place named after its path. Read once, to carry the saves over.
QString WebEngineSavesFolder(const QString& folder);

}  // namespace gamebox
