// The core's picture in a QOpenGLWidget through libmpv's render API: drawn into the widget's
// framebuffer, upright, fitted and centred on black. The core's update callback only queues a
// repaint on the UI loop. The widget must go before its backend: the render context is freed
// (with the GL context current) while the core still exists.
#pragma once

#include <QOpenGLWidget>
#include <QPointer>

#include <atomic>

struct mpv_render_context;

namespace qv {

class MpvBackend;

class MpvRenderWidget : public QOpenGLWidget
{
    Q_OBJECT
public:
    explicit MpvRenderWidget(MpvBackend *backend, QWidget *parent = nullptr);
    ~MpvRenderWidget() override;

    // Frames drawn so far (tests wait for pictures through it).
    int framesDrawn() const { return m_frames; }
    // The core can only start a video once this exists: without it, it fails to open its output.
    bool hasRenderContext() const { return m_render != nullptr; }

Q_SIGNALS:
    void frameDrawn();
    void renderContextReady();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    Q_INVOKABLE void onCoreUpdate();
    void freeRenderContext();

    QPointer<MpvBackend> m_backend;
    mpv_render_context *m_render = nullptr;
    QMetaObject::Connection m_contextGone;
    std::atomic<bool> m_updateQueued{false};
    int m_frames = 0;
};

} // namespace qv
