#include "framework/ui/row_text.h"

#include <QFontMetrics>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>

namespace qv {

namespace {

constexpr QChar kEllipsis(0x2026);

// The first n characters of text, one less where the n-th starts a surrogate pair.
QStringView head(QStringView text, qsizetype n)
{
    if (n >= text.size())
        return text;
    if (n > 0 && text[n - 1].isHighSurrogate())
        --n;
    return text.left(n);
}

// The last n characters of text, one less where the first of them ends a surrogate pair.
QStringView tail(QStringView text, qsizetype n)
{
    if (n >= text.size())
        return text;
    qsizetype from = text.size() - n;
    if (text[from].isLowSurrogate())
        ++from;
    return text.mid(from);
}

QStaticText shaped(const QString &text, const QFont &font)
{
    QStaticText s(text);
    s.setTextFormat(Qt::PlainText);
    s.prepare(QTransform(), font);
    return s;
}

} // namespace

qsizetype shownLength(int width, int lines)
{
    return std::max<qsizetype>(64, qsizetype(std::max(width, 0)) * std::max(lines, 1) * 2);
}

QString boundedText(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    return head(text, length) + kEllipsis;
}

QString elideText(const QString &text, const QFontMetrics &metrics, int width, Qt::TextElideMode mode)
{
    const qsizetype n = shownLength(width);
    if (text.size() <= n)
        return metrics.elidedText(text, mode, width);
    // Cut to what the width can show, the ellipsis where the cut is: the elider keeps it in the
    // text it gives, or cuts before it and puts its own.
    QString bounded;
    switch (mode) {
    case Qt::ElideLeft:
        bounded = kEllipsis + tail(text, n);
        break;
    case Qt::ElideMiddle:
        bounded = head(text, n / 2) + kEllipsis + tail(text, n / 2);
        break;
    default:
        bounded = head(text, n) + kEllipsis;
        break;
    }
    return metrics.elidedText(bounded, mode, width);
}

ElidedLines elideLines(const QString &text, const QFont &font, int width, int maxLines, QTextOption::WrapMode wrap)
{
    ElidedLines out;
    const QString shown = boundedText(text, shownLength(width, maxLines));
    out.fits = shown.size() == text.size();
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.beginLayout();
    while (out.lines.size() < maxLines) {
        QTextLine l = layout.createLine();
        if (!l.isValid())
            break;
        l.setLineWidth(width);
        if (out.lines.size() == maxLines - 1 && l.textStart() + l.textLength() < shown.size()) {
            out.lines << QFontMetrics(font).elidedText(shown.mid(l.textStart()), Qt::ElideRight, width);
            out.fits = false;
        } else {
            out.lines << shown.mid(l.textStart(), l.textLength());
        }
    }
    layout.endLayout();
    return out;
}

QString RowTextCache::oneLine(QString text)
{
    for (QChar &c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return text;
}

qsizetype RowTextCache::wrapAt(const QString &text, int width, const QFontMetrics &metrics)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text.size();
    // A line ends between graphemes only: never inside a surrogate pair or a sequence of joined
    // or combining characters (an emoji, a flag, an accented letter).
    QList<qsizetype> ends;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary())
        ends.push_back(at);
    if (ends.isEmpty())
        return text.size();
    // The widths of a text's starts grow with their length: the longest one that fits, by halving
    // over the grapheme ends (the whole text, the last end, is too wide; the first grapheme stays).
    qsizetype fits = 0, tooWide = ends.size() - 1;
    while (tooWide - fits > 1) {
        const qsizetype mid = fits + (tooWide - fits) / 2;
        if (metrics.horizontalAdvance(text.left(ends[mid])) <= width)
            fits = mid;
        else
            tooWide = mid;
    }
    return ends[fits];
}

void RowTextCache::makeRoom()
{
    if (size() >= m_capacity) {
        m_titles.clear();
        m_lines.clear();
        m_paragraphs.clear();
    }
}

RowTitle RowTextCache::title(const QString &text, int width, const QFont &font)
{
    // Keyed by the part shown, so that a long text is neither hashed nor compared whole.
    Key key{boundedText(text, shownLength(width, 2)), width, font};
    if (const auto it = m_titles.constFind(key); it != m_titles.constEnd())
        return *it;
    makeRoom();
    const QString plain = oneLine(key.text);
    const QFontMetrics metrics(font);
    RowTitle t;
    if (metrics.horizontalAdvance(plain) <= width) {
        t.first = shaped(plain, font);
    } else {
        const qsizetype cut = wrapAt(plain, width, metrics);
        t.first = shaped(plain.left(cut), font);
        t.second = shaped(metrics.elidedText(plain.mid(cut), Qt::ElideRight, width), font);
        t.twoLines = !t.second.text().isEmpty();
    }
    m_titles.insert(std::move(key), t);
    return t;
}

QStaticText RowTextCache::line(const QString &text, int width, const QFont &font)
{
    Key key{boundedText(text, shownLength(width)), width, font};
    if (const auto it = m_lines.constFind(key); it != m_lines.constEnd())
        return *it;
    makeRoom();
    const QStaticText s =
        shaped(QFontMetrics(font).elidedText(oneLine(key.text), Qt::ElideRight, std::max(0, width)), font);
    m_lines.insert(std::move(key), s);
    return s;
}

ElidedLines RowTextCache::lines(const QString &text, int width, const QFont &font, int maxLines,
                                QTextOption::WrapMode wrap)
{
    // Keyed by the part shown; laid out from the whole text, which tells whether it all fits.
    ParagraphKey key{{boundedText(text, shownLength(width, maxLines)), width, font}, maxLines, int(wrap)};
    if (const auto it = m_paragraphs.constFind(key); it != m_paragraphs.constEnd())
        return *it;
    makeRoom();
    ElidedLines l = elideLines(text, font, width, maxLines, wrap);
    m_paragraphs.insert(std::move(key), l);
    return l;
}

} // namespace qv
