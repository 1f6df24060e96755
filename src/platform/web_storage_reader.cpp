#include "platform/web_storage_reader.h"

#include <QDir>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "platform/web_rendering.h"

namespace gamebox {

namespace {

Q_LOGGING_CATEGORY(lcStorage, "gamebox.state", QtInfoMsg)

// A profile that has not answered by then is not going to.
constexpr int kReadTimeoutMs = 20000;

QWebEngineProfile* ProfileFor(const QString& folder) {
  // Never destroyed: Qt WebEngine 6.4 reads freed memory while it destroys a profile kept on
  // disk, and the process's end frees it anyway.
  static auto* const profiles = new QHash<QString, QWebEngineProfile*>();
  QWebEngineProfile*& profile = (*profiles)[folder];
  if (profile == nullptr) {
    const QString name = QStringLiteral("saves-before-%1").arg(profiles->size());
    profile = new QWebEngineProfile(name);
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(folder + QStringLiteral("/../cache"));
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  }
  return profile;
}

}  // namespace

WebStorageReader::WebStorageReader(const QString& storage_folder, QObject* parent)
    : QObject(parent) {
  PrepareWebRendering();
  page_ = std::make_unique<QWebEnginePage>(ProfileFor(QDir::cleanPath(storage_folder)));
  connect(page_.get(), &QWebEnginePage::loadFinished, this, [this](bool ok) {
    if (done_) return;
    if (!ok) {
      Finish(false, {});
      return;
    }
    page_->runJavaScript(
        QStringLiteral("JSON.stringify(Object.fromEntries(Object.keys(localStorage)"
                       ".map((name) => [name, localStorage.getItem(name)])))"),
        [this](const QVariant& result) {
          const QJsonObject json = QJsonDocument::fromJson(result.toString().toUtf8()).object();
          QMap<QString, QString> entries;
          for (auto entry = json.constBegin(); entry != json.constEnd(); ++entry) {
            entries.insert(entry.key(), entry.value().toString());
          }
          Finish(result.typeId() == QMetaType::QString, entries);
        });
  });
  QTimer::singleShot(kReadTimeoutMs, this, [this] {
    if (!done_) qCWarning(lcStorage, "the web engine's storage did not answer in time");
    Finish(false, {});
  });
  // An empty page of a local file's origin: the one the player's page had.
  page_->setHtml(QStringLiteral("<!DOCTYPE html><title></title>"),
                 QUrl(QStringLiteral("file:///saves-before.html")));
}

WebStorageReader::~WebStorageReader() = default;

void WebStorageReader::Finish(bool ok, const QMap<QString, QString>& entries) {
  if (done_) return;
  done_ = true;
  emit Finished(ok, entries);
}

}  // namespace gamebox
