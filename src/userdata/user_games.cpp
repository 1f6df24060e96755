#include "userdata/user_games.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>
#include <cerrno>

#include "userdata/collection_identity.h"
#include "userdata/json_file.h"

namespace gamebox {

namespace {

Q_LOGGING_CATEGORY(lcState, "gamebox.state", QtInfoMsg)

}  // namespace

UserGames::UserGames(const CollectionIdentity& collection)
    : UserGames(collection, XdgStateHome()) {}

UserGames::UserGames(const CollectionIdentity& collection, const QString& state_home)
    : key_(collection.Key()),
      favourites_file_(collection.DataFolder() + QStringLiteral("favourites.json")),
      recent_file_(collection.FolderUnder(state_home) + QStringLiteral("recent.json")) {}

void UserGames::Load(const QStringList& catalogue) {
  catalogue_ = catalogue;
  favourites_ = ReadList(favourites_file_).value_or(QStringList());
  recent_ = ReadList(recent_file_).value_or(QStringList()).mid(0, kRecentCount);
}

template <typename Change>
bool UserGames::ChangeList(const QString& file, QStringList& list, Change change) {
  return WithFileLock(file, [&](bool locked) {
    if (!locked) {
      qCWarning(lcState, "%s: cannot be locked; changed without", qUtf8Printable(file));
    }
    // The list as the file holds it now, with another program's changes. A file that is there
    // but cannot be read is not written over: the change holds for this session only.
    std::optional<QStringList> now = ReadList(file);
    if (!now) {
      change(list);
      ReportNotKept(KindOf(file), file, EIO);
      return false;
    }
    list = std::move(*now);
    change(list);
    return WriteList(file, list);
  });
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

UserData UserGames::KindOf(const QString& file) const {
  return file == favourites_file_ ? UserData::kFavourites : UserData::kRecent;
}

// {"collection": "KEY", "games": ["贪吃蛇", ...]}. The collection's key is checked, so that a list
// copied into another collection's folder is never taken for its own. Lists written before
// collections had keys name the collection's path, whose hash was the key. A list that is not
// one of this collection's is set aside (the user told) and counts as empty.
std::optional<QStringList> UserGames::ReadList(const QString& file) const {
  const auto check = [this](const QJsonObject& root) -> QString {
    if (!root.value(QStringLiteral("games")).isArray()) return QStringLiteral("内容已损坏");
    for (const QJsonValue& game : root.value(QStringLiteral("games")).toArray()) {
      if (!game.isString()) return QStringLiteral("内容已损坏");
    }
    const QString owner = root.value(QStringLiteral("collection")).toString();
    if (owner != key_ &&
        !(QDir::isAbsolutePath(owner) && CollectionIdentity::PathKey(owner) == key_)) {
      return QStringLiteral("它属于另一个游戏合集");
    }
    return {};
  };
  QString why;
  const std::optional<QJsonObject> read = ReadJsonObject(file, KindOf(file), &why, check);
  if (!read) {
    qCWarning(lcState, "%s: %s; the list is taken as empty", qUtf8Printable(file),
              qUtf8Printable(why));
    return std::nullopt;
  }
  const QSet<QString> listed(catalogue_.begin(), catalogue_.end());
  QStringList games;
  for (const QJsonValue& game : read->value(QStringLiteral("games")).toArray()) {
    const QString title = game.toString();
    if (listed.contains(title) && !games.contains(title)) games.append(title);
  }
  return games;
}

bool UserGames::WriteList(const QString& file, const QStringList& games) const {
  QJsonObject root;
  root.insert(QStringLiteral("collection"), key_);
  root.insert(QStringLiteral("games"), QJsonArray::fromStringList(games));
  QString why;
  if (!WriteJsonObject(file, root, KindOf(file), &why)) {
    qCWarning(lcState, "%s: %s; the list is not kept", qUtf8Printable(file), qUtf8Printable(why));
    return false;
  }
  return true;
}

}  // namespace gamebox
