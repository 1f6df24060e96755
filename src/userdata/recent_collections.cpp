/*
 * Keeps the recently opened collection folders in one JSON object whose "collections" array lists
 * them newest first. Folders rereads the file on every call. Add and Remove both go through
 * Change, which, inside WithFileLock, rereads the file, edits its cleaned list and writes it back,
 * so each change starts from what the file holds at that moment. When ReadList yields nothing,
 * Folders gives an empty list, and Change writes nothing and returns false.
 */
#include "userdata/recent_collections.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <cerrno>

#include "userdata/collection_identity.h"
#include "userdata/json_file.h"

namespace gamebox {

namespace {

Q_LOGGING_CATEGORY(lcRecentCollections, "gamebox.state", QtInfoMsg)

const QString kFolders = QStringLiteral("collections");

std::optional<QJsonObject> ReadList(const QString& file) {
  QString why;
  // An empty root passes; any other root must hold an array under "collections", else the check
  // returns a reason.
  const auto check = [](const QJsonObject& root) -> QString {
    if (!root.isEmpty() && !root.value(kFolders).isArray()) return QStringLiteral("内容已损坏");
    return {};
  };
  std::optional<QJsonObject> root = ReadJsonObject(file, UserData::kRecentCollections, &why, check);
  if (!root) {
    qCWarning(lcRecentCollections, "%s: %s", qUtf8Printable(file), qUtf8Printable(why));
  }
  return root;
}

QStringList FoldersOf(const QJsonObject& root) {
  QStringList folders;
  for (const QJsonValue& value : root.value(kFolders).toArray()) {
    // Non-strings, empty strings and repeats are dropped, and the first of each is kept: ["a", 3,
    // "", "a", "b"] gives a, b.
    if (value.isString() && !value.toString().isEmpty() && !folders.contains(value.toString())) {
      folders << value.toString();
    }
  }
  return folders.mid(0, RecentCollections::kMost);
}

}  // namespace

RecentCollections::RecentCollections() : RecentCollections(XdgStateHome()) {}

RecentCollections::RecentCollections(const QString& state_home)
    : file_(state_home + QStringLiteral("/gamebox/recent-collections.json")) {}

QStringList RecentCollections::Folders() const {
  return FoldersOf(ReadList(file_).value_or(QJsonObject()));
}

bool RecentCollections::Add(const QString& folder) { return Change(folder, true); }

bool RecentCollections::Remove(const QString& folder) { return Change(folder, false); }

bool RecentCollections::Change(const QString& folder, bool add) {
  return WithFileLock(file_, [&](bool locked) {
    if (!locked) {
      qCWarning(lcRecentCollections, "%s: cannot be locked; changed without",
                qUtf8Printable(file_));
    }
    const std::optional<QJsonObject> read = ReadList(file_);
    if (!read) {
      ReportNotKept(UserData::kRecentCollections, file_, EIO);
      return false;
    }
    const QStringList before = FoldersOf(*read);
    QStringList folders = before;
    folders.removeAll(folder);
    // With [x, y, z], adding y gives [y, x, z] and removing y gives [x, z]; an eleventh folder
    // pushes the oldest out at the cut below.
    if (add) folders.prepend(folder);
    folders = folders.mid(0, kMost);
    // An empty root is still written, with a "collections" array, even when the list is unchanged.
    if (folders == before && !read->isEmpty()) return true;
    QString why;
    // Only the "collections" key is written, so any other key in the root is dropped.
    if (!WriteJsonObject(file_, {{kFolders, QJsonArray::fromStringList(folders)}},
                         UserData::kRecentCollections, &why)) {
      qCWarning(lcRecentCollections, "%s: %s", qUtf8Printable(file_), qUtf8Printable(why));
      return false;
    }
    return true;
  });
}

}  // namespace gamebox
