// How the web views reach the screen. The web engine draws a page in its own compositor and
// hands each frame to a Qt Quick scene in the view; by default that scene is drawn with OpenGL.
// Where the OpenGL is itself done on the processor (llvmpipe and the like: virtual displays,
// remote desktops, machines without a graphics driver) the web engine already refuses it for its
// own drawing, and every frame is then copied into a texture, drawn and read back by the
// processor on the user-interface thread. A full-screen game at its frame rate takes that whole
// thread, and on a busy machine nothing else gets through: the page's scripts stop answering,
// and a game put in full screen stays blank. Qt Quick's software renderer paints the same frame
// straight into the window instead, at a fraction of the cost.
#pragma once

#include <QString>

namespace gamebox {

// Picks the renderer for the web views: the software one when OpenGL renders on the processor,
// else Qt's default. A choice given in the environment (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is
// left alone. Call once the application exists, before the first web view is made.
void ChooseWebRendering();

// What the OpenGL of the shared context names itself (GL_RENDERER); empty without OpenGL.
QString OpenGlRenderer();

// Whether an OpenGL renderer of that name draws on the processor.
bool IsSoftwareRenderer(const QString& renderer);

}  // namespace gamebox
