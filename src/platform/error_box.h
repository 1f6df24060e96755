// The standard error box: an exception's message, the error icon, the application title as
// caption. Handlers run through RunHandler, so an exception never crosses the event loop.
#pragma once

#include <QString>
#include <exception>
#include <utility>

namespace gamebox {

// The application title: the catalogue's title once start-up has read it. Kept apart from Qt's
// display name, which the desktop would append to every window caption.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

void ShowErrorBox(const QString& message);
void ShowErrorBox(const std::exception& error);

template <class Handler>
void RunHandler(Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception& error) {
    ShowErrorBox(error);
  }
}

}  // namespace gamebox
