// Small JSON files of the user's (lists, settings): read whole with a size cap, written whole and
// atomically, changed under a lock file beside them so that two programs lose none of each
// other's changes.
#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

namespace gamebox {

// A file larger than this is no file of ours; it is not read into memory.
inline constexpr qint64 kLargestJsonFile = 16 << 20;

// The object the file holds. Nothing, with why set, when the file cannot be opened or read, is
// too large, is not JSON or holds no object; a missing file is an empty object.
std::optional<QJsonObject> ReadJsonObject(const QString& file, QString* why);

// Writes root as the whole of file (its folder made when missing), atomically. False with why
// set when it could not be written; the file is then as it was.
bool WriteJsonObject(const QString& file, const QJsonObject& root, QString* why);

// Runs change while holding file's lock (FILE.lock beside it; a lock left by a program that
// died is taken over). Waits up to 5 s for another holder, then runs it unlocked rather than
// not at all; locked tells which.
bool WithFileLock(const QString& file, const std::function<bool(bool locked)>& change);

}  // namespace gamebox
