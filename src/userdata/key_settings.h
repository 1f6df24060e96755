// Which key each gamepad control and each keyboard key gives a game, by name, kept per
// collection and game in the user's XDG config folder:
// $XDG_CONFIG_HOME/gamebox/collections/KEY/keys.json (KEY as CollectionIdentity finds it).
//
// Controls are named "dpad-up", "left-up", "south", "back", ... (the gamepad reader's names);
// keys by Qt's portable names ("Up", "Space", "Return", "W"); an empty key presses nothing. A
// game plays with its own mapping, else the collection's default, else the built-in one (d-pad
// and left stick to the arrows, south Space, east Return, west Z, north X, Back Esc). A control
// a stored mapping does not name keeps its built-in key.
//
// Like the favourites, each change is made under the file's lock to the file as it is then, and
// written whole and atomically; a damaged file is set aside (the user told) and counts as empty.
#pragma once

#include <QMap>
#include <QString>
#include <optional>

namespace gamebox {

class CollectionIdentity;

struct KeyMapping {
  QMap<QString, QString> pad;       // control -> key
  QMap<QString, QString> keyboard;  // key the user presses -> key the game gets

  // The built-in mapping.
  static KeyMapping BuiltIn();
  bool operator==(const KeyMapping& other) const = default;
};

class KeySettings {
 public:
  // The collection's settings under the environment's XDG config folder, or config_home.
  explicit KeySettings(const CollectionIdentity& collection);
  KeySettings(const CollectionIdentity& collection, const QString& config_home);

  // The mapping game plays with.
  KeyMapping ForGame(const QString& game) const;
  // The collection's default: what games without their own play with.
  KeyMapping Default() const;
  bool HasOwn(const QString& game) const;

  // Stores game's own mapping; nothing puts the game back on the default. False (the user told)
  // when the file could not be written.
  bool SetForGame(const QString& game, const std::optional<KeyMapping>& mapping);
  // Stores the collection's default; nothing puts it back to the built-in one.
  bool SetDefault(const std::optional<KeyMapping>& mapping);

  const QString& File() const { return file_; }

 private:
  bool Change(const QString& game, const std::optional<KeyMapping>& mapping);

  QString key_;
  QString file_;
};

}  // namespace gamebox
