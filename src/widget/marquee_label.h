// One line of plain text that scrolls sideways while it is wider than the label, with a pause
// at the start of every pass; a text that fits stands still.
#pragma once

#include "framework/clock.h"

#include <QWidget>

#include <memory>

namespace qv {

class MarqueeLabel : public QWidget
{
    Q_OBJECT
public:
    explicit MarqueeLabel(QString text = {}, QWidget *parent = nullptr);
    ~MarqueeLabel() override;

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // How far the text has moved to the left, in pixels.
    int offset() const { return m_offset; }
    bool scrolling() const { return m_timer != nullptr; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr std::chrono::milliseconds kStep{30};
    static constexpr int kPauseSteps = 50; // 1.5 s at the start of each pass
    static constexpr int kGap = 40;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restart();
    void step();
    int textWidth() const;

    QString m_text;
    QString m_shown; // the start of the text a line can show (a name of any length scrolls its start)
    mutable int m_width = -1; // of m_shown in the current font; -1 until measured
    int m_offset = 0;
    int m_pause = 0;
    std::unique_ptr<TimerHandle> m_timer;
};

} // namespace qv
