#include "platform/banner_view.h"

#include <QWebEnginePage>
#include <QWebEngineSettings>

#include "platform/web_rendering.h"

namespace gamebox {

namespace {
constexpr int kDefaultTimeoutMs = 15000;
}

BannerView::BannerView(QWidget* parent) : QWebEngineView(WithWebRendering(parent)) {
  setContextMenuPolicy(Qt::NoContextMenu);
  QWebEngineSettings* settings = page()->settings();
  settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
  // The banner is looked at, not typed into: its loading must not pull the keyboard away from
  // what the user works in.
  settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);

  timeout_.setSingleShot(true);
  timeout_.setInterval(kDefaultTimeoutMs);
  connect(this, &QWebEngineView::loadFinished, &timeout_, &QTimer::stop);
  // A server that accepts and never answers would leave the banner loading for good: give up and
  // show nothing.
  connect(&timeout_, &QTimer::timeout, this, [this] {
    stop();
    setUrl(QUrl(QStringLiteral("about:blank")));
  });
}

void BannerView::Navigate(const QUrl& url) {
  timeout_.start();
  load(url);
}

}  // namespace gamebox
