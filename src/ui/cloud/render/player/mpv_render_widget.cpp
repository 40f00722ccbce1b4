#include "ui/cloud/render/player/mpv_render_widget.h"

#include "ui/cloud/render/player/mpv_backend.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <mpv/render_gl.h>

namespace qv {

namespace {

void *procAddress(void *, const char *name)
{
    QOpenGLContext *ctx = QOpenGLContext::currentContext();
    return ctx ? reinterpret_cast<void *>(ctx->getProcAddress(QByteArray(name))) : nullptr;
}

} // namespace

MpvRenderWidget::MpvRenderWidget(MpvBackend *backend, QWidget *parent) : QOpenGLWidget(parent), m_backend(backend)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

MpvRenderWidget::~MpvRenderWidget()
{
    // The base class destroys the context after this: no call back into this object then.
    QObject::disconnect(m_contextGone);
    freeRenderContext();
}

void MpvRenderWidget::freeRenderContext()
{
    if (!m_render)
        return;
    makeCurrent();
    mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    mpv_render_context_free(m_render);
    m_render = nullptr;
    doneCurrent();
}

void MpvRenderWidget::initializeGL()
{
    // A new GL context (the widget moved to another window) takes a new render context.
    QObject::disconnect(m_contextGone);
    m_contextGone = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &MpvRenderWidget::freeRenderContext);
    if (m_render || !m_backend || !m_backend->handle())
        return;
    mpv_opengl_init_params gl{procAddress, nullptr};
    int advanced = 0;
    mpv_render_param params[]{
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (const int rc = mpv_render_context_create(&m_render, m_backend->handle(), params); rc < 0) {
        qWarning() << "player: render context" << mpv_error_string(rc);
        m_render = nullptr;
        return;
    }
    mpv_render_context_set_update_callback(
        m_render,
        [](void *ctx) {
            auto *self = static_cast<MpvRenderWidget *>(ctx);
            if (!self->m_updateQueued.exchange(true))
                QMetaObject::invokeMethod(self, "onCoreUpdate", Qt::QueuedConnection);
        },
        this);
    Q_EMIT renderContextReady();
}

void MpvRenderWidget::onCoreUpdate()
{
    m_updateQueued = false;
    update();
}

void MpvRenderWidget::paintGL()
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
    ++m_frames;
    Q_EMIT frameDrawn();
}

} // namespace qv
