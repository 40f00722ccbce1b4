// The video area of the player screen: the core's picture (MpvRenderWidget) for an MpvBackend,
// plain black for any other backend (tests), and our subtitle widget above it, which follows the
// backend's subtitle text.
#pragma once

#include <QWidget>

namespace qv {

class VideoBackend;
class SubtitleWidget;
class MpvRenderWidget;

class VideoView : public QWidget
{
    Q_OBJECT
public:
    explicit VideoView(VideoBackend *backend, QWidget *parent = nullptr);

    SubtitleWidget *subtitles() const { return m_subtitles; }
    // Null unless the backend is an MpvBackend.
    MpvRenderWidget *surface() const { return m_surface; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_picture;
    MpvRenderWidget *m_surface = nullptr;
    SubtitleWidget *m_subtitles;
};

} // namespace qv
