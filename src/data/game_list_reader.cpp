#include "data/game_list_reader.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <span>
#include <stdexcept>

#include "common/catalog_rules.h"
#include "common/folders.h"
#include "data/catalog_statements.h"
#include "files/file_services.h"
#include "jet/error.h"
#include "jet/value.h"

namespace gamebox {

namespace {

QString FieldText(const jet::Query& query, const char* name) {
  return QString::fromStdString(query.FieldAsText(name));
}

// The id of the current row, for naming a game that has no title.
QString RowName(const jet::Query& query, int row) {
  try {
    const jet::Value id = query.FieldValue("id");
    if (!jet::IsNull(id)) {
      return QStringLiteral("编号 %1").arg(QString::fromStdString(jet::ValueToText(id, "id")));
    }
  } catch (const jet::Error&) {
    // No readable id: the row's place names it.
  }
  return QStringLiteral("第 %1 行").arg(row + 1);
}

// The current row's title as stored (untrimmed); nullopt when it is NULL or cannot be read.
std::optional<QString> ReadTitle(const jet::Query& query, QString& reason) {
  try {
    const jet::Value title = query.FieldValue("title");
    if (jet::IsNull(title)) {
      reason = QStringLiteral("没有标题，未列入游戏列表");
      return std::nullopt;
    }
    return QString::fromStdString(jet::ValueToText(title, "title"));
  } catch (const jet::Error& error) {
    reason =
        QStringLiteral("标题无法读取（%1），未列入游戏列表").arg(QString::fromUtf8(error.what()));
    return std::nullopt;
  }
}

// The current row's id, which a launch finds the game by; nullopt when it is NULL or cannot be
// read.
std::optional<int64_t> ReadId(const jet::Query& query, QString& reason) {
  try {
    const jet::Value id = query.FieldValue("id");
    if (const auto* number = std::get_if<int64_t>(&id)) return *number;
    reason = jet::IsNull(id) ? QStringLiteral("没有编号，未列入游戏列表")
                             : QStringLiteral("编号不是整数，未列入游戏列表");
  } catch (const jet::Error& error) {
    reason =
        QStringLiteral("编号无法读取（%1），未列入游戏列表").arg(QString::fromUtf8(error.what()));
  }
  return std::nullopt;
}

// The current row's thumbnail bytes. A blob far beyond any picture is not read at all.
QByteArray ReadThumbnail(const jet::Query& query) {
  const uint64_t length = query.FieldLength("pic").value_or(0);
  if (length > kLargestThumbnailBytes) {
    throw std::runtime_error(std::to_string(length) + " 字节，不是缩略图");
  }
  QByteArray pic;
  pic.reserve(static_cast<qsizetype>(length));
  query.AppendBlob("pic", [&pic](std::span<const uint8_t> bytes) {
    pic.append(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  });
  return pic;
}

// The file name of the current row's movie: the file-name part of its trimmed swfname (what
// follows the last "\", "/" or ":"). A name that would not give a file of its own inside the
// temp folder launches nothing; the error names the game.
QString RowMovieName(const jet::Query& query, const QString& title) {
  QString swfname;
  try {
    swfname = TrimCatalogText(FieldText(query, "swfname"));
  } catch (const jet::Error& error) {
    throw std::runtime_error("The game \"" + title.toStdString() +
                             "\" cannot be played: its movie file name cannot be read (" +
                             error.what() + ").");
  }
  const std::optional<std::string> name = MovieFileName(swfname.toStdString());
  if (!name) {
    throw std::runtime_error("The game \"" + title.toStdString() +
                             "\" cannot be played: its movie file name \"" + swfname.toStdString() +
                             "\" names no file. The game's entry in the catalogue needs mending.");
  }
  return QString::fromStdString(*name);
}

// Why a file could not be written, as the user can act on it.
QString WriteFailureReason(const files::FileError& error) {
  switch (error.error()) {
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("磁盘已满");
    case EACCES:
    case EPERM:
      return QStringLiteral("没有写入的权限");
    case EROFS:
      return QStringLiteral("磁盘只能读不能写");
    case EIO:
      return QStringLiteral("磁盘读写出错");
    case ENOENT:
    case ENOTDIR:
      return QStringLiteral("文件夹已不在了");
    default:
      return QString::fromLocal8Bit(error.what());
  }
}

// Why the program's own folder in the system temp folder cannot be had. What is in its way is
// named in the message of the file services (whose user it is, its mode), kept as it is.
QString TempFolderReason(const std::runtime_error& error) {
  const auto* file = dynamic_cast<const files::FileError*>(&error);
  if (file == nullptr) return QString::fromLocal8Bit(error.what());
  switch (file->error()) {
    case ENOTDIR:
      return QStringLiteral("它的位置上是一个文件，不是文件夹：请删除这个文件");
    case ELOOP:
      return QStringLiteral("它的位置上是一个链接，不是文件夹：请删除这个链接");
    case ENOSPC:
    case EDQUOT:
    case EACCES:
    case EPERM:
    case EROFS:
    case EIO:
      return WriteFailureReason(*file);
    default:
      return QString::fromLocal8Bit(error.what());
  }
}

// Writes the current row's movie into the program's temp folder, made again first if it has
// gone, and returns its path. The message of what it throws is the user's, naming the game.
QString ExtractMovie(const jet::Query& query, const QString& title, const QString& name) {
  const QString cannot = QStringLiteral("游戏“%1”无法开始：").arg(title);
  QString folder;
  try {
    folder = GetTempDir();
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(
        (cannot + QStringLiteral("系统临时文件夹 %1 中程序的文件夹无法使用（%2）。")
                      .arg(QDir::toNativeSeparators(QDir::tempPath()), TempFolderReason(error)))
            .toStdString());
  }
  const QString path = folder + name;
  try {
    files::WritePrivateFile(QFile::encodeName(path).toStdString(),
                            [&](const files::ByteSink& sink) { query.AppendBlob("swf", sink); });
  } catch (const files::FileError& error) {
    throw std::runtime_error(
        (cannot + QStringLiteral("游戏文件无法写入临时文件夹 %1（%2）。")
                      .arg(QDir::toNativeSeparators(folder), WriteFailureReason(error)))
            .toStdString());
  } catch (const jet::Error& error) {
    throw std::runtime_error(
        (cannot + QStringLiteral("游戏文件无法从游戏库 data.xyx 中读出（%1）。")
                      .arg(QString::fromUtf8(error.what())))
            .toStdString());
  }
  return path;
}

// Opens the row of the game with this id; false when there is none. The game is found by its
// id: titles may repeat.
bool OpenGame(jet::Query& query, int64_t id) {
  return RunSql(query, QStringLiteral("select * from data where id = ?"), QStringLiteral("Open"),
                {jet::Param(id)});
}

// The current row, at place row of the list.
GameListRow ReadRow(const jet::Query& query, int row) {
  UnlistedRow problem{.row = row, .game = {}, .reason = {}};
  const std::optional<QString> stored_title = ReadTitle(query, problem.reason);
  if (!stored_title) {
    problem.game = RowName(query, row);
    return problem;
  }
  CatalogGame game;
  game.row = row;
  game.stored_title = *stored_title;
  game.title = TrimCatalogText(*stored_title);
  const std::optional<int64_t> id = ReadId(query, problem.reason);
  if (!id) {
    problem.game = game.title;
    return problem;
  }
  game.id = *id;
  // A thumbnail that cannot be read leaves the game listed with a white picture.
  try {
    game.thumbnail = ReadThumbnail(query);
  } catch (const std::exception& error) {
    game.thumbnail.clear();
    game.thumbnail_error = error.what();
  }
  try {
    game.movie = RowMovieName(query, game.title);
  } catch (const std::runtime_error&) {
    // Listed all the same; the launch says why it cannot play.
  }
  return game;
}

}  // namespace

QString ReadCollectionTitle(jet::Query& query) {
  QString title;
  if (RunSql(query, QStringLiteral("select * from config"), QStringLiteral("Open"))) {
    // A NULL title is no title.
    const jet::Value stored = query.FieldValue("gametitle");
    if (!jet::IsNull(stored)) {
      title = TrimCatalogText(QString::fromStdString(jet::ValueToText(stored, "gametitle")));
    }
  }
  return title;
}

GameListReader::GameListReader(jet::Query& query) : query_(query) {
  if (RunSql(query_, QStringLiteral("select * from data order by id"), QStringLiteral("Open"))) {
    count_ = static_cast<int>(query_.RecordCount());
  }
}

GameListReader::~GameListReader() { query_.Close(); }

std::optional<GameListRow> GameListReader::Next() {
  if (index_ >= count_ || query_.Eof()) return std::nullopt;
  GameListRow row = ReadRow(query_, index_++);
  query_.Next();
  return row;
}

QString InstructionLines(const QString& text) {
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return lines;
}

std::optional<GameToPlay> ExtractGame(jet::Query& query, int64_t id, const QString& title) {
  if (!OpenGame(query, id)) return std::nullopt;
  GameToPlay game;
  // Read before the movie is written: a game whose texts cannot be read leaves no file behind.
  game.instructions = InstructionLines(TrimCatalogText(FieldText(query, "memo")));
  game.title = TrimCatalogText(FieldText(query, "title"));
  game.movie_path = ExtractMovie(query, title, RowMovieName(query, title));
  query.Close();
  return game;
}

std::optional<QString> ExtractMovieOf(jet::Query& query, int64_t id, const QString& title) {
  if (!OpenGame(query, id)) return std::nullopt;
  QString path = ExtractMovie(query, title, RowMovieName(query, title));
  query.Close();
  return path;
}

}  // namespace gamebox
