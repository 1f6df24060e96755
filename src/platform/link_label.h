// A label that shows an address and opens it through the shell when clicked.
#pragma once

#include <QLabel>
#include <QString>

namespace gamebox {

class LinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit LinkLabel(QWidget* parent = nullptr);
  void SetUrl(const QString& url) { url_ = url; }
  QString Url() const { return url_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString url_;
};

}  // namespace gamebox
