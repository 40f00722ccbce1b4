#include "framework/ui/row_text.h"

#include <QFontMetrics>
#include <QTransform>

#include <algorithm>

namespace qv {

namespace {

QStaticText shaped(const QString &text, const QFont &font)
{
    QStaticText s(text);
    s.setTextFormat(Qt::PlainText);
    s.prepare(QTransform(), font);
    return s;
}

} // namespace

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
    // The widths of a text's starts grow with their length: the longest one that fits, by halving.
    qsizetype fits = 1, tooWide = text.size();
    if (metrics.horizontalAdvance(text) <= width)
        return text.size();
    while (tooWide - fits > 1) {
        const qsizetype mid = fits + (tooWide - fits) / 2;
        if (metrics.horizontalAdvance(text.left(mid)) <= width)
            fits = mid;
        else
            tooWide = mid;
    }
    return fits;
}

void RowTextCache::makeRoom()
{
    if (size() >= m_capacity) {
        m_titles.clear();
        m_lines.clear();
    }
}

RowTitle RowTextCache::title(const QString &text, int width, const QFont &font)
{
    Key key{text, width, font};
    if (const auto it = m_titles.constFind(key); it != m_titles.constEnd())
        return *it;
    makeRoom();
    const QString plain = oneLine(text);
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
    Key key{text, width, font};
    if (const auto it = m_lines.constFind(key); it != m_lines.constEnd())
        return *it;
    makeRoom();
    const QStaticText s =
        shaped(QFontMetrics(font).elidedText(oneLine(text), Qt::ElideRight, std::max(0, width)), font);
    m_lines.insert(std::move(key), s);
    return s;
}

} // namespace qv
