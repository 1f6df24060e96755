/*
 * Builds the bar from a label, the typing line, three checkable scope buttons in an exclusive
 * group and a close button, and turns their signals into the bar's own. An edit of the text and a
 * newly checked scope both emit Changed. An edit that leaves the line empty also emits Emptied,
 * except while SetText runs, which setting_text_ marks. An event filter on the typing line takes
 * Enter and the arrow and page keys before the line sees them.
 */
#include "ui/find_bar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace gamebox {

namespace {

QToolButton* MakeScopeButton(const QString& caption, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(caption);
  button->setCheckable(true);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);  // the keyboard stays in the typing line
  return button;
}

}  // namespace

FindBar::FindBar(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("FindBar"));
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 3, 6, 3);
  layout->setSpacing(4);

  auto* label = new QLabel(QStringLiteral("查找："), this);
  FindEdit = new QLineEdit(this);
  FindEdit->setObjectName(QStringLiteral("FindEdit"));
  FindEdit->setPlaceholderText(QStringLiteral("输入标题、拼音或拼音首字母"));
  FindEdit->setClearButtonEnabled(true);
  // Lets eventFilter see the typing line's key presses before the line handles them.
  FindEdit->installEventFilter(this);
  label->setBuddy(FindEdit);

  AllButton = MakeScopeButton(QStringLiteral("全部游戏"), this);
  FavouritesButton = MakeScopeButton(QStringLiteral("我的收藏"), this);
  RecentButton = MakeScopeButton(QStringLiteral("最近玩过"), this);
  scopes_ = new QButtonGroup(this);
  scopes_->setExclusive(true);
  // Each button's id is its Scope value, so CurrentScope and SetScope only cast between the two.
  scopes_->addButton(AllButton, static_cast<int>(Scope::kAll));
  scopes_->addButton(FavouritesButton, static_cast<int>(Scope::kFavourites));
  scopes_->addButton(RecentButton, static_cast<int>(Scope::kRecent));
  // An exclusive group lets no click uncheck its checked button, so with All checked here
  // checkedId never gives -1.
  AllButton->setChecked(true);

  CloseButton = new QToolButton(this);
  CloseButton->setText(QStringLiteral("×"));
  CloseButton->setToolTip(QStringLiteral("关闭查找（Esc）"));
  CloseButton->setAutoRaise(true);
  CloseButton->setFocusPolicy(Qt::NoFocus);

  layout->addWidget(label);
  layout->addWidget(FindEdit, 1);
  layout->addWidget(AllButton);
  layout->addWidget(FavouritesButton);
  layout->addWidget(RecentButton);
  layout->addWidget(CloseButton);

  connect(FindEdit, &QLineEdit::textChanged, this, &FindBar::Changed);
  // Emptied by the user: by editing, or with the clear button (which gives no edit signal).
  connect(FindEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (text.isEmpty() && !setting_text_) emit Emptied();
  });
  // idToggled fires for the button losing its check as well as the one gaining it; only the second
  // emits, so a switch of scope gives one Changed.
  connect(scopes_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) emit Changed();
  });
  connect(CloseButton, &QToolButton::clicked, this, &FindBar::CloseRequested);
}

QString FindBar::Text() const { return FindEdit->text(); }

// setText emits textChanged within the call, so the Emptied handler sees the flag; Changed still
// fires, and nothing fires when the text is unchanged.
void FindBar::SetText(const QString& text) {
  setting_text_ = true;
  FindEdit->setText(text);
  setting_text_ = false;
}

FindBar::Scope FindBar::CurrentScope() const { return static_cast<Scope>(scopes_->checkedId()); }

void FindBar::SetScope(Scope scope) { scopes_->button(static_cast<int>(scope))->setChecked(true); }

void FindBar::FocusText() {
  FindEdit->setFocus(Qt::OtherFocusReason);
  // The cursor goes to the end with nothing selected, so what is typed next is added rather than
  // replacing the text.
  FindEdit->deselect();
  FindEdit->end(false);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FindEdit && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        emit Accepted();
        // Returning true keeps the key from the line edit, so only the bar's signal acts on it.
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        emit MoveRequested(key->key());
        return true;
      default:
        break;
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace gamebox
