// The player's own settings for a collection (the sound's volume, the list's order), kept in the
// user's XDG config folder beside its keys: $XDG_CONFIG_HOME/gamebox/collections/KEY/settings.json.
//
// Each change is made under the file's lock to the file as it is then, and written whole and
// atomically; a damaged file or another collection's is set aside (the user told) and counts as
// holding nothing.
#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

#include "userdata/user_file.h"

namespace gamebox {

class CollectionIdentity;

class CollectionSettings {
 public:
  // The collection's settings under the environment's XDG config folder, or config_home.
  explicit CollectionSettings(const CollectionIdentity& collection);
  CollectionSettings(const CollectionIdentity& collection, const QString& config_home);

  // The volume in percent (0 to 100); nothing when none is kept.
  std::optional<int> Volume() const;
  // False (the user told) when it could not be kept.
  bool SetVolume(int percent);
  // The name of the order the list shows the games in; empty when none is kept.
  QString Order() const;
  // False (the user told) when it could not be kept.
  bool SetOrder(const QString& order);

  const QString& File() const { return file_; }

 private:
  // kind: what the user is told was not kept.
  bool Change(const QString& name, const QJsonValue& value, UserData kind);

  QString key_;
  QString file_;
};

}  // namespace gamebox
