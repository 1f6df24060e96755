// Which collection this is, wherever its folder is. What the user keeps of a collection (the
// games' saves, favourites, recently played) belongs to the collection, not to the folder it was
// unpacked to: a collection moved, renamed, mounted elsewhere or copied to another disk is the
// same collection, and so is one whose catalogue gained or changed a game.
//
// A collection is known by its title (config.dat) and the file names of its games' movies. Each
// collection the user ever played has a folder of its own under
// $XDG_DATA_HOME/gamebox/collections/KEY/ with collection.json naming what it was last seen as
// (title, movies, folders). A collection is the one recorded there when the titles are equal and
// at least half of the larger of the two movie lists is in both; among several, the one seen in
// this folder before, then the one sharing most movies. Two collections that only share a title,
// or a few movie names, stay apart.
//
// Folders keyed by the old rule (a hash of the collection's path, with no collection.json) are
// taken over by the first start that finds none of the new kind, so favourites and recents kept
// before carry over. A record that cannot be read or written never makes a collection another:
// a new collection's key is made from its facts, so a record that could not be written is not
// needed to find it again, and a folder whose record is lost or damaged (set aside) is still
// found by its key, or by the saves it holds of the collection's movies.
#pragma once

#include <QString>
#include <QStringList>

namespace gamebox {

// The user's XDG base folders: the variable when it holds an absolute path (the XDG rules ignore
// a relative one), else the default under the home folder.
QString XdgDataHome();
QString XdgStateHome();
QString XdgConfigHome();

// What tells one collection from another.
struct CollectionFacts {
  QString title;       // config.dat's title, trimmed
  QStringList movies;  // the file names of the games' movies
};

// Whether a and b are the same collection by the rule above.
bool SameCollection(const CollectionFacts& a, const CollectionFacts& b);

class CollectionIdentity {
 public:
  // Finds (or records) the collection seen in folder under data_home (the user's XDG data
  // folder; the other constructor takes the environment's). Records it as now seen: title,
  // movies, folder, when that changed. Never fails: when nothing can be written, the key is
  // still found or made, and the user is told (user_file.h).
  CollectionIdentity(const QString& folder, const CollectionFacts& facts);
  CollectionIdentity(const QString& folder, const CollectionFacts& facts, const QString& data_home);

  // 32 lower-case hexadecimal digits; names the collection's folders.
  const QString& Key() const { return key_; }
  // data_home/gamebox/collections/KEY/: favourites, saves.
  QString DataFolder() const { return data_root_ + key_ + QLatin1Char('/'); }
  // The same under another base folder (recents live with the user's state).
  QString FolderUnder(const QString& home) const;
  const CollectionFacts& Facts() const { return facts_; }

  // The key the old rule gave folder: a hash of its canonical path.
  static QString PathKey(const QString& folder);

 private:
  QString data_root_;  // data_home/gamebox/collections/
  QString key_;
  CollectionFacts facts_;
};

}  // namespace gamebox
