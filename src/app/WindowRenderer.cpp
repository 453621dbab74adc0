/*
 * Settles which GSK renderer draws by setting GSK_RENDERER inside this process. choose() hands the
 * variable and the software-GL verdict to decide(), and a Probe answer alone costs a throwaway GL
 * context, whose renderer name isSoftware() then searches for known rasterizers.
 */
#include "app/WindowRenderer.h"

#include "platform/SoftwareGL.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <string>

namespace tolva {

namespace {

// The display's GL renderer as the driver names it; empty without GL.
std::string glRendererName() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  GError* error = nullptr;
  GdkGLContext* context = gdk_display_create_gl_context(display, &error);
  std::string name;
  // A context that cannot be created or realized leaves the name empty. isSoftware("") is false,
  // so choose() then leaves the variable unset and GTK picks for itself.
  if (context && gdk_gl_context_realize(context, &error)) {
    gdk_gl_context_make_current(context);
    if (const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) name = text;
    gdk_gl_context_clear_current();
  }
  g_clear_error(&error);
  if (context) g_object_unref(context);
  return name;
}

}  // namespace

bool WindowRenderer::isSoftware(std::string_view glRenderer) {
  for (std::string_view software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader"})
    if (glRenderer.find(software) != std::string_view::npos) return true;
  return false;
}

// A named renderer wins before the GL verdict is looked at: ("gl", true) gives Keep, ("", true)
// gives Cairo and ("", false) gives Probe.
WindowRenderer::Choice WindowRenderer::decide(std::string_view namedRenderer, bool softwareGL) {
  if (!namedRenderer.empty()) return Choice::Keep;
  return softwareGL ? Choice::Cairo : Choice::Probe;
}

bool WindowRenderer::withoutGL(std::string_view namedRenderer, bool softwareGL) {
  return softwareGL && (namedRenderer.empty() || namedRenderer == "cairo");
}

void WindowRenderer::choose() {
  const char* named = g_getenv("GSK_RENDERER");
  switch (decide(named ? named : "", SoftwareGL::here())) {
    case Choice::Keep:
      return;
    case Choice::Probe:
      if (!isSoftware(glRendererName())) return;
      [[fallthrough]];
    case Choice::Cairo:
      // GTK reads the variable when it makes its first renderer, for every window after it.
      g_setenv("GSK_RENDERER", "cairo", TRUE);
  }
}

}  // namespace tolva
