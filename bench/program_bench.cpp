#include "program_bench.h"

#include <QApplication>
#include <QImage>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "common/folders.h"
#include "ui/unit_main.h"

namespace gamebox_bench {

namespace {

// The list's first paint after the main window came up is the moment the user sees the list.
class ListShownProbe : public QObject {
 public:
  explicit ListShownProbe(const std::function<void()>& then) : then_(then) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!reported_ && event->type() == QEvent::Paint && gamebox::FrmMain != nullptr &&
        watched == gamebox::FrmMain->ListViewSkin->viewport() &&
        gamebox::FrmMain->ListViewSkin->isVisible()) {
      reported_ = true;
      std::printf("shown %d\n", gamebox::FrmMain->ListViewSkin->count());
      std::fflush(stdout);
      // Once the paint is over.
      QMetaObject::invokeMethod(
          gamebox::FrmMain,
          [this] {
            if (then_) then_();
            gamebox::FrmMain->close();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  std::function<void()> then_;
  bool reported_ = false;
};

}  // namespace

void WriteProgramFiles(const std::filesystem::path& dir) {
  const std::filesystem::path config = dir / "config.dat";
  std::ofstream out(config, std::ios::binary);
  out << "[App]\nTitle=Benchmark\nImgWidth=130\nImgHeight=91\nLstViewW=150\nLstViewH=132\n";
  if (!out) throw std::runtime_error("cannot write " + config.string());
  QImage tile(32, 32, QImage::Format_RGB32);
  tile.fill(QColor(240, 244, 248));
  if (!tile.save(QString::fromStdString((dir / "blk.bmp").string()), "BMP")) {
    throw std::runtime_error("cannot write blk.bmp");
  }
}

int RunProgramUntilListShown(int argc, char** argv, const std::filesystem::path& dir,
                             const std::function<void()>& then) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  gamebox::OverrideAppDir(QString::fromStdString(dir.string()));
  ListShownProbe probe(then);
  application.installEventFilter(&probe);
  return gamebox::RunProgram();
}

}  // namespace gamebox_bench
