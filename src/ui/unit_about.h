// The About dialog: the program's icon, the maker's site and mail address as links, and an OK
// button. Every opening makes a fresh dialog, which is gone once it has been closed.
#pragma once

#include <QDialog>

#include "ui_TFrmAbout.h"

namespace gamebox {

class TFrmAbout : public QDialog, public Ui::TFrmAbout {
  Q_OBJECT

 public:
  // Runs FormCreate.
  explicit TFrmAbout(QWidget* parent = nullptr);

  void FormCreate();
  void Button1Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FitLinks();
};

// Shows a new About dialog over owner's window and waits until the user closes it; the dialog is
// destroyed before this returns. Input to owner's window waits meanwhile; the program's other
// windows, its tray menu included, stay usable, so that a second dialog may open over the first.
// The main menu, the tray menu and the player's menu all open it this way.
void ShowAbout(QWidget* owner);

}  // namespace gamebox
