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
    if (auto *mpv = qobject_cast<MpvBackend *>(backend)) {
        m_surface = new MpvRenderWidget(mpv, this);
        m_picture = m_surface;
    } else {
        m_picture = new QWidget(this);
    }
    m_subtitles = new SubtitleWidget(this);
    m_subtitles->setText(backend->subtitleText());
    connect(backend, &VideoBackend::subtitleTextChanged, m_subtitles, &SubtitleWidget::setText);
}

void VideoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_picture->setGeometry(rect());
    m_subtitles->setGeometry(rect());
    m_subtitles->raise();
}

} // namespace qv
