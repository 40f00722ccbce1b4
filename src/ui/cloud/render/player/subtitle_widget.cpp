/*
 * Keeps one text document for the current subtitle and paints it over a dark box near the bottom
 * edge. New text or a new size goes through relayout(), which rebuilds and wraps the document;
 * textRect() then derives the box from the finished layout, and painting uses both.
 */
#include "ui/cloud/render/player/subtitle_widget.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>

namespace qv {

SubtitleWidget::SubtitleWidget(QWidget *parent) : QWidget(parent), m_doc(new QTextDocument(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    QFont f = font();
    f.setPointSize(kPointSize);
    m_doc->setDefaultFont(f);
    m_doc->setDocumentMargin(0);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_doc->setDefaultTextOption(option);
}

SubtitleWidget::~SubtitleWidget() = default;

void SubtitleWidget::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    relayout();
}

void SubtitleWidget::setBottomPadding(int padding)
{
    if (padding == m_bottomPadding)
        return;
    m_bottomPadding = padding;
    // Padding moves the block without changing its line breaks, so a repaint is enough.
    update();
}

void SubtitleWidget::relayout()
{
    // Plain text: a subtitle file's markup is never interpreted.
    m_doc->setPlainText(m_text);
    QTextCursor c(m_doc);
    c.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignHCenter);
    // Proportional height is given in percent: 1.4 becomes 140.
    block.setLineHeight(kLineHeight * 100, QTextBlockFormat::ProportionalHeight);
    c.mergeBlockFormat(block);
    QTextCharFormat ch;
    ch.setForeground(Qt::white);
    c.mergeCharFormat(ch);
    // A view 400 wide wraps at 368; the floor of 0 matters since a negative text width would turn
    // wrapping off.
    m_doc->setTextWidth(qMax(0, width() - 2 * kSideMargin));
    update();
}

QRect SubtitleWidget::textRect() const
{
    if (m_text.isEmpty())
        return {};
    const int w = qMin(qCeil(m_doc->idealWidth()), qMax(0, width() - 2 * kSideMargin));
    const int h = qCeil(m_doc->size().height());
    // A view of 800 by 600 with a 300 by 45 block and padding 24 gives x 250 and y 531.
    return QRect((width() - w) / 2, height() - m_bottomPadding - h, w, h);
}

void SubtitleWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void SubtitleWidget::paintEvent(QPaintEvent *)
{
    const QRect r = textRect();
    if (r.isEmpty())
        return;
    QPainter p(this);
    p.fillRect(r, QColor::fromRgba(kBackground));
    // The document is laid out across the whole width between the margins; centred lines land in r.
    p.translate(kSideMargin, r.top());
    m_doc->drawContents(&p);
}

} // namespace qv
