/*
 * Stacks picture, subtitles and controls as children of one black widget and switches between two
 * control overlays. The factory makes both overlays; whether the full-screen one exists is itself
 * the full-screen state, so creating or deleting it is the switch and the window follows.
 */
#include "ui/cloud/render/player/video_view.h"

#include "ui/cloud/render/player/mpv_backend.h"
#include "ui/cloud/render/player/mpv_render_widget.h"
#include "ui/cloud/render/player/subtitle_widget.h"

#include <QPalette>

namespace qv {

VideoView::VideoView(VideoBackend *backend, QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // The picture's GL module is opened here, when the first video is shown.
    if (auto *mpv = qobject_cast<MpvBackend *>(backend); mpv && MpvRenderWidget::available()) {
        m_surface = new MpvRenderWidget(mpv, this);
        m_picture = m_surface;
    } else {
        m_picture = new QWidget(this);
    }
    m_subtitles = new SubtitleWidget(this);
    // The signal reports changes only, so text already showing must be copied once.
    m_subtitles->setText(backend->subtitleText());
    connect(backend, &VideoBackend::subtitleTextChanged, m_subtitles, &SubtitleWidget::setText);
}

void VideoView::setControlsFactory(ControlsFactory factory)
{
    m_factory = std::move(factory);
    // Deleting clears the guarded pointer; a full-screen overlay that is open stays as it is.
    delete m_controls;
    m_controls = m_factory ? m_factory(this, false) : nullptr;
    if (m_controls)
        m_controls->show();
    place();
}

void VideoView::enterFullScreen()
{
    if (isFullScreen() || !m_factory)
        return;
    if (m_controls)
        m_controls->hide();
    // From here isFullScreen() is true, so a resize caused by showFullScreen() already places the
    // new overlay.
    m_fullControls = m_factory(this, true);
    m_fullControls->show();
    place();
    m_fullControls->setFocus();
    window()->showFullScreen();
    Q_EMIT fullScreenChanged(true);
}

void VideoView::exitFullScreen()
{
    if (!isFullScreen())
        return;
    // Clears the guarded pointer, so isFullScreen() is false before the window changes.
    delete m_fullControls;
    window()->showNormal();
    if (m_controls) {
        m_controls->show();
        m_controls->setFocus();
    }
    Q_EMIT fullScreenChanged(false);
}

void VideoView::toggleFullScreen()
{
    isFullScreen() ? exitFullScreen() : enterFullScreen();
}

void VideoView::place()
{
    m_picture->setGeometry(rect());
    m_subtitles->setGeometry(rect());
    m_subtitles->raise();
    // Full-screen controls are raised last and so end on top.
    for (QWidget *c : {m_controls.data(), m_fullControls.data()})
        if (c) {
            c->setGeometry(rect());
            c->raise();
        }
}

void VideoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

} // namespace qv
