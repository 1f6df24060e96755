// How the web views (the banner and the game player) put their pages on screen, chosen once,
// before the first web view: with the graphics card through OpenGL where there is one, or
// entirely with the processor where OpenGL itself runs on the processor (Mesa's llvmpipe and
// the like: virtual machines, old office computers, drivers the web engine refuses).
//
// On the processor, drawing through OpenGL costs the most of all ways: each frame of a page is
// drawn by an emulated graphics card, read back and drawn again for the window. There the web
// engine draws its pages into memory itself (as Chromium does where it has no graphics card) and
// Qt Quick puts them into the window with its software renderer.
//
// QT_QUICK_BACKEND, when set, decides instead ("software", or "rhi" for OpenGL);
// GAMEBOX_WEB_RENDERING=gpu or =software does too, for the program alone.
#pragma once

#include <QString>

class QWidget;

namespace gamebox {

enum class WebRendering { kGraphicsCard, kProcessor };

// Chooses (the first time) and returns the way. Needs the application object, and must run
// before the first web view or web profile is made; later calls return the first choice.
WebRendering PrepareWebRendering();

// PrepareWebRendering(), then parent: for a web view's constructor, whose base class makes a
// page (and so starts the web engine) before the constructor's body runs.
QWidget* WithWebRendering(QWidget* parent);

}  // namespace gamebox
