// How the player's page gets its movie: from the program, at an address of its own scheme
// (gamebox-movie://localhost/TOKEN/NAME.swf), never from the disk. The movie's file stays as it was
// stored, and the page receives exactly its bytes, so that what a game reads of its own size
// (loaderInfo.bytesTotal) is what Flash Player gave for the same file; only a movie that names the
// generic device fonts gets them respelled (swf::RespellGenericFonts), packed as it was. The
// address names a token that the program drew for one launch, not a path: nothing of it reaches
// the file system, and only the movies on offer at that moment are served.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineUrlRequestJob;

namespace gamebox {

inline constexpr char kMovieScheme[] = "gamebox-movie";

class MovieSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  // The address at which the page finds the file at path, until it is withdrawn; a new one at
  // each call. The address ends in the file's name. The file is read when the page first asks
  // for it, apart from the program's thread (and respelled if it must be).
  QUrl Offer(const QString& path);
  // The movie at url is served no more; nothing for an address not on offer.
  void Withdraw(const QUrl& url);
  // Whether url is an address on offer.
  bool Offers(const QUrl& url) const;

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  struct Movie {
    QString name;      // the file's name
    QString path;      // the file
    QByteArray bytes;  // what the page gets, once ready
    bool ready = false;
    QList<QPointer<QWebEngineUrlRequestJob>> waiting;  // requests that came before
  };
  void Ready(const QString& token, const QByteArray& bytes);
  static void Reply(QWebEngineUrlRequestJob* job, const Movie& movie);

  QHash<QString, Movie> movies_;  // by token
};

// The handler of the player's profile (see PlayerProfile), made once for the process.
MovieSchemeHandler& PlayerMovies();

}  // namespace gamebox
