// The texts of painted list rows, laid out once: a row repainted with the same text, width and
// font draws the glyphs laid out before instead of measuring and shaping its text again, so a
// list whose rows tick every second pays for the texts that changed only.
//
//   const RowTitle title = m_texts.title(file.getFileTitle(), width, titleFont);
//   painter->setFont(titleFont);
//   painter->drawStaticText(QPoint(left, y), title.first);
//   if (title.twoLines)
//       painter->drawStaticText(QPoint(left, y + lineHeight), title.second);
//   painter->drawStaticText(QPoint(left, y2), m_texts.line(details, width, font));
//
// Texts are plain (markup is shown as it is written) and on one line each: line breaks read as
// spaces. The cache is bounded: when it holds capacity texts it starts again empty.
//
// A text of the service can be of any length: whatever shows it, measured or laid out, takes only
// the start of it that its lines can show (boundedText, elideText, elideLines), since measuring,
// eliding and laying out cost in the whole text's length.
#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <QTextOption>

class QFontMetrics;

namespace qv {

// The most characters a one-line label shows: far more than a window's width holds.
inline constexpr qsizetype kLabelLength = 1024;
// The most characters a text of many lines shows (a message's body in a scrolled page).
inline constexpr qsizetype kBodyLength = 16384;

// How many characters lines of width pixels can show at most: no glyph drawn is narrower than
// half a pixel per character (a cluster of combining marks or joined emoji included); at least 64.
qsizetype shownLength(int width, int lines = 1);

// text cut to its first length characters (a surrogate pair kept whole) and an ellipsis; text
// itself when no longer.
QString boundedText(const QString &text, qsizetype length = kLabelLength);

// text on one line cut with an ellipsis to width, as QFontMetrics::elidedText does, but of only
// the part of text that width can show: a text cut there ends with an ellipsis even where that
// part fits.
QString elideText(const QString &text, const QFontMetrics &metrics, int width, Qt::TextElideMode mode = Qt::ElideRight);

// text in at most maxLines lines of width, wrapped as wrap says, the last one cut with an ellipsis
// when text goes on; fits says whether the whole text is in them.
struct ElidedLines {
    QStringList lines;
    bool fits = true;
};
ElidedLines elideLines(const QString &text, const QFont &font, int width, int maxLines,
                       QTextOption::WrapMode wrap = QTextOption::WordWrap);

// A title in at most two lines.
struct RowTitle {
    QStaticText first; // as much as fits on the first line
    QStaticText second; // the rest, cut with an ellipsis; empty when the title fits on one line
    bool twoLines = false;
};

class RowTextCache
{
public:
    explicit RowTextCache(int capacity = 512) : m_capacity(capacity) { }

    // text in at most two lines of width: the longest start that fits on the first line, the
    // rest on the second, cut with an ellipsis. Only the part two lines can show is laid out and
    // kept (so a text of any length costs as much as a full row).
    RowTitle title(const QString &text, int width, const QFont &font);
    // text on one line, cut with an ellipsis to width.
    QStaticText line(const QString &text, int width, const QFont &font);
    // text in at most maxLines lines of width, as elideLines gives them.
    ElidedLines lines(const QString &text, int width, const QFont &font, int maxLines,
                      QTextOption::WrapMode wrap = QTextOption::WordWrap);

    // Where the first line of a title of more than width ends: the longest start of text no wider
    // than width that ends between graphemes (at least one grapheme). Found by halving, a few
    // measures per title.
    static qsizetype wrapAt(const QString &text, int width, const QFontMetrics &metrics);
    // text as one line: line and paragraph breaks become spaces.
    static QString oneLine(QString text);

    int size() const { return int(m_titles.size() + m_lines.size() + m_paragraphs.size()); }

private:
    struct Key {
        QString text;
        int width = 0;
        QFont font;
        bool operator==(const Key &o) const { return width == o.width && text == o.text && font == o.font; }
    };
    friend size_t qHash(const Key &k, size_t seed) { return qHashMulti(seed, k.text, k.width, k.font); }
    struct ParagraphKey {
        Key key;
        int maxLines = 0;
        int wrap = 0;
        bool operator==(const ParagraphKey &o) const
        {
            return maxLines == o.maxLines && wrap == o.wrap && key == o.key;
        }
    };
    friend size_t qHash(const ParagraphKey &k, size_t seed) {
        return qHashMulti(seed, k.key.text, k.key.width, k.key.font, k.maxLines, k.wrap);
    }

    void makeRoom();

    int m_capacity;
    QHash<Key, RowTitle> m_titles;
    QHash<Key, QStaticText> m_lines;
    QHash<ParagraphKey, ElidedLines> m_paragraphs;
};

} // namespace qv
