/*
 * Lets the user edit a KeyMapping by pressing the keys themselves. The tree has one row per
 * gamepad control, then one per keyboard remapping, and each row keeps a "pad:" or "key:" id under
 * kRowRole. Refill rebuilds the tree from mapping_ after every change. The buttons set capture_,
 * and an application-wide event filter then takes the key events meant for the dialog's window and
 * passes them to TakeKey, which updates mapping_ and ends the capture. A keyboard remapping takes
 * two keys in a row.
 */
#include "ui/key_settings_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "input/gamepad_reader.h"
#include "input/keys.h"
#include "ui/form_look.h"

namespace gamebox {

namespace {

// Item data role that holds the row id, which ChangeSelected and ClearSelected read back.
constexpr int kRowRole = Qt::UserRole + 1;
const QString kPadRow = QStringLiteral("pad:");
const QString kKeyRow = QStringLiteral("key:");
const QString kHint = QStringLiteral("选中一行，按“更改…”后按下要用的键；双击一行也可以。");

// A modifier alone is only taken when it is released; see eventFilter.
bool IsModifier(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
         key == Qt::Key_AltGr || key == Qt::Key_Meta;
}

}  // namespace

KeySettingsDialog::KeySettingsDialog(const QString& title, const QString& caption,
                                     const KeyMapping& mapping, const KeyMapping& fallback,
                                     QWidget* parent)
    : QDialog(parent), mapping_(mapping), fallback_(fallback) {
  setObjectName(QStringLiteral("KeySettingsDialog"));
  setWindowTitle(title);
  SetFormFont(this);
  auto* layout = new QVBoxLayout(this);
  Caption = new QLabel(caption, this);
  Caption->setWordWrap(true);
  layout->addWidget(Caption);
  Keys = new QTreeWidget(this);
  Keys->setObjectName(QStringLiteral("Keys"));
  Keys->setHeaderLabels({QStringLiteral("手柄按键 / 键盘按键"), QStringLiteral("游戏收到的键")});
  Keys->setRootIsDecorated(false);
  Keys->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  layout->addWidget(Keys);
  Status = new QLabel(kHint, this);
  layout->addWidget(Status);

  auto* buttons = new QHBoxLayout();
  ChangeButton = new QPushButton(QStringLiteral("更改…"), this);
  ClearButton = new QPushButton(QStringLiteral("清除"), this);
  AddButton = new QPushButton(QStringLiteral("添加键盘映射…"), this);
  DefaultButton = new QPushButton(QStringLiteral("恢复默认"), this);
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  for (QPushButton* button : {ChangeButton, ClearButton, AddButton, DefaultButton, ok, cancel}) {
    // Space and Return are keys a game may want: they must not press a button while one is taken.
    button->setAutoDefault(false);
  }
  buttons->addWidget(ChangeButton);
  buttons->addWidget(ClearButton);
  buttons->addWidget(AddButton);
  buttons->addWidget(DefaultButton);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  resize(560, 520);

  connect(ChangeButton, &QPushButton::clicked, this, &KeySettingsDialog::ChangeSelected);
  connect(ClearButton, &QPushButton::clicked, this, &KeySettingsDialog::ClearSelected);
  connect(AddButton, &QPushButton::clicked, this, &KeySettingsDialog::AddKeyboardKey);
  connect(DefaultButton, &QPushButton::clicked, this, &KeySettingsDialog::RestoreDefault);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Keys, &QTreeWidget::itemSelectionChanged, this, &KeySettingsDialog::UpdateButtons);
  // A double click takes the same path as the button, and the item and column arguments are
  // dropped.
  connect(Keys, &QTreeWidget::itemDoubleClicked, this, [this] { ChangeSelected(); });
  // The keys are taken before anything else in the program sees them (Esc included).
  QCoreApplication::instance()->installEventFilter(this);
  // Filled with nothing selected, so Change and Clear start disabled.
  Refill();
}

