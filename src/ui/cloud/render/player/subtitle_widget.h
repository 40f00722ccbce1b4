// The subtitles of the playing video, drawn by us from the core's "sub-text": white 32-point text
// of line height 1.4 on translucent black, centred, 16 points from the sides and bottomPadding
// (24 unless the controls overlay moves it up) from the bottom. It covers the whole video view,
// lets the mouse through, and needs no GL, so tests read what it shows.
#pragma once

#include <QWidget>

class QTextDocument;

namespace qv {

class SubtitleWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSideMargin = 16;
    static constexpr int kBottomPadding = 24;
    static constexpr int kPointSize = 32;
    static constexpr double kLineHeight = 1.4;
    static constexpr QRgb kBackground = 0xAA000000;

    explicit SubtitleWidget(QWidget *parent = nullptr);
    ~SubtitleWidget() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    int bottomPadding() const { return m_bottomPadding; }
    void setBottomPadding(int padding);

    // Where the text block is drawn, in this widget's coordinates; empty without text.
    QRect textRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    QString m_text;
    int m_bottomPadding = kBottomPadding;
    QTextDocument *m_doc;
};

} // namespace qv
