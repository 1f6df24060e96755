/*
 * Keeps key mappings in one JSON file per collection: {"collection", "default": mapping, "games":
 * {game: mapping}}, each mapping {"pad": {...}, "keyboard": {...}}. Every query reads the file
 * again, so nothing cached goes stale while another program changes it. ReadMapping lays stored
 * pad names over the built-in pad and takes the stored keyboard map as it is. Change does one
 * locked read-modify-write for both the default (empty game) and a game's own entry.
 */
#include "userdata/key_settings.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <cerrno>

#include "userdata/collection_identity.h"
#include "userdata/json_file.h"

namespace gamebox {

namespace {

Q_LOGGING_CATEGORY(lcState, "gamebox.state", QtInfoMsg)

// A name longer than this is no key or control of ours.
constexpr qsizetype kLongestName = 40;

// {"pad": {control: key}, "keyboard": {key: key}}; entries that are not short strings are
// dropped.
QMap<QString, QString> ReadNames(const QJsonObject& object) {
  QMap<QString, QString> names;
  for (auto entry = object.begin(); entry != object.end(); ++entry) {
    // An empty key name is dropped, but an empty value is kept, since an empty key is a valid
    // mapping to nothing; non-string values such as numbers are skipped silently.
    if (!entry.value().isString() || entry.key().isEmpty() || entry.key().size() > kLongestName ||
        entry.value().toString().size() > kLongestName) {
      continue;
    }
    names.insert(entry.key(), entry.value().toString());
  }
  return names;
}

QJsonObject WriteNames(const QMap<QString, QString>& names) {
  QJsonObject object;
  for (auto entry = names.begin(); entry != names.end(); ++entry) {
    object.insert(entry.key(), entry.value());
  }
  return object;
}

std::optional<KeyMapping> ReadMapping(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  // Starting from BuiltIn means a stored {"pad": {"south": "A"}} gives south A while dpad-up stays
  // Up; a missing or non-object "pad" reads as an empty object and leaves the built-in pad whole.
  KeyMapping mapping = KeyMapping::BuiltIn();
  const QMap<QString, QString> pad = ReadNames(value[QStringLiteral("pad")].toObject());
  for (auto entry = pad.begin(); entry != pad.end(); ++entry) {
    mapping.pad.insert(entry.key(), entry.value());
  }
  // The keyboard map replaces rather than merges, since the built-in mapping has no keyboard
  // entries.
  mapping.keyboard = ReadNames(value[QStringLiteral("keyboard")].toObject());
  return mapping;
}

QJsonObject WriteMapping(const KeyMapping& mapping) {
  return {{QStringLiteral("pad"), WriteNames(mapping.pad)},
          {QStringLiteral("keyboard"), WriteNames(mapping.keyboard)}};
}

// The file's object; empty when there is none or it was set aside as damaged or another
// collection's. Nothing (a warning in the log) when it is there but cannot be read.
std::optional<QJsonObject> ReadSettings(const QString& file, const QString& key) {
  QString why;
  std::optional<QJsonObject> root = ReadJsonObject(file, UserData::kKeys, &why, OfCollection(key));
  // Only the unreadable case is logged here; a damaged or foreign file is reported by the
  // set-aside path and comes back as an empty object.
  if (!root) {
    qCWarning(lcState, "%s: %s; the built-in keys are used", qUtf8Printable(file),
              qUtf8Printable(why));
  }
  return root;
}

}  // namespace

KeyMapping KeyMapping::BuiltIn() {
  KeyMapping mapping;
  for (const char* stick : {"dpad", "left"}) {
    const QString name = QString::fromLatin1(stick);
    mapping.pad.insert(name + QStringLiteral("-up"), QStringLiteral("Up"));
    mapping.pad.insert(name + QStringLiteral("-down"), QStringLiteral("Down"));
    mapping.pad.insert(name + QStringLiteral("-left"), QStringLiteral("Left"));
    mapping.pad.insert(name + QStringLiteral("-right"), QStringLiteral("Right"));
  }
  mapping.pad.insert(QStringLiteral("south"), QStringLiteral("Space"));
  mapping.pad.insert(QStringLiteral("east"), QStringLiteral("Return"));
  mapping.pad.insert(QStringLiteral("west"), QStringLiteral("Z"));
  mapping.pad.insert(QStringLiteral("north"), QStringLiteral("X"));
  mapping.pad.insert(QStringLiteral("back"), QStringLiteral("Esc"));
  return mapping;
}

KeySettings::KeySettings(const CollectionIdentity& collection)
    : KeySettings(collection, XdgConfigHome()) {}

KeySettings::KeySettings(const CollectionIdentity& collection, const QString& config_home)
    : key_(collection.Key()),
      file_(collection.FolderUnder(config_home) + QStringLiteral("keys.json")) {}

KeyMapping KeySettings::Default() const {
  // A missing file, an unreadable one, or one without a "default" object all end in the built-in
  // mapping.
  return ReadMapping(
             ReadSettings(file_, key_).value_or(QJsonObject()).value(QStringLiteral("default")))
      .value_or(KeyMapping::BuiltIn());
}

KeyMapping KeySettings::ForGame(const QString& game) const {
  const QJsonObject root = ReadSettings(file_, key_).value_or(QJsonObject());
  // A per-game entry that is not an object, such as a hand-edited string, counts as absent, so the
  // game falls through to the default.
  if (auto own = ReadMapping(root[QStringLiteral("games")][game])) return *own;
  return ReadMapping(root.value(QStringLiteral("default"))).value_or(KeyMapping::BuiltIn());
}

bool KeySettings::HasOwn(const QString& game) const {
  // Only an object counts as the game's own, matching what ForGame would use.
  return ReadSettings(file_, key_)
      .value_or(QJsonObject())[QStringLiteral("games")][game]
      .isObject();
}

bool KeySettings::SetForGame(const QString& game, const std::optional<KeyMapping>& mapping) {
  return Change(game, mapping);
}

bool KeySettings::SetDefault(const std::optional<KeyMapping>& mapping) {
  // An empty game name selects the default in Change, so a game named "" cannot hold its own
  // mapping.
  return Change(QString(), mapping);
}

bool KeySettings::Change(const QString& game, const std::optional<KeyMapping>& mapping) {
  // Reading inside the lock, rather than reusing an earlier read, is what keeps another program's
  // change made in between.
  return WithFileLock(file_, [&](bool locked) {
    if (!locked) {
      qCWarning(lcState, "%s: cannot be locked; changed without", qUtf8Printable(file_));
    }
    std::optional<QJsonObject> read = ReadSettings(file_, key_);
    if (!read) {
      // Not written over: the file may hold the user's keys once it can be read again.
      ReportNotKept(UserData::kKeys, file_, EIO);
      return false;
    }
    QJsonObject root = std::move(*read);
    // The key is written on every change so that a newly made file passes OfCollection on the next
    // read.
    root.insert(QStringLiteral("collection"), key_);
    if (game.isEmpty()) {
      if (mapping) {
        root.insert(QStringLiteral("default"), WriteMapping(*mapping));
      } else {
        root.remove(QStringLiteral("default"));
      }
    } else {
      QJsonObject games = root.value(QStringLiteral("games")).toObject();
      if (mapping) {
        games.insert(game, WriteMapping(*mapping));
      } else {
        games.remove(game);
      }
      // The games object is a copy and must be put back; removing the last game leaves an empty
      // "games" object.
      root.insert(QStringLiteral("games"), games);
    }
    QString why;
    if (!WriteJsonObject(file_, root, UserData::kKeys, &why)) {
      qCWarning(lcState, "%s: %s; the keys are not kept", qUtf8Printable(file_),
                qUtf8Printable(why));
      return false;
    }
    return true;
  });
}

}  // namespace gamebox