KeySettingsDialog::~KeySettingsDialog() {
  // The guard covers a dialog destroyed after the application object is gone, when instance() is
  // null.
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void KeySettingsDialog::Refill(const QString& select) {
  Keys->clear();
  QTreeWidgetItem* selected = nullptr;
  // Each id is compared with select, so the row just edited is selected again and scrolled into
  // view after the rebuild.
  const auto add = [&](const QString& row, const QString& label, const QString& key) {
    auto* item = new QTreeWidgetItem(Keys, {label, KeyLabel(key)});
    item->setData(0, kRowRole, row);
    if (row == select) selected = item;
  };
  // Every pad control gets a row whether it is mapped or not, while keyboard rows exist only for
  // keys in mapping_.keyboard.
  for (const PadControl& control : PadControls()) {
    const QString name = QString::fromLatin1(control.name);
    add(kPadRow + name, QString::fromUtf8(control.label), mapping_.pad.value(name));
  }
  for (auto entry = mapping_.keyboard.begin(); entry != mapping_.keyboard.end(); ++entry) {
    add(kKeyRow + entry.key(), QStringLiteral("键盘 ") + KeyLabel(entry.key()), entry.value());
  }
  if (selected != nullptr) {
    Keys->setCurrentItem(selected);
    Keys->scrollToItem(selected);
  }
  UpdateButtons();
}

void KeySettingsDialog::UpdateButtons() {
  QTreeWidgetItem* item = Keys->currentItem();
  // An item can be current without being selected, so both are checked.
  const bool selected = item != nullptr && item->isSelected();
  ChangeButton->setEnabled(selected && !Capturing());
  ClearButton->setEnabled(selected && !Capturing());
  AddButton->setEnabled(!Capturing());
  // Restoring the default is offered only while the mapping differs from it.
  DefaultButton->setEnabled(!Capturing() && !(mapping_ == fallback_));
}

void KeySettingsDialog::ChangeSelected() {
  QTreeWidgetItem* item = Keys->currentItem();
  if (item == nullptr) return;
  // The id is stored rather than the item because Refill deletes every item.
  capture_ = Capture::kRow;
  capture_row_ = item->data(0, kRowRole).toString();
  Status->setText(QStringLiteral("请按下“%1”要给游戏的键…（Esc 取消）").arg(item->text(0)));
  UpdateButtons();
}

void KeySettingsDialog::AddKeyboardKey() {
  capture_ = Capture::kKeyboardFrom;
  Status->setText(QStringLiteral("请按下键盘上要改的键…（Esc 取消）"));
  UpdateButtons();
}

void KeySettingsDialog::ClearSelected() {
  QTreeWidgetItem* item = Keys->currentItem();
  if (item == nullptr) return;
  const QString row = item->data(0, kRowRole).toString();
  if (row.startsWith(kPadRow)) {
    // The control stays, pressing nothing.
    mapping_.pad.insert(row.mid(kPadRow.size()), QString());
    // The pad row still exists and stays selected, while a removed keyboard row is gone, so that
    // Refill selects nothing.
    Refill(row);
  } else {
    // A keyboard key back to itself.
    mapping_.keyboard.remove(row.mid(kKeyRow.size()));
    Refill();
  }
}

void KeySettingsDialog::RestoreDefault() {
  // Only the dialog's copy changes; the caller sees it through Mapping().
  mapping_ = fallback_;
  Refill();
  Status->setText(QStringLiteral("已恢复默认按键。"));
}

void KeySettingsDialog::StopCapture(const QString& status) {
  capture_ = Capture::kNone;
  // A modifier still pending when the capture ends must not be taken by a later release.
  pending_modifier_ = 0;
  Status->setText(status);
  UpdateButtons();
}

void KeySettingsDialog::TakeKey(int qt_key, const QString& typed) {
  const KeyInfo* key = KeyOf(qt_key);
  // A key KeyOf does not know leaves the capture running, so the user can press another key.
  if (key == nullptr) {
    // The text may be blank, for example on a modifier's release, which passes an empty string, so
    // a generic wording is shown.
    const QString shown = typed.trimmed().isEmpty() ? QStringLiteral("这个键") : typed;
    Status->setText(QStringLiteral("%1 不能用于游戏，请换一个键…（Esc 取消）").arg(shown));
    return;
  }
  const QString name = QString::fromLatin1(key->name);
  switch (capture_) {
    case Capture::kRow:
      if (capture_row_.startsWith(kPadRow)) {
        mapping_.pad.insert(capture_row_.mid(kPadRow.size()), name);
      } else {
        mapping_.keyboard.insert(capture_row_.mid(kKeyRow.size()), name);
      }
      Refill(capture_row_);
      StopCapture(kHint);
      break;
    case Capture::kKeyboardFrom:
      // The first key of the pair; the capture continues for the second.
      keyboard_from_ = name;
      capture_ = Capture::kKeyboardTo;
      Status->setText(QStringLiteral("按键盘上的 %1 时，游戏收到哪个键？请按下它…（Esc 取消）")
                          .arg(KeyLabel(name)));
      break;
    case Capture::kKeyboardTo:
      // Remapping a key to itself is the same as clearing it: the entry is removed.
      if (name == keyboard_from_) {
        mapping_.keyboard.remove(name);
      } else {
        mapping_.keyboard.insert(keyboard_from_, name);
      }
      // The edited row is selected; if its entry was removed, no row is.
      Refill(kKeyRow + keyboard_from_);
      StopCapture(kHint);
      break;
    case Capture::kNone:
      break;
  }
}

bool KeySettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  // Outside a capture, or while the dialog is hidden, events pass on untouched, although the
  // filter sees those of every object in the program.
  if (!Capturing() || !isVisible()) return QDialog::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  if (type == QEvent::ShortcutOverride) {
    // Claimed, so that no shortcut takes it: the press comes next.
    event->accept();
    return true;
  }
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    // From the window system a press comes first to the dialog's window (a QWindow, not a
    // widget), which hands it to the widget with the keyboard; sent by the program it comes to
    // the widget alone. Whichever of ours sees it first takes it, and nothing else sees it.
    const bool ours =
        (windowHandle() != nullptr && watched == static_cast<QObject*>(windowHandle())) ||
        (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this);
    // During a capture, key events meant for other windows are swallowed too. Auto-repeat is
    // dropped, so a key held while adding a keyboard mapping is not taken again as the second key.
    if (!ours || key->isAutoRepeat()) return true;
    if (type == QEvent::KeyPress && IsModifier(key->key())) {
      // Shift, Ctrl or Alt alone is a key of its own only once it is let go with no other key
      // pressed meanwhile: "W" typed with Shift down is W.
      pending_modifier_ = key->key();
    } else if (type == QEvent::KeyPress) {
      // Any other press clears the pending modifier, so Shift held while W is pressed takes W, and
      // Shift's release then matches nothing.
      pending_modifier_ = 0;
      // Esc with a modifier held, such as Shift+Esc, does not cancel; it is taken as the Esc key
      // itself.
      if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        StopCapture(QStringLiteral("已取消，按键没有改变。"));
      } else {
        TakeKey(key->key(), key->text());
      }
    } else if (pending_modifier_ != 0 && key->key() == pending_modifier_) {
      const int modifier = pending_modifier_;
      pending_modifier_ = 0;
      TakeKey(modifier, QString());
    }
    // Releases are swallowed as well, so no widget sees half of a key.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace gamebox
