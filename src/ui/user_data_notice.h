// What the user is told of their data not kept (a full disk, a read-only folder) or set aside
// (a damaged file), in the main window: one box that stays open beside the window without
// taking the keyboard from the list or the game, each new message added to it. While the window
// is hidden (the boss key) or minimized, the message waits for it to show again.
#pragma once

class QWidget;

namespace gamebox {

// From now on, the messages of the user's data (user_file.h) show over window, also those that
// came before; until window goes.
void ShowUserDataMessagesIn(QWidget* window);

}  // namespace gamebox
