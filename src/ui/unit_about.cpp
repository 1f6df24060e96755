#include "ui/unit_about.h"

#include <QFont>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>

#include "common/program_info.h"
#include "platform/error_box.h"
#include "platform/link_label.h"
#include "ui/form_look.h"

namespace gamebox {

namespace {

// The links size themselves to their text, as the labels of the form do.
void FitToText(QLabel* label) {
  label->ensurePolished();
  label->resize(label->sizeHint());
}

}  // namespace

TFrmAbout::TFrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setupUi(this);
  SetFormFont(this);
  setFixedSize(266, 120);
  // First in the tab order: Enter or the space bar closes the dialog at once.
  Button1->setFocus();
  connect(Button1, &QPushButton::clicked, this, [this] { RunHandler([this] { Button1Click(); }); });
  RunHandler([this] { FormCreate(); });
}

void TFrmAbout::FormCreate() {
  RzURLLabel1->setText(SiteUrl);
  RzURLLabel1->SetUrl(SiteUrl);
  RzURLLabel2->setText(ContactMail);
  RzURLLabel2->SetUrl(QStringLiteral("mailto:") + ContactMail);
  FitLinks();
}

void TFrmAbout::FitLinks() {
  // The form is laid out for "宋体", whose Latin letters are half as wide as a Chinese character.
  // Where that face is missing the address would fall back on a wider face and be cut at the
  // right edge: the links take a face of the same half-width Latin, and should even that not
  // fit, a smaller size. The dialog keeps its size and layout.
  const int room = width() - RzURLLabel1->x() - Bevel1->x();
  for (QLabel* link : {RzURLLabel1, RzURLLabel2}) {
    QFont font = link->font();
    font.setFamilies({font.family(), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                      QStringLiteral("Noto Sans Mono CJK SC")});
    link->setFont(font);
    constexpr int kSmallest = 9;
    while (link->sizeHint().width() > room && font.pixelSize() > kSmallest) {
      font.setPixelSize(font.pixelSize() - 1);
      link->setFont(font);
    }
    FitToText(link);
  }
}

void TFrmAbout::Button1Click() { close(); }

void TFrmAbout::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  // Centred on the screen, not over the window that opened it.
  CentreOnScreen(this);
}

void ShowAbout(QWidget* owner) {
  QWidget* window = owner != nullptr ? owner->window() : nullptr;
  // Guarded: should the owner go while the dialog is up, the dialog goes with it.
  QPointer<TFrmAbout> about = new TFrmAbout(window);
  // Modal to its owner only: an application-modal dialog would also lock the tray icon's menu.
  about->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  about->exec();
  delete about.data();
}

}  // namespace gamebox
