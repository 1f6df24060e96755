#include "platform/skin_list_view.h"

#include <QItemSelection>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cstdint>
#include <utility>

#include "platform/image_list.h"

namespace gamebox {

namespace {

// The list message carries each spacing in 16 bits; 0xFFFF (-1) stands for the default.
constexpr int kDefaultSpacing = 0xFFFF;

int CutTo16Bits(int value) { return static_cast<int>(static_cast<uint16_t>(value)); }

bool IsDefault(int spacing) { return spacing == 0 || spacing == kDefaultSpacing; }

}  // namespace

SkinListView::SkinListView(QWidget* parent) : QListView(parent) {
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

  ApplyImageSize();
}

void SkinListView::setModel(QAbstractItemModel* model) {
  QListView::setModel(model);
  // The image list may have taken another size since: the new rows are drawn at its size.
  if (model != nullptr) {
    connect(model, &QAbstractItemModel::modelReset, this, &SkinListView::ApplyImageSize);
    connect(model, &QAbstractItemModel::rowsInserted, this, &SkinListView::ApplyImageSize);
  }
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            for (const QModelIndex& index : deselected.indexes()) emit SelectItem(index, false);
            for (const QModelIndex& index : selected.indexes()) emit SelectItem(index, true);
          });
}

int SkinListView::count() const { return model() != nullptr ? model()->rowCount() : 0; }

int SkinListView::currentRow() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

void SkinListView::setCurrentRow(int row) {
  if (model() == nullptr) return;
  setCurrentIndex(model()->index(row, 0));
}

bool SkinListView::MoveCurrent(int key) {
  if (model() == nullptr || count() == 0) return false;
  QModelIndex next;
  if (!currentIndex().isValid()) {
    next = model()->index(0, 0);
  } else {
    static const std::pair<int, CursorAction> kMoves[] = {{Qt::Key_Up, MoveUp},
                                                          {Qt::Key_Down, MoveDown},
                                                          {Qt::Key_Left, MoveLeft},
                                                          {Qt::Key_Right, MoveRight}};
    for (const auto& [moved_by, action] : kMoves) {
      if (moved_by == key) next = moveCursor(action, Qt::NoModifier);
    }
  }
  if (!next.isValid() || next == currentIndex()) return false;
  selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
  scrollTo(next);
  return true;
}

void SkinListView::SetImageList(const ImageList* images) {
  images_ = images;
  ApplyImageSize();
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

void SkinListView::keyboardSearch(const QString& search) { Q_UNUSED(search); }

void SkinListView::paintEvent(QPaintEvent* event) {
  bool default_draw = true;
  {
    QPainter painter(viewport());
    emit CustomDraw(&painter, event->rect(), &default_draw);
  }
  if (default_draw) QListView::paintEvent(event);
}

void SkinListView::changeEvent(QEvent* event) {
  QListView::changeEvent(event);
  // The default cell height follows the caption font.
  if (event->type() == QEvent::FontChange) ApplyImageSize();
}

void SkinListView::mousePressEvent(QMouseEvent* event) {
  // A press beside the items takes the selection away. Qt's view did so itself in single selection
  // up to 6.4; from 6.8 on it keeps the selection there.
  if (!indexAt(event->position().toPoint()).isValid()) clearSelection();
  QListView::mousePressEvent(event);
}

void SkinListView::mouseMoveEvent(QMouseEvent* event) {
  UpdateCursor(event->position().toPoint());
  QListView::mouseMoveEvent(event);
}

void SkinListView::leaveEvent(QEvent* event) {
  viewport()->unsetCursor();
  QListView::leaveEvent(event);
}

void SkinListView::UpdateCursor(const QPoint& position) {
  if (indexAt(position).isValid()) {
    viewport()->setCursor(Qt::PointingHandCursor);
  } else {
    viewport()->unsetCursor();
  }
}

}  // namespace gamebox
