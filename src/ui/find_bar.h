// The find bar over the game list: a line to type a title, pinyin or initials in, and a choice of
// which games to search (all, favourites, recently played). It only reports what the user does;
// the main window narrows the list.
#pragma once

#include <QFrame>
#include <QString>

class QButtonGroup;
class QLineEdit;
class QToolButton;

namespace gamebox {

class FindBar : public QFrame {
  Q_OBJECT

 public:
  enum class Scope { kAll, kFavourites, kRecent };

  explicit FindBar(QWidget* parent = nullptr);

  QString Text() const;
  // Replaces the text; Changed follows, Emptied does not.
  void SetText(const QString& text);
  Scope CurrentScope() const;
  void SetScope(Scope scope);
  // The typing line takes the keyboard.
  void FocusText();

  QLineEdit* FindEdit = nullptr;
  QToolButton* AllButton = nullptr;
  QToolButton* FavouritesButton = nullptr;
  QToolButton* RecentButton = nullptr;
  QToolButton* CloseButton = nullptr;

 signals:
  // The text or the scope changed.
  void Changed();
  // The user emptied the text by editing it.
  void Emptied();
  void CloseRequested();
  // Enter in the typing line.
  void Accepted();
  // An arrow or page key in the typing line, for the list to move its selection by.
  void MoveRequested(int key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QButtonGroup* scopes_ = nullptr;
  bool setting_text_ = false;
};

}  // namespace gamebox
