/*
 * Turns a movie file named by a path into a private copy in the temp folder, named by the SHA-256
 * of its bytes. ReadLooseMovie first checks the path's status without opening it, then reads the
 * file once in pieces: each piece goes to SwfCheck until it has decided, and every piece is hashed
 * and written to a partial file. Only after the whole read succeeds is the partial file renamed to
 * IDENTITY.swf. Every failure leaves through Refuse as a LooseMovieError worded for the user,
 * while NamesLooseMovie only judges by the name or the first bytes.
 */
#include "common/loose_movie.h"

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "common/catalog_rules.h"
#include "common/collection.h"
#include "files/file_services.h"
#include "swf/reader.h"

namespace gamebox {

namespace {

// Why a file could not be read or written, in words a user can act on.
QString ReasonOf(int error) {
  // Error numbers not listed here fall through to the system's own text, decoded from the local
  // encoding.
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return QStringLiteral("文件不存在");
    case EACCES:
    case EPERM:
      return QStringLiteral("没有读写的权限");
    case EIO:
      return QStringLiteral("磁盘读写出错");
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("磁盘已满");
    case EROFS:
      return QStringLiteral("磁盘只能读不能写");
    default:
      return QString::fromLocal8Bit(std::strerror(error));
  }
}

[[noreturn]] void Refuse(const QString& path, const QString& why) {
  throw LooseMovieError(
      QStringLiteral("无法播放“%1”：%2。").arg(QDir::toNativeSeparators(path), why).toStdString());
}

}  // namespace

QString LooseMovieTitle(const QString& path) {
  QString name = QFileInfo(path).fileName();
  // The size test keeps a bare ".swf" whole, so the title never becomes empty by chopping: "a.SWF"
  // gives "a", ".swf" stays ".swf".
  if (name.endsWith(QLatin1String(".swf"), Qt::CaseInsensitive) && name.size() > 4) name.chop(4);
  return QString::fromStdString(TrimCatalogText(name.toStdString()));
}

bool NamesLooseMovie(const QString& path) {
  // A ".swf" name is enough without reading, so a broken file with that name still reaches
  // ReadLooseMovie and gets its message there.
  if (path.endsWith(QLatin1String(".swf"), Qt::CaseInsensitive)) return true;
  std::string head;
  try {
    // Only the first kLzmaFileHeaderBytes bytes are read, and any read failure makes the answer
    // false rather than an error.
    head = files::ReadFileStart(QFile::encodeName(path).toStdString(), swf::kLzmaFileHeaderBytes);
  } catch (const files::FileError&) {
    return false;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(head.data());
  return swf::ReadFileHeader(std::span<const uint8_t>(bytes, head.size())).ok();
}

LooseMovie ReadLooseMovie(const QString& path, const QString& folder) {
  LooseMovie movie;
  movie.source = QFileInfo(path).absoluteFilePath();
  movie.title = LooseMovieTitle(movie.source);
  const QByteArray encoded = QFile::encodeName(movie.source);
  // Told before anything is opened: what the file is, when it is none.
  const files::PathStatus info = files::StatusOf(encoded.toStdString());
  // A missing or unreachable path is refused by its error number before anything is opened.
  if (info.error != 0) Refuse(movie.source, ReasonOf(info.error));
  if (!S_ISREG(info.mode)) {
    Refuse(movie.source,
           QStringLiteral("这不是 Flash 动画文件，而是%1").arg(KindOfFileInWords(info.mode)));
  }
  // This test uses the size the file had when its status was read; ReadInPieces enforces the same
  // limit while reading, reported as EFBIG below. ">> 20" gives whole MiB, rounded down.
  if (info.size > kLargestMovieBytes) {
    Refuse(movie.source, QStringLiteral("文件太大（超过 %1 MB），不是能播放的 Flash 动画")
                             .arg(kLargestMovieBytes >> 20));
  }

  // Written under a name of its own first: the copy's name comes from the bytes, known at the end.
  const std::filesystem::path partial =
      QFile::encodeName(folder + QStringLiteral("loose-movie.part")).toStdString();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  SwfCheck check;
  bool decided = false;
  std::optional<std::string> problem;
  // judge runs once: as soon as the check decides partway through, or after the last piece when it
  // never does. A problem throws out of the read, so the rest of the file is never read.
  const auto judge = [&] {
    decided = true;
    problem = check.Finish();
    if (problem) {
      qWarning("gamebox: %s is no movie the player starts: %s", encoded.constData(),
               problem->c_str());
      Refuse(movie.source, QStringLiteral("这不是能播放的 Flash 动画（SWF 文件）"));
    }
  };
  const auto refuse_read = [&](const files::FileError& error) {
    if (error.error() == EFBIG) {
      Refuse(movie.source, QStringLiteral("文件太大（超过 %1 MB），不是能播放的 Flash 动画")
                               .arg(kLargestMovieBytes >> 20));
    }
    // Replaced meanwhile by something else than a file.
    if (error.error() == 0) Refuse(movie.source, QStringLiteral("这不是普通文件"));
    Refuse(movie.source, QStringLiteral("文件无法读取（%1）").arg(ReasonOf(error.error())));
  };
  try {
    files::WritePrivateFile(partial, [&](const files::ByteSink& sink) {
      // The flag tells a failing sink, rethrown to the outer catch as a copy failure, from a
      // failing read of the source, which refuse_read words.
      bool writing = false;  // a failure of the copy, not of the movie's file
      try {
        files::ReadInPieces(encoded.toStdString(), kLargestMovieBytes,
                            [&](std::span<const uint8_t> piece) {
                              // Pieces go to the check only until it has decided; hashing and
                              // copying go on for every piece.
                              if (!decided) {
                                check.Feed(piece);
                                if (check.Decided()) judge();
                              }
                              hash.addData(QByteArrayView(piece.data(), piece.size()));
                              writing = true;
                              sink(piece);
                              writing = false;
                            });
      } catch (const files::FileError& error) {
        if (writing) throw;
        refuse_read(error);
      }
      // A file that ended before the check could decide is judged on what it gave.
      if (!decided) judge();
    });
  } catch (const files::FileError& error) {
    Refuse(movie.source, QStringLiteral("它无法复制到临时文件夹 %1（%2）")
                             .arg(QDir::toNativeSeparators(folder), ReasonOf(error.error())));
  }
  // Same bytes give the same 64-character name, so a renamed or moved file keeps its saves.
  movie.identity = QString::fromLatin1(hash.result().toHex());
  movie.file = folder + movie.identity + QStringLiteral(".swf");
  std::error_code renamed;
  std::filesystem::rename(partial, QFile::encodeName(movie.file).toStdString(), renamed);
  // The partial file is removed before refusing, and a failure to remove it is ignored so the
  // refusal still names the rename's error.
  if (renamed) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    Refuse(movie.source, QStringLiteral("它无法复制到临时文件夹 %1（%2）")
                             .arg(QDir::toNativeSeparators(folder), ReasonOf(renamed.value())));
  }
  return movie;
}

}  // namespace gamebox
