// The splash window: the artwork with the settings file's title, the version, the maker's site
// and the bar that start-up advances. It only fills its labels and sizes itself; all progress
// comes from the main window.
#pragma once

#include <QWidget>

#include "ui_TFrmShow.h"

namespace gamebox {

class TFrmShow : public QWidget, public Ui::TFrmShow {
  Q_OBJECT

 public:
  explicit TFrmShow(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
};

// Created by the main window's first showing; closing only hides it.
extern TFrmShow* FrmShow;

}  // namespace gamebox
