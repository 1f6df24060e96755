// The advertisement banner: a web view without context menu, scroll bars or error page, whose
// loading gives up after a time-out so that a server that never answers leaves it blank.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

class QWindow;

namespace gamebox {

class BannerView : public QWebEngineView {
  Q_OBJECT

 public:
  explicit BannerView(QWidget* parent = nullptr);
  // Loads the page once the window around the banner is on screen (at once when the banner is
  // not shown): the web engine takes a quarter of a second to start, which the program's first
  // picture does not wait for.
  void Navigate(const QUrl& url);
  // How long a page may take to load before it is given up (15 s unless set).
  void SetTimeout(int milliseconds) { timeout_.setInterval(milliseconds); }
  int Timeout() const { return timeout_.interval(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Qt's web view makes its page, and the web engine with it, as soon as it is shown; before the
  // first address these are a plain widget's.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void LoadSoon();
  void LoadPending();

  QTimer timeout_;
  QUrl pending_;
  QPointer<QWindow> awaited_;  // the window whose exposure the load waits for
  bool page_made_ = false;
};

}  // namespace gamebox
