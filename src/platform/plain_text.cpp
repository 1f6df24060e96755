#include "platform/plain_text.h"

#include <QTextDocument>

namespace gamebox {

QString PlainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

QString PlainWindowTitle(const QString& text) {
  QString title = text;
  // A caption is one line: a tab or a line break inside a title shows as a blank.
  for (QChar& c : title) {
    if (c.unicode() < 32) c = QLatin1Char(' ');
  }
  return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

QString PlainMenuText(const QString& text) {
  QString caption = text;
  caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return caption.replace(QLatin1Char('\t'), QLatin1Char(' '));
}

}  // namespace gamebox
