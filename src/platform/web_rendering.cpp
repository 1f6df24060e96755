#include "platform/web_rendering.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStringList>

namespace gamebox {

QString OpenGlRenderer() {
  // The context the web views share (the program asks for it before the application is made).
  QOpenGLContext* shared = QOpenGLContext::globalShareContext();
  if (shared == nullptr || !shared->isValid()) return {};
  QOffscreenSurface surface;
  surface.setFormat(shared->format());
  surface.create();
  if (!surface.isValid()) return {};
  // A context of its own, so that the shared one is never left current on this thread.
  QOpenGLContext context;
  context.setShareContext(shared);
  context.setFormat(shared->format());
  if (!context.create() || !context.makeCurrent(&surface)) return {};
  const auto* name =
      reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  QString renderer = name != nullptr ? QString::fromLatin1(name) : QString();
  context.doneCurrent();
  return renderer;
}

bool IsSoftwareRenderer(const QString& renderer) {
  static const QStringList kSoftware = {
      QStringLiteral("llvmpipe"), QStringLiteral("softpipe"), QStringLiteral("swrast"),
      QStringLiteral("software rasterizer"), QStringLiteral("swiftshader")};
  for (const QString& name : kSoftware) {
    if (renderer.contains(name, Qt::CaseInsensitive)) return true;
  }
  return false;
}

void ChooseWebRendering() {
  if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
      qEnvironmentVariableIsSet("QSG_RHI_BACKEND")) {
    return;
  }
  if (IsSoftwareRenderer(OpenGlRenderer())) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
}

}  // namespace gamebox
