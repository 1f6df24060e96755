/*
 * A dialog that lists each game of the collection that has saves, with size and last save time,
 * and clears, backs up or restores them through GameSaves. Only saves whose movie appears in
 * titles_ are listed. Refill rebuilds the list and the buttons' states after every change.
 * before_change_ runs before each clear, backup or restore. AskAndClearSaves is the shared
 * confirm-then-clear step, and failures are reported as notices rather than thrown.
 */
#include "ui/saves_dialog.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/shell.h"
#include "ui/form_look.h"

namespace gamebox {

namespace {

// Each row keeps its movie key in column 0, so the key stays with the row whatever order sorting
// gives; SelectedMovie reads it back.
constexpr int kMovieRole = Qt::UserRole;

// Kilobytes round up and megabytes show one decimal: 500 gives "500 字节", 1025 gives
// (1025+1023)/1024 = 2, so "2 KB", and 1572864 gives "1.5 MB".
QString SizeText(qint64 bytes) {
  if (bytes < 1024) return QStringLiteral("%1 字节").arg(bytes);
  if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
  return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

bool Confirm(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("存档管理"), text,
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setTextFormat(Qt::PlainText);  // names games, whose titles are never markup
  box.button(QMessageBox::Yes)->setText(QStringLiteral("确定"));
  box.button(QMessageBox::No)->setText(QStringLiteral("取消"));
  // No is the default, so pressing Enter does not confirm a step that cannot be undone.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace

// Returns true only when the user confirmed and Clear succeeded. A refusal returns false without a
// notice; a failed clear shows one.
bool AskAndClearSaves(QWidget* parent, GameSaves& saves, const QString& movie,
                      const QString& title) {
  if (!Confirm(parent, QStringLiteral("确定要清除“%1”的存档吗？清除后无法找回。").arg(title))) {
    return false;
  }
  if (!saves.Clear(movie)) {
    ShowNotice(3, QStringLiteral("“%1”的存档无法清除。").arg(title));
    return false;
  }
  return true;
}

SavesDialog::SavesDialog(GameSaves& saves, const CollectionFacts& collection,
                         const QMap<QString, QString>& titles, std::function<void()> before_change,
                         QWidget* parent)
    : QDialog(parent),
      saves_(saves),
      collection_(collection),
      titles_(titles),
      before_change_(std::move(before_change)) {
  setObjectName(QStringLiteral("SavesDialog"));
  setWindowTitle(QStringLiteral("存档管理"));
  SetFormFont(this);
  auto* layout = new QVBoxLayout(this);
  Caption = new QLabel(this);
  layout->addWidget(Caption);
  GameList = new QTreeWidget(this);
  GameList->setObjectName(QStringLiteral("GameList"));
  GameList->setHeaderLabels(
      {QStringLiteral("游戏"), QStringLiteral("大小"), QStringLiteral("最后保存")});
  GameList->setRootIsDecorated(false);
  GameList->setSortingEnabled(true);
  GameList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  layout->addWidget(GameList);

  auto* buttons = new QHBoxLayout();
  ClearButton = new QPushButton(QStringLiteral("清除存档"), this);
  BackupButton = new QPushButton(QStringLiteral("备份存档…"), this);
  RestoreButton = new QPushButton(QStringLiteral("恢复存档…"), this);
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  buttons->addWidget(ClearButton);
  buttons->addStretch();
  buttons->addWidget(BackupButton);
  buttons->addWidget(RestoreButton);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  resize(520, 360);

  connect(ClearButton, &QPushButton::clicked, this, &SavesDialog::ClearClick);
  connect(BackupButton, &QPushButton::clicked, this, &SavesDialog::BackupClick);
  connect(RestoreButton, &QPushButton::clicked, this, &SavesDialog::RestoreClick);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // Clearing needs a selected row; Refill sets the same state after each rebuild.
  connect(GameList, &QTreeWidget::itemSelectionChanged, this,
          [this] { ClearButton->setEnabled(!SelectedMovie().isEmpty()); });
  Refill();
}

void SavesDialog::Refill() {
  GameList->clear();
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  for (const GameSaves::Game& game : saves_.Games()) {
    // Saves of movies without a title are neither listed nor counted when deciding whether a
    // backup is offered.
    if (!titles_.contains(game.movie)) continue;
    auto* row = new QTreeWidgetItem(GameList);
    row->setText(0, titles_.value(game.movie));
    row->setData(0, kMovieRole, game.movie);
    row->setText(1, SizeText(game.bytes));
    row->setText(2, chinese.toString(game.written, QStringLiteral("yyyy-MM-dd HH:mm")));
  }
  GameList->sortItems(0, Qt::AscendingOrder);
  ClearButton->setEnabled(!SelectedMovie().isEmpty());
  // Backup needs at least one listed game. Restore stays enabled because it can add saves to an
  // empty list.
  const bool any = GameList->topLevelItemCount() > 0;
  BackupButton->setEnabled(any);
  Caption->setText(any ? QStringLiteral("本游戏合集中有存档的游戏：")
                       : QStringLiteral("本游戏合集中还没有游戏存档。"));
}

QString SavesDialog::SelectedMovie() const {
  const QList<QTreeWidgetItem*> selected = GameList->selectedItems();
  return selected.isEmpty() ? QString() : selected.first()->data(0, kMovieRole).toString();
}

void SavesDialog::ClearClick() {
  const QString movie = SelectedMovie();
  if (movie.isEmpty()) return;
  // This runs before the confirmation, so it happens even when the user then cancels.
  if (before_change_) before_change_();
  // The result is not needed: Refill shows the outcome either way and drops the selection.
  AskAndClearSaves(this, saves_, movie, titles_.value(movie));
  Refill();
}

void SavesDialog::BackupClick() {
  // For example, the collection's title, then "-存档备份-", then today's date as yyyyMMdd. An empty
  // title uses "游戏合集".
  const QString name =
      QStringLiteral("%1-存档备份-%2.zip")
          .arg(collection_.title.isEmpty() ? QStringLiteral("游戏合集") : collection_.title,
               QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("备份存档"),
                                                    QDir::homePath() + QLatin1Char('/') + name,
                                                    QStringLiteral("存档备份 (*.zip)"));
  // An empty path means the file dialog was cancelled.
  if (!path.isEmpty()) BackupTo(path);
}

void SavesDialog::RestoreClick() {
  const QString path = QFileDialog::getOpenFileName(
      this, QStringLiteral("恢复存档"), QDir::homePath(), QStringLiteral("存档备份 (*.zip)"));
  if (path.isEmpty()) return;
  if (!Confirm(this, QStringLiteral(
                         "恢复后，备份中各个游戏现有的存档将被备份里的存档替换。确定恢复吗？"))) {
    return;
  }
  RestoreFrom(path);
}

void SavesDialog::BackupTo(const QString& path) {
  if (before_change_) before_change_();
  try {
    saves_.Backup(path, collection_);
    ShowNotice(2, QStringLiteral("存档已备份到 %1").arg(path));
  } catch (const SavesError& error) {
    ShowNotice(3, QString::fromUtf8(error.what()));
  }
}

void SavesDialog::RestoreFrom(const QString& path) {
  if (before_change_) before_change_();
  try {
    // Restore returns how many games' saves it restored, and the notice reports that count.
    const int games = saves_.Restore(path, collection_);
    ShowNotice(2, QStringLiteral("已恢复 %1 个游戏的存档。").arg(games));
  } catch (const SavesError& error) {
    ShowNotice(3, QString::fromUtf8(error.what()));
  }
  // The list is rebuilt whether or not the restore threw.
  Refill();
}

}  // namespace gamebox
