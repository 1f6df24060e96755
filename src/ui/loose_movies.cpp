/*
 * Plays movie files that are not part of the collection, whether given for after start-up or
 * dropped on the main window. TryPlay has ReadLooseMovie place a copy in the program's temp
 * folder, records the copy's file name against the movie's identity, and hands the copy to the
 * window. Entries and Apply then send the player's save requests for those names to a GameSaves
 * store keyed by identity. An application-wide event filter accepts file drags over the window and
 * defers the opening to OpenDropped. CurrentFile copies the source again when the temp copy is
 * gone, and refuses if its bytes changed.
 */
#include "ui/loose_movies.h"

#include <QApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <stdexcept>

#include "common/folders.h"
#include "platform/error_box.h"
#include "platform/shell.h"
#include "ui/open_collection.h"
#include "ui/unit_main.h"
#include "userdata/collection_identity.h"
#include "userdata/game_saves.h"

namespace gamebox {

namespace {

// A box taller than the screen helps no one.
constexpr int kProblemsNamed = 5;

}  // namespace

// Parented to the window, so it is destroyed along with it.
LooseMovies::LooseMovies(TFrmMain* window) : QObject(window), window_(window) {
  // The window takes drops wherever its children do not; the filter takes them before the
  // children (the web views would open a dropped file as a page).
  window_->setAcceptDrops(true);
  QCoreApplication::instance()->installEventFilter(this);
}

LooseMovies::~LooseMovies() { QCoreApplication::instance()->removeEventFilter(this); }

GameSaves& LooseMovies::Saves() const {
  // Created on first use, which is why saves_ is mutable: the const Entries can create it.
  if (saves_ == nullptr) {
    saves_ = std::make_unique<GameSaves>(XdgDataHome() + QStringLiteral("/gamebox/movies/saves"));
  }
  return *saves_;
}

QJsonObject LooseMovies::Entries(const QString& name) const {
  // Names never played here give an empty object, and Apply does nothing for them.
  return Owns(name) ? Saves().Entries(identities_.value(name)) : QJsonObject();
}

void LooseMovies::Apply(const QString& name, const QJsonObject& changes) {
  if (Owns(name)) Saves().Apply(identities_.value(name), changes);
}

bool LooseMovies::TryPlay(const QString& path, QString* problem) {
  QString folder;
  try {
    // GetTempDir throws runtime_error when the folder cannot be used; the message names the system
    // temp path.
    folder = GetTempDir();
  } catch (const std::runtime_error& error) {
    *problem = QStringLiteral("无法播放“%1”：系统临时文件夹 %2 中程序的文件夹无法使用（%3）。")
                   .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(QDir::tempPath()),
                        QString::fromLocal8Bit(error.what()));
    return false;
  }
  try {
    LooseMovie movie = ReadLooseMovie(path, folder);
    // Keyed by the copy's bare file name, which is what Owns receives. Entries are never removed,
    // so a movie played earlier in the session still reaches its saves.
    identities_.insert(QFileInfo(movie.file).fileName(), movie.identity);
    current_ = movie;
    window_->PlayLooseMovie(movie.file, movie.title);
    return true;
  } catch (const LooseMovieError& error) {
    *problem = QString::fromStdString(error.what());
    return false;
  }
}

void LooseMovies::Play(const QString& path) {
  QString problem;
  if (TryPlay(path, &problem)) return;
  // Written to stderr as well as shown, so a start from the command line leaves a trace.
  std::fprintf(stderr, "gamebox: %s\n", problem.toLocal8Bit().constData());
  ShowNotice(3, problem);
}

void LooseMovies::PlayAfterStartUp(const QString& path) {
  // Single-shot: only the first StartedUp plays the movie.
  connect(
      window_, &TFrmMain::StartedUp, this,
      [this, path] {
        // Once start-up is over: the list is up behind the game and its notices.
        QTimer::singleShot(0, this, [this, path] { RunHandler([this, &path] { Play(path); }); });
      },
      Qt::SingleShotConnection);
}

