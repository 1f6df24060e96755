// A folder of this process's own inside the user's private temp folder, so that programs running
// side by side never write or delete each other's movie files.
//
// The folders are numbered slots, "run-1", "run-2", ..., each with a lock file beside it
// ("run-1.lock") that its owner holds locked (flock) for as long as it runs. The kernel lets go
// of the lock when the owner ends however it ends, so a slot whose lock can be taken belongs to
// no running program: what is left in it is removed. The lowest free slot is taken, so a program
// started alone always gets the same folder, and a movie keeps the same path from run to run
// (the player keys a game's saved data by it).
#pragma once

#include <QString>

#include "files/file_services.h"

namespace gamebox {

class InstanceFolder {
 public:
  // Takes the lowest free slot inside base (a folder that is ours alone; ends in "/"), after
  // clearing out every slot no running program holds. Throws std::runtime_error when no slot can
  // be had.
  explicit InstanceFolder(const QString& base);
  // Removes the folder with what is left in it, then gives the slot back.
  ~InstanceFolder();
  InstanceFolder(const InstanceFolder&) = delete;
  InstanceFolder& operator=(const InstanceFolder&) = delete;

  // The folder, ending in "/".
  const QString& Path() const { return path_; }
  // Whether the folder and its lock are still there as they were made: a cleaner or a reboot
  // that empties the system temp folder takes both away while the program runs, and another
  // program may then take the slot. Such a folder is given up and a slot taken anew.
  bool Intact() const;

 private:
  // Whether the lock file at its path is still the one this object holds locked.
  bool LockStillHere() const;

  QString path_;
  QString lock_path_;
  files::UniqueFd lock_;  // the slot's lock file, held locked
};

}  // namespace gamebox
