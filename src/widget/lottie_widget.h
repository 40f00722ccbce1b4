// A vector animation of the application's assets (Lottie JSON), played in a loop by rlottie.
//
//   new LottieWidget(u"assets/json/activity_by.json"_s, parent);
#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

namespace rlottie {
class Animation;
}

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

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void next();
    std::unique_ptr<rlottie::Animation> m_animation;
    std::unique_ptr<TimerHandle> m_timer;
    QImage m_buffer;
    int m_frame = 0;
};

} // namespace qv
