// A vector animation of the application's assets (Lottie JSON), played in a loop by rlottie.
//
//   new LottieWidget(u"assets/json/activity_by.json"_s, parent);
//
// It costs little while it plays: the frame shown follows the clock, ticks come at most at the
// animation's own rate and never faster than the display refreshes, a frame is rendered once per
// size and then drawn from a cache, only the part of the picture that changed is repainted
// (what lies under a translucent animation is drawn again with it), and nothing is rendered
// while the widget is hidden, its window is not on screen or a modal layer covers it.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

struct Lottie_Animation_S;

namespace qv {

class TimerHandle;

class LottieWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LottieWidget(const QString &assetPath, QWidget *parent = nullptr);
    ~LottieWidget() override;

    bool isLoaded() const { return m_animation != nullptr; }
    int frame() const { return m_frame; }
    int frameCount() const;
    // Frames per second of the animation itself.
    double frameRate() const;

    // What it did so far: frames rendered by rlottie, and whether it is ticking now (not while
    // hidden, off screen or covered).
    int renderCount() const { return m_renders; }
    bool isRunning() const { return m_timer != nullptr && !m_idle; }
    // The picture of the current frame as drawn (device pixels); null before the first paint.
    QImage currentImage() const { return m_shown; }
    // The part repainted for the last frame change (widget coordinates); empty when the frame
    // looked the same as the one before.
    QRect lastDirtyRect() const { return m_lastDirty; }

    // Bytes the frame cache may hold; frames past it are rendered each time they come round.
    static constexpr qint64 kCacheBytes = 64ll * 1024 * 1024;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void startTicking();
    void stopTicking();
    void tick();
    bool covered() const;
    // The frame's picture at the current size, from the cache or rendered.
    QImage frameImage(int frame);
    QRect contentRect() const;

    struct AnimationFree {
        void operator()(Lottie_Animation_S *animation) const;
    };
    std::unique_ptr<Lottie_Animation_S, AnimationFree> m_animation;
    std::unique_ptr<TimerHandle> m_timer;
    std::vector<QImage> m_cache; // per frame, at m_cacheSize; null where not rendered yet
    QSize m_cacheSize;
    qint64 m_cacheBytes = 0;
    QImage m_shown;
    QRect m_lastDirty;
    qint64 m_startMs = 0;
    int m_frame = 0;
    int m_renders = 0;
    bool m_idle = false; // ticking slowly only to notice when it may play again
};

} // namespace qv
