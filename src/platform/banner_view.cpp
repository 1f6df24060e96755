#include "platform/banner_view.h"

#include <QEvent>
#include <QShowEvent>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWindow>
#include <utility>

#include "platform/web_rendering.h"

namespace gamebox {

namespace {
constexpr int kDefaultTimeoutMs = 15000;
}

BannerView::BannerView(QWidget* parent) : QWebEngineView(WithWebRendering(parent)) {
  setContextMenuPolicy(Qt::NoContextMenu);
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
  pending_ = url;
  QWindow* window = isVisible() ? this->window()->windowHandle() : nullptr;
  if (window == nullptr || window->isExposed()) {
    LoadSoon();
    return;
  }
  // Shown, but its window not yet on screen: the window's first picture comes first.
  if (awaited_ != window) {
    if (awaited_) awaited_->removeEventFilter(this);
    awaited_ = window;
    window->installEventFilter(this);
  }
}

bool BannerView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == awaited_ && event->type() == QEvent::Expose && awaited_->isExposed()) {
    awaited_->removeEventFilter(this);
    awaited_ = nullptr;
    // The window paints itself while its expose is handled; the load comes after that.
    LoadSoon();
  }
  return QWebEngineView::eventFilter(watched, event);
}

void BannerView::showEvent(QShowEvent* event) {
  if (page_made_) {
    QWebEngineView::showEvent(event);
  } else {
    QWidget::showEvent(event);  // NOLINT(bugprone-parent-virtual-call): no page to tell yet
  }
}

void BannerView::hideEvent(QHideEvent* event) {
  if (page_made_) {
    QWebEngineView::hideEvent(event);
  } else {
    QWidget::hideEvent(event);  // NOLINT(bugprone-parent-virtual-call)
  }
}

// Once the event in hand is over. A second call meanwhile finds nothing left to load.
void BannerView::LoadSoon() { QTimer::singleShot(0, this, &BannerView::LoadPending); }

void BannerView::LoadPending() {
  if (pending_.isEmpty()) return;
  if (!page_made_) {
    page_made_ = true;
    QWebEngineSettings* settings = page()->settings();
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    // The banner is looked at, not typed into: its loading must not pull the keyboard away from
    // what the user works in.
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    // The page learns that it is on screen, as the view's own showing would have told it.
    if (isVisible()) {
      QShowEvent shown;
      QWebEngineView::showEvent(&shown);
    }
  }
  timeout_.start();
  load(std::exchange(pending_, QUrl()));
}

}  // namespace gamebox
