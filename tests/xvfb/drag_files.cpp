// A drag source for window tests, as a file manager is one: a small window titled "拖放来源" in
// the screen's top-left corner that, pressed with the left button, drags the files (or other
// addresses) given on its command line as text/uri-list through the X server's XDND protocol.
// The test moves the mouse and lets go where it drops them (xdotool); the program then says on
// its standard output how the drop target answered ("dropped" or "refused"), hides and ends a
// few seconds later.
//
//   drag_files URL...
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <utility>

namespace {

class DragSource : public QLabel {
 public:
  explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
    setWindowTitle(QStringLiteral("拖放来源"));
    setText(QStringLiteral("拖我"));
    setAlignment(Qt::AlignCenter);
    setFixedSize(160, 100);
    move(0, 0);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls(urls_);
    drag->setMimeData(data);
    const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
    std::printf("%s\n", done == Qt::IgnoreAction ? "refused" : "dropped");
    std::fflush(stdout);
    // The drop is over for the source before the target has asked for the files (as with any
    // X drag source, the data is fetched afterwards): the source stays a while to hand them
    // over, as a file manager would.
    hide();
    QTimer::singleShot(5000, qApp, &QApplication::quit);
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QList<QUrl> urls;
  for (const QString& argument : QApplication::arguments().mid(1)) {
    urls << QUrl::fromUserInput(argument, QString(), QUrl::AssumeLocalFile);
  }
  DragSource source(urls);
  source.show();
  return QApplication::exec();
}
