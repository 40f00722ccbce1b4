// The player's GL surface, built into the module libqv_mpv_gl.so (see mpv_gl_surface.h). libmpv
// is reached through the module's own copy of the on-demand forwarding layer.
#include "ui/cloud/render/player/mpv_gl_surface.h"

#include <QDebug>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <mpv/render_gl.h>

#include <atomic>

namespace qv {

namespace {

void *procAddress(void *, const char *name)
{
    QOpenGLContext *ctx = QOpenGLContext::currentContext();
    return ctx ? reinterpret_cast<void *>(ctx->getProcAddress(QByteArray(name))) : nullptr;
}

// Drawn into the widget's framebuffer, upright, fitted and centred on black. The core's update
// callback only queues a repaint on the UI loop. The render context is freed (with the GL
// context current) before the widget goes, or when its GL context goes.
class MpvGlSurface : public QOpenGLWidget
{
    Q_OBJECT
public:
    MpvGlSurface(const MpvGlSurfaceHooks &hooks, QWidget *parent) : QOpenGLWidget(parent), m_hooks(hooks)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    ~MpvGlSurface() override
    {
        // The base class destroys the context after this: no call back into this object then.
        QObject::disconnect(m_contextGone);
        freeRenderContext();
    }

protected:
    void initializeGL() override
    {
        // A new GL context (the widget moved to another window) takes a new render context.
        QObject::disconnect(m_contextGone);
        m_contextGone = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &MpvGlSurface::freeRenderContext);
        mpv_handle *core = m_hooks.core ? m_hooks.core() : nullptr;
        if (m_render || !core)
            return;
        mpv_opengl_init_params gl{procAddress, nullptr};
        int advanced = 0;
        mpv_render_param params[]{
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (const int rc = mpv_render_context_create(&m_render, core, params); rc < 0) {
            qWarning() << "player: render context" << mpv_error_string(rc);
            m_render = nullptr;
            return;
        }
        mpv_render_context_set_update_callback(
            m_render,
            [](void *ctx) {
                auto *self = static_cast<MpvGlSurface *>(ctx);
                if (!self->m_updateQueued.exchange(true))
                    QMetaObject::invokeMethod(self, "onCoreUpdate", Qt::QueuedConnection);
            },
            this);
        if (m_hooks.contextReady)
            m_hooks.contextReady();
    }

    void paintGL() override
    {
        if (!m_render) {
            QOpenGLContext::currentContext()->functions()->glClearColor(0, 0, 0, 1);
            QOpenGLContext::currentContext()->functions()->glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        const qreal ratio = devicePixelRatioF();
        mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(width() * ratio), int(height() * ratio), 0};
        int flipY = 1; // the widget's framebuffer is drawn bottom-up; 0 would show the video upside down
        mpv_render_param params[]{
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(m_render, params);
        if (m_hooks.frameDrawn)
            m_hooks.frameDrawn();
    }

private:
    Q_INVOKABLE void onCoreUpdate()
    {
        m_updateQueued = false;
        update();
    }

    void freeRenderContext()
    {
        if (!m_render)
            return;
        makeCurrent();
        mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
        mpv_render_context_free(m_render);
        m_render = nullptr;
        doneCurrent();
        if (m_hooks.contextGone)
            m_hooks.contextGone();
    }

    const MpvGlSurfaceHooks m_hooks;
    mpv_render_context *m_render = nullptr;
    QMetaObject::Connection m_contextGone;
    std::atomic<bool> m_updateQueued{false};
};

} // namespace

} // namespace qv

extern "C" __attribute__((visibility("default"))) QWidget *qv_make_mpv_gl_surface(const qv::MpvGlSurfaceHooks *hooks,
                                                                                  QWidget *parent)
{
    return new qv::MpvGlSurface(*hooks, parent);
}

extern "C" __attribute__((visibility("default"))) void qv_grab_mpv_gl_surface(QWidget *surface, QImage *into)
{
    *into = static_cast<QOpenGLWidget *>(surface)->grabFramebuffer();
}

#include "mpv_gl_surface.moc"
