// "存档管理": the games of the collection that have saved data (title, size, when last saved),
// clearing one game's saves, backing all of them up into one file and restoring them from one.
#pragma once

#include <QDialog>
#include <QMap>
#include <QString>
#include <functional>

#include "userdata/game_saves.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace gamebox {

class SavesDialog : public QDialog {
  Q_OBJECT

 public:
  // titles: the title of each movie's game, as the list shows it; games of movies not in it are
  // not shown. before_change runs before the saves are changed (the player hands over what the
  // game saved so far).
  SavesDialog(GameSaves& saves, const CollectionFacts& collection,
              const QMap<QString, QString>& titles, std::function<void()> before_change,
              QWidget* parent = nullptr);

  // The list again from the saves.
  void Refill();
  // The movie of the selected row; empty when none is selected.
  QString SelectedMovie() const;
  // What the buttons do once the user has chosen a file (and confirmed): tell the user the
  // result, never throw.
  void BackupTo(const QString& path);
  void RestoreFrom(const QString& path);

  QLabel* Caption = nullptr;
  QTreeWidget* GameList = nullptr;
  QPushButton* ClearButton = nullptr;
  QPushButton* BackupButton = nullptr;
  QPushButton* RestoreButton = nullptr;

 private:
  void ClearClick();
  void BackupClick();
  void RestoreClick();

  GameSaves& saves_;
  CollectionFacts collection_;
  QMap<QString, QString> titles_;
  std::function<void()> before_change_;
};

// Asks whether to clear the saves of the game called title; clears them when the user agrees.
// False when nothing was cleared.
bool AskAndClearSaves(QWidget* parent, GameSaves& saves, const QString& movie,
                      const QString& title);

}  // namespace gamebox
