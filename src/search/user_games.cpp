/*
 * Keeps a collection's favourite and recently played titles in two JSON files: favourites under
 * the XDG data folder, recent under the XDG state folder, each in a subfolder named by a hash of
 * the collection's canonical path. Load reads both. It keeps only titles in the given catalogue,
 * once each, and cuts recent to kRecentCount. SetFavourite and AddPlayed change the list in
 * memory, then rewrite its whole file. The lists start empty, so a change before Load replaces
 * what the file held.
 */
#include "search/user_games.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSet>

namespace gamebox {

namespace {

Q_LOGGING_CATEGORY(lcState, "gamebox.state", QtInfoMsg)

// A list file larger than this is no list of ours; it is not read into memory.
constexpr qint64 kLargestListFile = 16 << 20;

// An XDG base folder: the variable when it holds an absolute path (the XDG rules ignore a
// relative one), else fallback under the home folder.
QString XdgHome(const char* variable, const QString& fallback) {
  // An unset variable reads as an empty string, which is not absolute; with XDG_DATA_HOME unset
  // the result is the home folder plus "/.local/share".
  const QString value = qEnvironmentVariable(variable);
  if (QDir::isAbsolutePath(value)) return value;
  return QDir::homePath() + QLatin1Char('/') + fallback;
}

QString CanonicalFolder(const QString& folder) {
  const QFileInfo info(folder);
  // canonicalFilePath resolves links and is empty for a folder that does not exist. The cleaned
  // absolute path then stands in, so a missing collection still gets a stable key.
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// For example, home "/h/.local/share" and key k give
// "/h/.local/share/gamebox/collections/k/favourites.json".
QString ListFile(const QString& home, const QString& key, const char* name) {
  return home + QStringLiteral("/gamebox/collections/") + key + QLatin1Char('/') +
         QLatin1String(name);
}

}  // namespace

UserGames::UserGames(const QString& collection_folder)
    : UserGames(collection_folder, XdgHome("XDG_DATA_HOME", QStringLiteral(".local/share")),
                XdgHome("XDG_STATE_HOME", QStringLiteral(".local/state"))) {}

UserGames::UserGames(const QString& collection_folder, const QString& data_home,
                     const QString& state_home)
    : collection_(CanonicalFolder(collection_folder)) {
  // The key and collection_ both come from the canonical path, so a linked path and its target
  // share the same files.
  const QString key = CollectionKey(collection_folder);
  favourites_file_ = ListFile(data_home, key, "favourites.json");
  recent_file_ = ListFile(state_home, key, "recent.json");
}

QString UserGames::CollectionKey(const QString& collection_folder) {
  const QByteArray path = CanonicalFolder(collection_folder).toUtf8();
  // The hex of a SHA-256 digest has 64 characters; the first 32 keep 128 bits. Keys could still
  // collide, which is why ReadList checks the stored path.
  return QString::fromLatin1(
      QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(32));
}

void UserGames::Load(const QStringList& catalogue) {
  favourites_ = ReadList(favourites_file_, catalogue);
  // The list is cut as the last step, after filtering, so at most kRecentCount titles that are in
  // the catalogue remain, newest first.
  recent_ = ReadList(recent_file_, catalogue).mid(0, kRecentCount);
}

bool UserGames::SetFavourite(const QString& title, bool favourite) {
  // When nothing changes nothing is written, and that counts as success.
  if (favourite == IsFavourite(title)) return true;
  if (favourite) {
    favourites_.append(title);
  } else {
    favourites_.removeAll(title);
  }
  return WriteList(favourites_file_, favourites_);
}

bool UserGames::AddPlayed(const QString& title) {
  // Removing first moves a replayed title to the front instead of listing it twice: [A, B, C] with
  // B played becomes [B, A, C].
  recent_.removeAll(title);
  recent_.prepend(title);
  while (recent_.size() > kRecentCount) recent_.removeLast();
  return WriteList(recent_file_, recent_);
}

// {"collection": "/path/of/the/collection", "games": ["贪吃蛇", ...]}. The collection's path is
// kept for the reader of the file, and checked, so that two folders whose keys collide never
// share their lists.
QStringList UserGames::ReadList(const QString& file, const QStringList& catalogue) const {
  QFile input(file);
  // A missing file is the normal first run, so it reads as empty without a warning.
  if (!input.exists()) return {};
  const auto ignored = [&file](const QString& why) {
    qCWarning(lcState, "%s: %s; the list is taken as empty", qUtf8Printable(file),
              qUtf8Printable(why));
    return QStringList();
  };
  if (!input.open(QIODevice::ReadOnly)) return ignored(input.errorString());
  // The size is checked before readAll, so an oversized file is never loaded into memory.
  if (input.size() > kLargestListFile) return ignored(QStringLiteral("the file is too large"));
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &error);
  if (error.error != QJsonParseError::NoError) {
    return ignored(QStringLiteral("not readable as JSON (%1)").arg(error.errorString()));
  }
  const QJsonObject root = document.object();
  // object() of a non-object document is empty, so isObject is checked as well.
  if (!document.isObject() || !root.value(QStringLiteral("games")).isArray()) {
    return ignored(QStringLiteral("no list of games in it"));
  }
  if (root.value(QStringLiteral("collection")).toString() != collection_) {
    return ignored(QStringLiteral("it belongs to another collection (%1)")
                       .arg(root.value(QStringLiteral("collection")).toString()));
  }
  const QSet<QString> listed(catalogue.begin(), catalogue.end());
  QStringList games;
  for (const QJsonValue& game : root.value(QStringLiteral("games")).toArray()) {
    // A single entry that is not a string discards the whole list, not just that entry.
    if (!game.isString()) return ignored(QStringLiteral("an entry is not a title"));
    const QString title = game.toString();
    // The file's order is kept; titles not in the catalogue are dropped, and a repeated title
    // keeps only its first place.
    if (listed.contains(title) && !games.contains(title)) games.append(title);
  }
  return games;
}

bool UserGames::WriteList(const QString& file, const QStringList& games) const {
  // mkpath also makes missing parent folders, and succeeds when the folder already exists.
  if (!QDir().mkpath(QFileInfo(file).path())) {
    qCWarning(lcState, "%s: the folder cannot be made; the list is not kept", qUtf8Printable(file));
    return false;
  }
  QJsonObject root;
  root.insert(QStringLiteral("collection"), collection_);
  root.insert(QStringLiteral("games"), QJsonArray::fromStringList(games));
  // QSaveFile writes to a temporary file and replaces the list only on commit. On any failure the
  // old file stays as it was, though the in-memory list keeps the change.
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
