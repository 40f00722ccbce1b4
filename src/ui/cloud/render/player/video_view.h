// The video area of the player screen: the core's picture (MpvRenderWidget) for an MpvBackend,
// plain black for any other backend (tests), our subtitle widget above it, which follows the
// backend's subtitle text, and the controls overlay on top. Full screen never moves the picture:
// the window goes full screen, the normal overlay hides and a fresh one covers the view.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace qv {

class VideoBackend;
class SubtitleWidget;
class MpvRenderWidget;

class VideoView : public QWidget
{
    Q_OBJECT
public:
    // Makes an overlay over this view: fullScreen tells which of the two.
    using ControlsFactory = std::function<QWidget *(VideoView *view, bool fullScreen)>;

    explicit VideoView(VideoBackend *backend, QWidget *parent = nullptr);

    SubtitleWidget *subtitles() const { return m_subtitles; }
    // Null unless the backend is an MpvBackend (and the GL module could be opened).
    MpvRenderWidget *surface() const { return m_surface; }
    QWidget *picture() const { return m_picture; }

    void setControlsFactory(ControlsFactory factory);
    QWidget *controls() const { return m_controls; }
    QWidget *fullScreenControls() const { return m_fullControls; }

    bool isFullScreen() const { return m_fullControls != nullptr; }
    void enterFullScreen();
    void exitFullScreen();
    void toggleFullScreen();

    // The volume last set through the overlays (0..100), shared by both.
    double volume() const { return m_volume; }
    void setVolume(double v) { m_volume = v; }

Q_SIGNALS:
    void fullScreenChanged(bool fullScreen);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QWidget *m_picture;
    MpvRenderWidget *m_surface = nullptr;
    SubtitleWidget *m_subtitles;
    ControlsFactory m_factory;
    QPointer<QWidget> m_controls;
    QPointer<QWidget> m_fullControls;
    double m_volume = 100;
};

} // namespace qv