void LooseMovies::OpenDropped(const QList<QUrl>& urls) {
  QStringList problems;
  QString collection;
  int remote = 0;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) {
      ++remote;
      continue;
    }
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    // A folder or a catalogue file names a collection; only the first one is kept, and it is
    // opened only if no movie plays.
    if (info.isDir() || info.fileName() == QLatin1String("data.xyx")) {
      if (collection.isEmpty()) collection = path;
      continue;
    }
    QString problem;
    // The first movie that plays ends the drop: later files are ignored and the problems gathered
    // so far are dropped.
    if (TryPlay(path, &problem)) return;
    problems << problem;
  }
  if (!collection.isEmpty()) {
    OpenCollectionFolder(collection);
    return;
  }
  if (remote > 0) {
    problems << QStringLiteral(
                    "拖放来的%1不是本机上的文件，只能播放本机上的 Flash 动画（SWF 文件）。")
                    .arg(remote == 1 ? QStringLiteral("地址")
                                     : QStringLiteral("%1 个地址").arg(remote));
  }
  if (problems.isEmpty()) return;
  // With 8 problems, rest is 3: five are named, followed by "……另有 3 个文件".
  const qsizetype rest = problems.size() - kProblemsNamed;
  if (rest > 0) {
    problems = problems.mid(0, kProblemsNamed);
    problems << QStringLiteral("……另有 %1 个文件").arg(rest);
  }
  ShowNotice(3, problems.join(QLatin1Char('\n')));
}

QString LooseMovies::CurrentFile() {
  // Callable only while a loose movie is current.
  if (!current_) throw std::runtime_error("no loose movie plays");
  // Asked first: it makes the folder again when it has gone, and the copy is then gone too.
  QString folder;
  try {
    folder = GetTempDir();
  } catch (const std::runtime_error&) {
  }
  // The copy is reused only while it is a file inside the current temp folder.
  if (!folder.isEmpty() && current_->file.startsWith(folder) &&
      QFileInfo(current_->file).isFile()) {
    return current_->file;
  }
  const QString cannot = QStringLiteral("“%1”无法重新开始：").arg(current_->title);
  LooseMovie again;
  try {
    // Asked again after a first failure, so that the second failure's message reaches the user.
    if (folder.isEmpty()) folder = GetTempDir();
    again = ReadLooseMovie(current_->source, folder);
  } catch (const LooseMovieError& error) {
    throw std::runtime_error((cannot + QString::fromStdString(error.what())).toStdString());
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(
        (cannot + QStringLiteral("系统临时文件夹中程序的文件夹无法使用（%1）。")
                      .arg(QString::fromLocal8Bit(error.what())))
            .toStdString());
  }
  // A different identity means the source's bytes changed. The new copy is removed, and current_
  // keeps the old one.
  if (again.identity != current_->identity) {
    QFile::remove(again.file);
    throw std::runtime_error((cannot + QStringLiteral("文件“%1”已经改变，请重新打开它。")
                                           .arg(QDir::toNativeSeparators(current_->source)))
                                 .toStdString());
  }
  current_ = again;
  return again.file;
}

bool LooseMovies::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Only drag and drop events are handled; all others pass on.
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // Drags over other windows, such as dialogs, are left to them.
  if (widget == nullptr || widget->window() != window_) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  // Files (a file manager's text/uri-list); whether they play is told once they are dropped.
  if (!drop->mimeData()->hasUrls()) {
    // Returning true keeps children from seeing even a drag without files.
    drop->ignore();
    return true;
  }
  // Accepted on enter and move, so that the drop arrives at all.
  drop->acceptProposedAction();
  if (type == QEvent::Drop) {
    const QList<QUrl> urls = drop->mimeData()->urls();
    // After the drop is over: the program that dragged waits for its answer meanwhile, and a
    // notice would hold it.
    QTimer::singleShot(0, this, [this, urls] { RunHandler([this, &urls] { OpenDropped(urls); }); });
  }
  return true;
}

}  // namespace gamebox
