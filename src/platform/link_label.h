// A label that shows an address and opens it through the shell when clicked.
#pragma once

#include <QLabel>
#include <QString>

namespace gamebox {

class LinkLabel : public QLabel {
  Q_OBJECT
  // Set once the label's link has been opened. Forms colour their links with it, for instance
  // gamebox--LinkLabel[visited="true"] { color: purple; }.
  Q_PROPERTY(bool visited READ Visited)

 public:
  explicit LinkLabel(QWidget* parent = nullptr);
  void SetUrl(const QString& url) { url_ = url; }
  QString Url() const { return url_; }
  bool Visited() const { return visited_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString url_;
  bool visited_ = false;
};

}  // namespace gamebox
