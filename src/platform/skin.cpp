#include "platform/skin.h"

#include <QApplication>
#include <QFile>

namespace gamebox {

void SkinData::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (!active) {
    qApp->setStyleSheet(QString());
    return;
  }
  // A skin that cannot be read leaves the program in its plain look; nothing to report.
  QFile file(skin_file_);
  if (skin_file_.isEmpty() || !file.open(QIODevice::ReadOnly)) return;
  qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
}

}  // namespace gamebox
