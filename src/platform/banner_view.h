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
  ~BannerView() override;
  void Navigate(const QUrl& url);

 private:
  QTimer timeout_;
};

}  // namespace gamebox
