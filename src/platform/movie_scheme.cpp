#include "platform/movie_scheme.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "swf/generic_fonts.h"

namespace gamebox {

namespace {

// The web engine learns of a scheme only before it starts: this runs as the application is
// made, in every program that links the player (the program, its tools, tests and benches).
// Fetched from the player's local page, the scheme takes part in CORS (the web engine answers
// for it), and no page from elsewhere may ask it for anything.
void RegisterMovieScheme() {
  QWebEngineUrlScheme scheme(kMovieScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                  QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}
Q_COREAPP_STARTUP_FUNCTION(RegisterMovieScheme)

const QString kHost = QStringLiteral("localhost");

// A token nobody can guess: 128 bits from the system's source.
QString NewToken() {
  std::array<quint32, 4> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  QString token;
  for (const quint32 word : words) token += QStringLiteral("%1").arg(word, 8, 16, QChar(u'0'));
  return token;
}

// The token and the file name an address of the scheme names; empty for any other address.
std::pair<QString, QString> TokenAndName(const QUrl& url) {
  if (url.scheme() != QLatin1String(kMovieScheme) || url.host() != kHost) return {};
  const QString path = url.path(QUrl::FullyDecoded);
  const qsizetype cut = path.indexOf(u'/', 1);
  if (!path.startsWith(u'/') || cut < 0) return {};
  return {path.mid(1, cut - 1), path.mid(cut + 1)};
}

}  // namespace

namespace {

// The movie the page gets for the file at path: its bytes as stored, or respelled.
QByteArray MovieBytes(const QString& path) {
  QFile file(path);
  // A file that cannot be read gives the page nothing, and the player says it cannot play it.
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray stored = file.readAll();
  const auto* const data = reinterpret_cast<const uint8_t*>(stored.constData());
  const std::optional<std::vector<uint8_t>> respelled =
      swf::RespellGenericFonts(std::span(data, static_cast<std::size_t>(stored.size())));
  if (!respelled) return stored;
  return QByteArray(reinterpret_cast<const char*>(respelled->data()),
                    static_cast<qsizetype>(respelled->size()));
}

}  // namespace

QUrl MovieSchemeHandler::Offer(const QString& path) {
  const QString token = NewToken();
  movies_.insert(token, Movie{QFileInfo(path).fileName(), path, {}, false, {}});
  QUrl url;
  url.setScheme(QString::fromLatin1(kMovieScheme));
  url.setHost(kHost);
  url.setPath(u'/' + token + u'/' + QFileInfo(path).fileName(), QUrl::DecodedMode);
  return url;
}

void MovieSchemeHandler::Ready(const QString& token, const QByteArray& bytes) {
  const auto movie = movies_.find(token);
  if (movie == movies_.end()) return;  // withdrawn meanwhile
  movie->bytes = bytes;
  movie->ready = true;
  for (const QPointer<QWebEngineUrlRequestJob>& job : std::exchange(movie->waiting, {})) {
    if (job) Reply(job, *movie);
  }
}

void MovieSchemeHandler::Withdraw(const QUrl& url) {
  const auto movie = movies_.find(TokenAndName(url).first);
  if (movie == movies_.end()) return;
  for (const QPointer<QWebEngineUrlRequestJob>& job : movie->waiting) {
    if (job) job->fail(QWebEngineUrlRequestJob::UrlNotFound);
  }
  movies_.erase(movie);
}

bool MovieSchemeHandler::Offers(const QUrl& url) const {
  const auto [token, name] = TokenAndName(url);
  const auto movie = movies_.constFind(token);
  // Within the movie's token only the movie itself: a game's relative address (a file beside
  // it) gets nothing.
  return movie != movies_.constEnd() && !name.isEmpty() && name == movie->name;
}

void MovieSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET" || !Offers(url)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const QString token = TokenAndName(url).first;
  Movie& movie = movies_[token];
  if (movie.ready) {
    Reply(job, movie);
    return;
  }
  movie.waiting.append(job);
  if (movie.waiting.size() > 1) return;  // being read
  // Read, unpacked and packed again (where it must be respelled) on a thread of its own: a large
  // movie takes a while, and the window and the page go on meanwhile.
  std::thread([this, token, path = movie.path] {
    QByteArray bytes = MovieBytes(path);
    QMetaObject::invokeMethod(
        this, [this, token, bytes = std::move(bytes)] { Ready(token, bytes); },
        Qt::QueuedConnection);
  }).detach();
}

void MovieSchemeHandler::Reply(QWebEngineUrlRequestJob* job, const Movie& movie) {
  if (movie.bytes.isEmpty()) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  // The web engine gives the buffer's size as the answer's length.
  auto* buffer = new QBuffer(job);
  buffer->setData(movie.bytes);  // shared, not copied
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArrayLiteral("application/x-shockwave-flash"), buffer);
}

MovieSchemeHandler& PlayerMovies() {
  // Never destroyed, as the profile it serves (see PlayerProfile).
  static auto* const handler = new MovieSchemeHandler;
  return *handler;
}

}  // namespace gamebox
