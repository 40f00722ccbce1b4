// The core's picture: holds the GL surface (mpv_gl_surface.h) from the module the player opens
// when it first shows a video, so start-up loads no OpenGL. The widget must go before its
// backend: the surface frees its render context (with the GL context current) while the core
// still exists.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace qv {

class MpvBackend;

class MpvRenderWidget : public QWidget
{
    Q_OBJECT
public:
    // False when the GL module cannot be opened: the player then has no picture for the core.
    static bool available();

    explicit MpvRenderWidget(MpvBackend *backend, QWidget *parent = nullptr);
    ~MpvRenderWidget() override;

    // Frames drawn so far (tests wait for pictures through it).
    int framesDrawn() const { return m_frames; }
    // The picture as last drawn; null without the GL module.
    QImage grabFramebuffer();
    // The core can only start a video once this exists: without it, it fails to open its output.
    bool hasRenderContext() const { return m_hasRender; }

Q_SIGNALS:
    void frameDrawn();
    void renderContextReady();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<MpvBackend> m_backend;
    QWidget *m_surface = nullptr;
    bool m_hasRender = false;
    int m_frames = 0;
};

} // namespace qv
