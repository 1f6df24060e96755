#include "platform/skin_list_view.h"

#include <QIcon>
#include <QItemSelection>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cstdint>

#include "platform/image_list.h"
#include "platform/plain_text.h"

namespace gamebox {

namespace {

// The list message carries each spacing in 16 bits; 0xFFFF (-1) stands for the default.
constexpr int kDefaultSpacing = 0xFFFF;

int CutTo16Bits(int value) { return static_cast<int>(static_cast<uint16_t>(value)); }

bool IsDefault(int spacing) { return spacing == 0 || spacing == kDefaultSpacing; }

// An item whose picture comes from the view's image list each time the view draws it, so that
// only the items on screen cost a decoded picture. A picture set on the item itself (a
// favourite's mark) is drawn instead.
class ImageListItem : public QListWidgetItem {
 public:
  ImageListItem(const QString& caption, int image_index)
      : QListWidgetItem(caption), image_index_(image_index) {}

  QVariant data(int role) const override {
    if (role == SkinListView::kImageIndexRole) return image_index_;
    QVariant own = QListWidgetItem::data(role);
    if (own.isValid()) return own;
    // The info tip shows the whole caption where the cell cuts it short, as it is.
    if (role == Qt::ToolTipRole) return PlainToolTip(text());
    if (role == Qt::DecorationRole) {
      const auto* view = static_cast<const SkinListView*>(listWidget());
      const ImageList* images = view != nullptr ? view->Images() : nullptr;
      if (images != nullptr && image_index_ >= 0 && image_index_ < images->Count()) {
        return QIcon(images->Pixmap(image_index_));
      }
    }
    return own;
  }

 private:
  int image_index_;
};

}  // namespace

SkinListView::SkinListView(QWidget* parent) : QListWidget(parent) {
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setWrapping(true);
  setWordWrap(true);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFrameShape(QFrame::NoFrame);
  // The pointer turns into a hand over an item, as in a list whose items open with one click.
  viewport()->setMouseTracking(true);

  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            for (const QModelIndex& index : deselected.indexes()) {
              if (QListWidgetItem* changed = item(index.row())) emit SelectItem(changed, false);
            }
            for (const QModelIndex& index : selected.indexes()) {
              if (QListWidgetItem* changed = item(index.row())) emit SelectItem(changed, true);
            }
          });
  ApplyImageSize();
}

void SkinListView::SetImageList(const ImageList* images) {
  images_ = images;
  ApplyImageSize();
}

QListWidgetItem* SkinListView::AddItem(const QString& caption, int image_index) {
  ApplyImageSize();
  auto* added = new ImageListItem(caption, image_index);
  added->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  addItem(added);
  return added;
}

int SkinListView::ImageIndex(const QListWidgetItem* item) {
  const QVariant index = item->data(kImageIndexRole);
  return index.isValid() ? index.toInt() : -1;
}

void SkinListView::SetIconSpacing(int cx, int cy) {
  spacing_ = QSize(CutTo16Bits(cx), CutTo16Bits(cy));
  ApplyImageSize();
}

void SkinListView::ApplyImageSize() {
  const QSize image = images_ != nullptr ? images_->Size() : QSize(32, 32);
  if (iconSize() != image) setIconSize(image);
  // The default cell leaves room around the icon and for two lines of caption under it.
  const int text_lines = 2 * fontMetrics().height();
  const QSize cell(
      IsDefault(spacing_.width()) ? image.width() + 16 : spacing_.width(),
      IsDefault(spacing_.height()) ? image.height() + text_lines + 8 : spacing_.height());
  if (gridSize() != cell) setGridSize(cell);
}

void SkinListView::paintEvent(QPaintEvent* event) {
  bool default_draw = true;
  {
    QPainter painter(viewport());
    emit CustomDraw(&painter, event->rect(), &default_draw);
  }
  if (default_draw) QListWidget::paintEvent(event);
}

void SkinListView::changeEvent(QEvent* event) {
  QListWidget::changeEvent(event);
  // The default cell height follows the caption font.
  if (event->type() == QEvent::FontChange) ApplyImageSize();
}

void SkinListView::mouseMoveEvent(QMouseEvent* event) {
  UpdateCursor(event->position().toPoint());
  QListWidget::mouseMoveEvent(event);
}

void SkinListView::leaveEvent(QEvent* event) {
  viewport()->unsetCursor();
  QListWidget::leaveEvent(event);
}

void SkinListView::UpdateCursor(const QPoint& position) {
  if (indexAt(position).isValid()) {
    viewport()->setCursor(Qt::PointingHandCursor);
  } else {
    viewport()->unsetCursor();
  }
}

}  // namespace gamebox
