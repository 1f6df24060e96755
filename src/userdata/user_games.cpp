#include "userdata/user_games.h"

#include "userdata/collection_identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSet>

namespace gamebox {

namespace {

Q_LOGGING_CATEGORY(lcState, "gamebox.state", QtInfoMsg)

// A list file larger than this is no list of ours; it is not read into memory.
constexpr qint64 kLargestListFile = 16 << 20;

}  // namespace

UserGames::UserGames(const CollectionIdentity& collection)
    : UserGames(collection, XdgStateHome()) {}

UserGames::UserGames(const CollectionIdentity& collection, const QString& state_home)
    : key_(collection.Key()),
      favourites_file_(collection.DataFolder() + QStringLiteral("favourites.json")),
      recent_file_(collection.FolderUnder(state_home) + QStringLiteral("recent.json")) {}

void UserGames::Load(const QStringList& catalogue) {
  catalogue_ = catalogue;
  favourites_ = ReadList(favourites_file_);
  recent_ = ReadList(recent_file_).mid(0, kRecentCount);
}

template <typename Change>
bool UserGames::ChangeList(const QString& file, QStringList& list, Change change) {
  // The lock's own file beside the list; a program that died holding it leaves it stale, and
  // QLockFile takes it over.
  QDir().mkpath(QFileInfo(file).path());
  QLockFile lock(file + QStringLiteral(".lock"));
  const bool locked = lock.tryLock(5000);
  if (!locked) {
    qCWarning(lcState, "%s: cannot be locked; changed without", qUtf8Printable(file));
  }
  // The list as the file holds it now, with another program's changes.
  if (QFile::exists(file)) list = ReadList(file);
  change(list);
  return WriteList(file, list);
}

bool UserGames::SetFavourite(const QString& title, bool favourite) {
  return ChangeList(favourites_file_, favourites_, [&](QStringList& list) {
    list.removeAll(title);
    if (favourite) list.append(title);
  });
}

bool UserGames::AddPlayed(const QString& title) {
  return ChangeList(recent_file_, recent_, [&](QStringList& list) {
    list.removeAll(title);
    list.prepend(title);
    while (list.size() > kRecentCount) list.removeLast();
  });
}

// {"collection": "KEY", "games": ["贪吃蛇", ...]}. The collection's key is checked, so that a list
// copied into another collection's folder is never taken for its own. Lists written before
// collections had keys name the collection's path, whose hash was the key.
QStringList UserGames::ReadList(const QString& file) const {
  QFile input(file);
  if (!input.exists()) return {};
  const auto ignored = [&file](const QString& why) {
    qCWarning(lcState, "%s: %s; the list is taken as empty", qUtf8Printable(file),
              qUtf8Printable(why));
    return QStringList();
  };
  if (!input.open(QIODevice::ReadOnly)) return ignored(input.errorString());
  if (input.size() > kLargestListFile) return ignored(QStringLiteral("the file is too large"));
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &error);
  if (error.error != QJsonParseError::NoError) {
    return ignored(QStringLiteral("not readable as JSON (%1)").arg(error.errorString()));
  }
  const QJsonObject root = document.object();
  if (!document.isObject() || !root.value(QStringLiteral("games")).isArray()) {
    return ignored(QStringLiteral("no list of games in it"));
  }
  const QString owner = root.value(QStringLiteral("collection")).toString();
  if (owner != key_ && !(QDir::isAbsolutePath(owner) && CollectionIdentity::PathKey(owner) == key_)) {
    return ignored(QStringLiteral("it belongs to another collection (%1)")
                       .arg(root.value(QStringLiteral("collection")).toString()));
  }
  const QSet<QString> listed(catalogue_.begin(), catalogue_.end());
  QStringList games;
  for (const QJsonValue& game : root.value(QStringLiteral("games")).toArray()) {
    if (!game.isString()) return ignored(QStringLiteral("an entry is not a title"));
    const QString title = game.toString();
    if (listed.contains(title) && !games.contains(title)) games.append(title);
  }
  return games;
}

bool UserGames::WriteList(const QString& file, const QStringList& games) const {
  if (!QDir().mkpath(QFileInfo(file).path())) {
    qCWarning(lcState, "%s: the folder cannot be made; the list is not kept", qUtf8Printable(file));
    return false;
  }
  QJsonObject root;
  root.insert(QStringLiteral("collection"), key_);
  root.insert(QStringLiteral("games"), QJsonArray::fromStringList(games));
  QSaveFile output(file);
  if (!output.open(QIODevice::WriteOnly) || output.write(QJsonDocument(root).toJson()) < 0 ||
      !output.commit()) {
    qCWarning(lcState, "%s: %s; the list is not kept", qUtf8Printable(file),
              qUtf8Printable(output.errorString()));
    return false;
  }
  return true;
}

}  // namespace gamebox
