// Texts from a catalogue (titles above all) shown as they are, never as markup or shortcut
// syntax, wherever the toolkit would read them otherwise.
#pragma once

#include <QString>

namespace gamebox {

// For an info tip or the tray hint: text that would be taken for markup ("<b>", "&amp;") is given
// as markup that shows it literally; any other text stays as it is.
QString PlainToolTip(const QString& text);
// For a window caption: "[*]" stays in it (the toolkit takes it for the modified mark and drops
// it otherwise); control characters (a tab, a line break) show as blanks.
QString PlainWindowTitle(const QString& text);
// For a menu entry: "&" is not an access key, and a tab does not start a shortcut column.
QString PlainMenuText(const QString& text);

}  // namespace gamebox
