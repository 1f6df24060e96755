// The collections the user opened last (their folders, newest first, at most ten), for all
// collections alike: $XDG_STATE_HOME/gamebox/recent-collections.json. Each change is made under
// the file's lock to the file as it is then, written whole and atomically; a damaged file is set
// aside (the user told) and counts as empty.
#pragma once

#include <QString>
#include <QStringList>

namespace gamebox {

class RecentCollections {
 public:
  static constexpr int kMost = 10;

  // Under the environment's XDG state folder, or state_home.
  RecentCollections();
  explicit RecentCollections(const QString& state_home);

  QStringList Folders() const;
  // folder first (once); false (the user told) when it could not be kept.
  bool Add(const QString& folder);
  bool Remove(const QString& folder);

  const QString& File() const { return file_; }

 private:
  bool Change(const QString& folder, bool add);

  QString file_;
};

}  // namespace gamebox
