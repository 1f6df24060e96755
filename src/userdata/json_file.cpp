/*
 * Reads and writes the user's small JSON files through the user_file layer, and runs
 * read-change-write steps under a lock file. ReadJsonObject gives three outcomes: an empty object
 * for no file, nothing for an unreadable file, and otherwise the parsed object. A file that is
 * refused, unparsable or fails check is moved aside and then counts as empty.
 */
#include "userdata/json_file.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLockFile>

namespace gamebox {

namespace {

// A file set aside counts as none; one that could not be moved stays, and is not written over.
std::optional<QJsonObject> SetAside(const QString& file, const UserFile& read, UserData kind,
                                    const QString& reason, QString* why) {
  // A successful move gives an empty object, so the caller starts afresh; a failed one gives
  // nothing, so the damaged file still in place is not written over.
  if (SetAsideUserFile(file, read, kind, reason)) return QJsonObject();
  if (why != nullptr) *why = QStringLiteral("damaged, and it cannot be set aside");
  return std::nullopt;
}

}  // namespace

JsonCheck OfCollection(const QString& key) {
  return [key](const QJsonObject& root) -> QString {
    // An empty root passes, so a first write is never refused; a root without a "collection"
    // string reads as "" and fails against any non-empty key.
    if (!root.isEmpty() && root.value(QStringLiteral("collection")).toString() != key) {
      return QStringLiteral("它属于另一个游戏合集");
    }
    return {};
  };
}

std::optional<QJsonObject> ReadJsonObject(const QString& file, UserData kind, QString* why,
                                          const JsonCheck& check) {
  const UserFile read = ReadUserFile(file, kLargestJsonFile);
  switch (read.state) {
    case UserFile::State::kMissing:
      return QJsonObject();
    case UserFile::State::kUnreadable:
      if (why != nullptr) *why = read.why;
      return std::nullopt;
    case UserFile::State::kRefused:
      return SetAside(file, read, kind, read.reason, why);
    case UserFile::State::kRead:
      break;
  }
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(read.bytes, &error);
  QString reason;
  // Parse errors and non-object documents, such as an array, share one reason; check runs only on
  // a well-formed object.
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    reason = QStringLiteral("内容已损坏");
  } else if (check) {
    reason = check(document.object());
  }
  if (!reason.isEmpty()) return SetAside(file, read, kind, reason, why);
  return document.object();
}

bool WriteJsonObject(const QString& file, const QJsonObject& root, UserData kind, QString* why) {
  return WriteUserFile(file, QJsonDocument(root).toJson(), kind, why);
}

bool WithFileLock(const QString& file, const std::function<bool(bool locked)>& change) {
  QDir().mkpath(QFileInfo(file).path());
  QLockFile lock(file + QStringLiteral(".lock"));
  // The folder is made first because the lock file lives in it; whether the lock was won is passed
  // to change, which decides whether to go on unlocked.
  return change(lock.tryLock(5000));
}

}  // namespace gamebox
