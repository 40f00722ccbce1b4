// A theme change seen as a cross-fade: a picture of the window as it was lies over the window
// and fades out over 200 ms while the window underneath already shows the new theme; then the
// picture is deleted. It paints the picture itself at a falling opacity: a graphics effect would
// draw the whole window again for each step.
//
//   ThemeCrossFade::begin(window());   // just before the new palette goes on
//   ThemeApply::apply(theme);
#pragma once

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace qv {

class ThemeCrossFade : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;

    // Takes the picture of window as it shows now and starts the fade over it. A fade still
    // running there goes at once: the new picture holds what it showed.
    static ThemeCrossFade *begin(QWidget *window);

    // From 1 (the old picture alone) to 0.
    QVariantAnimation *animation() const { return m_fade; }
    qreal opacity() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ThemeCrossFade(QWidget *window, QPixmap picture);

    QPixmap m_picture;
    QVariantAnimation *m_fade;
};

} // namespace qv
