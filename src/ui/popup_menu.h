// The context menus made in code (a menu outside a menu bar cannot live in a form): each form
// lists its entries in a table, and one builder makes the menu from it, so that the main
// window's tray menu and the player's menu are made alike.
#pragma once

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QString>
#include <cstddef>

#include "platform/error_box.h"

namespace gamebox {

template <class Form>
struct MenuEntry {
  QAction* Form::*member;  // where the form keeps the action; nullptr: nowhere
  const char* name;        // the action's object name, as the form names it
  const char* caption;     // nullptr: a separator
  int picture;             // the number in picture_path; -1: none
  // Run through RunHandler when the entry is chosen; nullptr when the form binds it itself.
  void (Form::*handler)() = nullptr;
};

// The menu named "PopupMenu1", owned by form, with entries in table order. picture_path is a
// resource path with %1 where an entry's picture number goes.
template <class Form, std::size_t N>
QMenu* MakePopupMenu(Form* form, const MenuEntry<Form> (&entries)[N], const QString& picture_path) {
  auto* menu = new QMenu(form);
  menu->setObjectName(QStringLiteral("PopupMenu1"));
  for (const MenuEntry<Form>& entry : entries) {
    QAction* action = entry.caption == nullptr ? menu->addSeparator()
                                               : menu->addAction(QString::fromUtf8(entry.caption));
    action->setObjectName(QString::fromLatin1(entry.name));
    if (entry.picture >= 0) action->setIcon(QIcon(picture_path.arg(entry.picture)));
    if (entry.handler != nullptr) {
      const auto handler = entry.handler;
      QObject::connect(action, &QAction::triggered, form,
                       [form, handler] { RunHandler([form, handler] { (form->*handler)(); }); });
    }
    if (entry.member != nullptr) form->*entry.member = action;
  }
  return menu;
}

}  // namespace gamebox
