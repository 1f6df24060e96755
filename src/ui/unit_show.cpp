#include "ui/unit_show.h"

#include <QBitmap>
#include <QLabel>
#include <QRegion>
#include <QScreen>
#include <QShowEvent>

#include "common/program_info.h"
#include "common/settings.h"
#include "platform/error_box.h"

namespace gamebox {

TFrmShow* FrmShow = nullptr;

namespace {

// The artwork's colour key: pixels of exactly this colour are not part of the window.
const QColor kTransparentColor(255, 0, 255);

QRegion OpaqueRegion(const QPixmap& picture) {
  return QRegion(picture.createMaskFromColor(kTransparentColor, Qt::MaskInColor));
}

// The form's boxes were measured for 宋体. Where the font that stands in for it needs more room, a
// label grows right and down from its place rather than cut its text; the window's edge still
// cuts what goes past it.
void GrowToText(QLabel* label) {
  label->ensurePolished();
  label->resize(label->size().expandedTo(label->sizeHint()));
}

}  // namespace

TFrmShow::TFrmShow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setupUi(this);
  // The splash must never be what ends the program, whichever window closes last.
  setAttribute(Qt::WA_QuitOnClose, false);
  RunHandler([this] { FormCreate(); });
}

void TFrmShow::FormCreate() {
  // config.dat's title is shown as it is, never read as markup.
  LblGameTitle->setTextFormat(Qt::PlainText);
  LblTitle->setTextFormat(Qt::PlainText);
  LblGameTitle->setText(ReadConfig(QStringLiteral("App"), QStringLiteral("Title")));
  LblTitle->setText(LblGameTitle->text());
  // The labels size themselves to their text; a title too long for the window is cut at its edge.
  LblGameTitle->adjustSize();
  LblTitle->adjustSize();
  RzURLLabel1->setText(SiteUrl);
  RzURLLabel1->SetUrl(SiteUrl);
  LblVersion->setText(VersionText);
  GrowToText(RzURLLabel1);
  GrowToText(LblVersion);
}

void TFrmShow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) RunHandler([this] { FormShow(); });
}

void TFrmShow::FormShow() {
  // Image1 takes the size of its picture, the window the size of Image1.
  const QPixmap picture = Image1->pixmap();
  if (!picture.isNull()) {
    Image1->resize(picture.size());
    setMask(OpaqueRegion(picture));
  }
  resize(Image1->width(), Image1->height());
  // Centred at its final size, on the screen the program starts on.
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

}  // namespace gamebox
