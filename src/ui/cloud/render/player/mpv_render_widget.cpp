/*
 * Shows the core's video through a GL surface taken from a module that is opened on first use. The
 * constructor gives the surface hooks through which it asks for the core and reports its render
 * context and drawn frames; these become the flag, the counter and the signals here. Without the
 * module the widget has no child surface and grabs a null image.
 */
#include "ui/cloud/render/player/mpv_render_widget.h"

#include "base/module_beside.h"
#include "ui/cloud/render/player/mpv_backend.h"
#include "ui/cloud/render/player/mpv_gl_surface.h"

#include <QLoggingCategory>
#include <QResizeEvent>

#include <dlfcn.h>

namespace qv {

namespace {

Q_LOGGING_CATEGORY(lcGlModule, "qv.player.gl")

struct GlModule {
    QvMakeMpvGlSurface *make = nullptr;
    QvGrabMpvGlSurface *grab = nullptr;
};

// The module, opened once from beside this code's own file (the application library, or a test
// program), or from lib/ next to its bin/.
const GlModule &glModule()
{
    // The static runs this lambda once, so a failed load is kept as well: later calls get the same
    // null pointers and do not try again.
    static const GlModule module = [] {
        GlModule found;
        std::string errors;
        void *lib = openModuleBeside(reinterpret_cast<const void *>(&glModule), "libqv_mpv_gl.so",
                                     {"qv_make_mpv_gl_surface", "qv_grab_mpv_gl_surface"}, &errors);
        if (!lib) {
            qCWarning(lcGlModule) << "the player's GL module cannot be loaded:" << errors.c_str();
            return found;
        }
        found.make = reinterpret_cast<QvMakeMpvGlSurface *>(::dlsym(lib, "qv_make_mpv_gl_surface"));
        found.grab = reinterpret_cast<QvGrabMpvGlSurface *>(::dlsym(lib, "qv_grab_mpv_gl_surface"));
        return found;
    }();
    return module;
}

} // namespace

bool MpvRenderWidget::available()
{
    return glModule().make != nullptr;
}

MpvRenderWidget::MpvRenderWidget(MpvBackend *backend, QWidget *parent) : QWidget(parent), m_backend(backend)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (QvMakeMpvGlSurface *make = glModule().make) {
        MpvGlSurfaceHooks hooks;
        hooks.core = [this] { return m_backend ? m_backend->handle() : nullptr; };
        hooks.contextReady = [this] {
            // Set before the signal, so a slot that asks hasRenderContext() already gets true.
            m_hasRender = true;
            Q_EMIT renderContextReady();
        };
        hooks.contextGone = [this] { m_hasRender = false; };
        hooks.frameDrawn = [this] {
            ++m_frames;
            Q_EMIT frameDrawn();
        };
        m_surface = make(&hooks, this);
        m_surface->setGeometry(rect());
    }
}

QImage MpvRenderWidget::grabFramebuffer()
{
    QImage image;
    if (m_surface)
        glModule().grab(m_surface, &image);
    return image;
}

// Left to the QWidget base, the child would go after this class's members, and its contextGone
// hook would write to a flag that no longer exists.
MpvRenderWidget::~MpvRenderWidget()
{
    // The surface calls back into this object while it frees its render context.
    delete m_surface;
}

void MpvRenderWidget::resizeEvent(QResizeEvent *event)
{
    // No layout holds the surface, so its size must be followed by hand.
    QWidget::resizeEvent(event);
    if (m_surface)
        m_surface->setGeometry(rect());
}

} // namespace qv
