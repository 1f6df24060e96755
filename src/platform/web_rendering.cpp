/*
 * Picks, once per process, whether web views draw through OpenGL or with the processor. An
 * environment override wins. Otherwise the renderer name of the shared OpenGL context is matched
 * against names of software rasterizers. Choosing the processor switches Qt Quick to its software
 * graphics API, and the choice is kept in a function-local static, so later calls return it
 * unchanged. WithWebRendering lets a web view's constructor make the choice from its base-class
 * initializer, before the page exists.
 */
#include "platform/web_rendering.h"

#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <optional>

namespace gamebox {

Q_LOGGING_CATEGORY(lcRendering, "gamebox.rendering", QtWarningMsg)

namespace {

// The renderer OpenGL names (GL_RENDERER), asked of the context the web views share
// (Qt::AA_ShareOpenGLContexts, set by every entry before its application); empty where there is
// no OpenGL.
QString OpenGlRenderer() {
  // Without a share context there is nothing to ask; the empty result makes Choose pick the
  // processor.
  QOpenGLContext* context = QOpenGLContext::globalShareContext();
  if (context == nullptr) return {};
  // A surface in the context's own format lets the context be made current without any window; the
  // surface goes away at return.
  QOffscreenSurface surface;
  surface.setFormat(context->format());
  surface.create();
  if (!surface.isValid() || !context->makeCurrent(&surface)) return {};
  const auto* name = reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
  const QString renderer = name == nullptr ? QString() : QString::fromUtf8(name);
  // Released before returning, so the share context is not left current on this thread.
  context->doneCurrent();
  return renderer;
}

// The match is a case-insensitive substring test: "Some SOFTWARE Rasterizer" lowercases to a name
// containing "software rasterizer", so it counts as software.
bool IsSoftwareRenderer(const QString& renderer) {
  static const char* const kSoftware[] = {
      "llvmpipe", "softpipe", "swrast", "swiftshader", "software rasterizer", "lavapipe"};
  const QString name = renderer.toLower();
  for (const char* software : kSoftware) {
    if (name.contains(QLatin1String(software))) return true;
  }
  return false;
}

// The program's own variable comes first, and an unrecognised value of it falls through to Qt's.
// Any non-empty QT_QUICK_BACKEND other than "software" (for example "rhi") means the graphics
// card. Values are trimmed and lowercased, so " GPU " counts as "gpu".
std::optional<WebRendering> Forced() {
  const QByteArray ours = qgetenv("GAMEBOX_WEB_RENDERING").trimmed().toLower();
  if (ours == "gpu") return WebRendering::kGraphicsCard;
  if (ours == "software") return WebRendering::kProcessor;
  const QByteArray qt = qgetenv("QT_QUICK_BACKEND").trimmed().toLower();
  if (qt == "software") return WebRendering::kProcessor;
  if (!qt.isEmpty()) return WebRendering::kGraphicsCard;
  return std::nullopt;
}

WebRendering Choose() {
  if (const std::optional<WebRendering> forced = Forced()) return *forced;
  const QString renderer = OpenGlRenderer();
  // No OpenGL at all: nothing for the graphics card's way to use.
  const bool processor = renderer.isEmpty() || IsSoftwareRenderer(renderer);
  qCInfo(lcRendering) << "OpenGL renderer" << renderer << "- web views drawn"
                      << (processor ? "with the processor" : "through OpenGL");
  return processor ? WebRendering::kProcessor : WebRendering::kGraphicsCard;
}

}  // namespace

WebRendering PrepareWebRendering() {
  // The language runs this initializer once, even with concurrent callers, so setGraphicsApi is
  // called at most once and before later calls could see another answer.
  static const WebRendering chosen = [] {
    const WebRendering way = Choose();
    if (way == WebRendering::kProcessor) {
      QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    return way;
  }();
  return chosen;
}

// Returning parent lets a constructor write Base(WithWebRendering(parent)), so the choice is made
// before the base class starts the web engine.
QWidget* WithWebRendering(QWidget* parent) {
  PrepareWebRendering();
  return parent;
}

}  // namespace gamebox
