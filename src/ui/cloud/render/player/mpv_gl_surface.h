// The GL half of the player's picture: a QOpenGLWidget that draws the core's frames through
// libmpv's render API. It is built as a module of its own (libqv_mpv_gl.so) that MpvRenderWidget
// opens when the first video is shown, so the OpenGL stack (Qt's GL libraries, libGL, X11) is not
// loaded while the program starts. The module exports qv_make_mpv_gl_surface and
// qv_grab_mpv_gl_surface.
#pragma once

#include <functional>

class QImage;
class QWidget;
struct mpv_handle;

namespace qv {

// How the surface reaches its owner; every call comes on the UI thread.
struct MpvGlSurfaceHooks {
    std::function<mpv_handle *()> core; // the core's handle, or null while it has none
    std::function<void()> contextReady; // the render context was made
    std::function<void()> contextGone; // the render context was freed
    std::function<void()> frameDrawn; // a frame went to the widget's framebuffer
};

} // namespace qv

// A new surface, a child of parent; the hooks are copied.
using QvMakeMpvGlSurface = QWidget *(const qv::MpvGlSurfaceHooks *hooks, QWidget *parent);
// The surface's framebuffer as drawn (a surface this module made).
using QvGrabMpvGlSurface = void(QWidget *surface, QImage *into);
