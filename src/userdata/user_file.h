// The one way the program reads and writes a file the user keeps (collection records, saves,
// favourites, recents, key settings, backups), and how their troubles reach the user.
//
// Reading: regular files only, never through a link, never waiting (a named pipe is refused at
// once), at most a given size (a link to /dev/zero or a huge file never fills the memory).
// What is not such a file, or whose content is no file of ours, is set aside: renamed
// "NAME.damaged-DATE" beside it, where it stays, and the user is told. It is never written over.
//
// Writing: the whole file to a new one beside it, synced, and renamed over the old only once all
// of it is on the disk (files::ReplacementFile). A full disk, a read-only folder or any other
// failure leaves the old file as it was, and the user is told once, in the window, until a write
// of the same kind succeeds again.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "files/file_services.h"

namespace gamebox {

// What of the user's data a file holds, for the messages.
enum class UserData {
  kCollection,
  kFavourites,
  kRecent,
  kSaves,
  kKeys,
  kDataFolder,
  kSettings,
  kRecentCollections,
  kPlayStatistics,
  kListOrder
};

// A user file as it was read.
struct UserFile {
  enum class State {
    kMissing,     // no such file: nothing kept yet
    kRead,        // bytes hold it
    kRefused,     // not a regular file, a link, or too large: to be set aside
    kUnreadable,  // there, but could not be read (an I/O error, no permission): left alone
  };
  State state = State::kMissing;
  QByteArray bytes;
  // The file read, or the entry refused; what SetAsideUserFile checks it still finds.
  std::optional<files::FileId> id;
  QString why;     // for kRefused and kUnreadable, in English for the log
  QString reason;  // the same in a few words for the user
};

// Reads path as the header says, up to limit bytes.
UserFile ReadUserFile(const QString& path, qint64 limit);

// Sets aside what was read from path (file.id) as damaged because of reason (a few words for
// the user): renamed beside it, the user told what and where it was kept. False (a warning) when it
// could not be moved, or path meanwhile leads to another file (another program replaced it: nothing
// of ours to set aside).
bool SetAsideUserFile(const QString& path, const UserFile& file, UserData kind,
                      const QString& reason);

// Writes bytes as the whole of path (its folder made when missing), as the header says, and
// tells the user when it failed. False with why (English, for the log) when not written.
bool WriteUserFile(const QString& path, const QByteArray& bytes, UserData kind,
                   QString* why = nullptr);

// The same without telling anyone: 0 when written, else the errno (why set).
int WriteWholeFile(const QString& path, const QByteArray& bytes, QString* why = nullptr);

// The user's message for what (their data, "存档") not kept at path for error (an errno):
// "磁盘已满，存档没有保存。", ...
QString NotKeptMessage(const QString& what, const QString& path, int error);

// A failure to keep kind told to the user, once until ReportKept(kind); error is the errno.
void ReportNotKept(UserData kind, const QString& path, int error);
void ReportKept(UserData kind);

// Where the messages go: the main window. Messages that came before a receiver was set are
// handed to it when it is set; null takes it away (messages then wait again).
void SetUserDataMessages(std::function<void(const QString& message)> receiver);

}  // namespace gamebox
