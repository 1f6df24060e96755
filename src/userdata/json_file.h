// Small JSON files of the user's (lists, settings): read whole with a size cap, written whole and
// atomically, changed under a lock file beside them so that two programs lose none of each
// other's changes. Read and written as every user file is (user_file.h).
#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

#include "userdata/user_file.h"

namespace gamebox {

// A file larger than this is no file of ours; it is not read into memory.
inline constexpr qint64 kLargestJsonFile = 16 << 20;

// Why an object is no file of ours, in a few words for the user; empty when it is.
using JsonCheck = std::function<QString(const QJsonObject& root)>;

// The check of a file of one collection's ({"collection": "KEY", ...}): one that names another
// collection was copied from elsewhere and is not taken for this one's. An empty one passes.
JsonCheck OfCollection(const QString& key);

// The object the file holds; an empty one when there is no file. A file that is not a regular
// file, is too large, is not a JSON object or fails check is set aside (the user told) and
// counts as none. Nothing, with why set, when the file is there but cannot be read: it must then
// not be written over.
std::optional<QJsonObject> ReadJsonObject(const QString& file, UserData kind, QString* why,
                                          const JsonCheck& check = {});

// Writes root as the whole of file (its folder made when missing), atomically. False with why
// set (and the user told) when it could not be written; the file is then as it was.
bool WriteJsonObject(const QString& file, const QJsonObject& root, UserData kind, QString* why);

// Runs change while holding file's lock (FILE.lock beside it; a lock left by a program that
// died is taken over). Waits up to 5 s for another holder, then runs it unlocked rather than
// not at all; locked tells which.
bool WithFileLock(const QString& file, const std::function<bool(bool locked)>& change);

}  // namespace gamebox
