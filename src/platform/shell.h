// The desktop's shell: notices in message boxes, and web addresses and mail links opened with the
// desktop's handler.
#pragma once

#include <QString>

namespace gamebox {

// Kinds: 1 warning "提示", 2 information "友好提示", 3 error "错误"; any other shows nothing.
// A modal message box owned by the main window, with one OK button.
void ShowNotice(int kind, const QString& text);
// Opens a web address or mail link with the desktop's handler; failures stay silent. True when
// the desktop took the target (a link label then shows it as visited).
bool ShellOpen(const QString& target);

}  // namespace gamebox
