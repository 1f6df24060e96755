// The advertisement banner: a web view without context menu, scroll bars or error page, whose
// loading gives up after a time-out so that a server that never answers leaves it blank.
#pragma once

#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

namespace gamebox {

class BannerView : public QWebEngineView {
  Q_OBJECT

 public:
  explicit BannerView(QWidget* parent = nullptr);
  void Navigate(const QUrl& url);
  // How long a page may take to load before it is given up (15 s unless set).
  void SetTimeout(int milliseconds) { timeout_.setInterval(milliseconds); }
  int Timeout() const { return timeout_.interval(); }

 private:
  QTimer timeout_;
};

}  // namespace gamebox
