// The row texts laid out once: where a title wraps (the longest start that fits, as measuring
// one character less at a time finds it), what each line holds, plain text on one line, a cache
// that stays within its bound, and texts of any length shown by their start and an ellipsis.
#include "framework/ui/row_text.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The longest start no wider than width, found one character at a time from the whole text.
qsizetype wrapOneByOne(const QString &text, int width, const QFontMetrics &m)
{
    qsizetype cut = text.size();
    while (cut > 1 && m.horizontalAdvance(text.left(cut)) > width)
        --cut;
    return cut;
}

// Whether no surrogate of text stands without its pair.
bool wholeCharacters(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && !(i + 1 < text.size() && text[i + 1].isLowSurrogate()))
            return false;
        if (text[i].isLowSurrogate() && !(i > 0 && text[i - 1].isHighSurrogate()))
            return false;
    }
    return true;
}

QFont rowFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(15);
    return f;
}

TEST(RowTextTest, WrapsWhereMeasuringOneCharacterAtATimeWould)
{
    const QFont font = rowFont();
    const QFontMetrics m(font);
    const QString texts[] = {
        QStringLiteral("Episode 0001 of the long series.mkv"),
        QStringLiteral("a"),
        QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"),
        QStringLiteral("iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii.txt"),
        QStringLiteral("第一季 第十二集 很长很长很长很长很长的标题 1080p.mp4"),
        QStringLiteral("mixed 混合 text with 中文 and more words to wrap around.srt"),
    };
    for (const QString &text : texts)
        for (const int width : {1, 10, 37, 120, 250, 2000}) {
            SCOPED_TRACE(text.toStdString() + " at " + std::to_string(width));
            EXPECT_EQ(RowTextCache::wrapAt(text, width, m), wrapOneByOne(text, width, m));
        }
}

// A title's first line ends between graphemes: an emoji (a surrogate pair), a flag, a family joined
// by zero-width joiners, a skin tone or an accent stays whole on one line, and each line is valid
// UTF-16. Within that, the cut is the longest start that fits.
TEST(RowTextTest, WrapsBetweenGraphemesOnly)
{
    const QFont font = rowFont();
    const QFontMetrics m(font);
    const QString texts[] = {
        QString(QStringLiteral("😀")).repeated(40),
        QStringLiteral("Season 1 🎬 Episode 2 caf\u00e9 cafe\u0301 😀😀😀 the end.mkv"),
        QString(QStringLiteral("e\u0301")).repeated(60),
        QString(QStringLiteral("🇨🇳🇯🇵🇺🇸")).repeated(12),
        QString(QStringLiteral("👨\u200d👩\u200d👧\u200d👦 ")).repeated(12),
        QString(QStringLiteral("👍🏽")).repeated(30),
    };
    RowTextCache cache;
    for (const QString &text : texts) {
        // The grapheme ends, found apart from the code under test.
        QList<qsizetype> ends;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary())
            ends.push_back(at);
        for (const int width : {1, 10, 37, 120, 250}) {
            SCOPED_TRACE(text.toStdString() + " at " + std::to_string(width));
            const qsizetype cut = RowTextCache::wrapAt(text, width, m);
            ASSERT_TRUE(ends.contains(cut)) << "cut at " << cut << " inside a grapheme";
            EXPECT_TRUE(wholeCharacters(text.left(cut)));
            EXPECT_TRUE(wholeCharacters(text.mid(cut)));
            // The longest grapheme start that fits, or the first grapheme when none does.
            qsizetype longest = ends.first();
            for (const qsizetype end : ends)
                if (m.horizontalAdvance(text.left(end)) <= width)
                    longest = end;
            EXPECT_EQ(cut, longest);
            const RowTitle title = cache.title(text, width, font);
            EXPECT_TRUE(wholeCharacters(title.first.text()));
            EXPECT_TRUE(wholeCharacters(title.second.text()));
            if (cut < text.size()) {
                EXPECT_EQ(title.first.text(), text.left(cut));
            }
        }
    }
}

TEST(RowTextTest, TitleLines)
{
    const QFont font = rowFont();
    const QFontMetrics m(font);
    RowTextCache cache;

    const QString shortTitle = QStringLiteral("movie.mkv");
    const RowTitle one = cache.title(shortTitle, 300, font);
    EXPECT_FALSE(one.twoLines);
    EXPECT_EQ(one.first.text(), shortTitle);
    EXPECT_EQ(one.first.textFormat(), Qt::PlainText);

    const QString longTitle = QStringLiteral("Season 01 Episode 12 the very long name of a file that wraps.mkv");
    const int width = m.horizontalAdvance(longTitle) / 2;
    const RowTitle two = cache.title(longTitle, width, font);
    ASSERT_TRUE(two.twoLines);
    const qsizetype cut = wrapOneByOne(longTitle, width, m);
    EXPECT_EQ(two.first.text(), longTitle.left(cut));
    EXPECT_EQ(two.second.text(), m.elidedText(longTitle.mid(cut), Qt::ElideRight, width));

    // Too long for two lines: the second ends in an ellipsis within the width.
    const RowTitle cutShort = cache.title(longTitle, width / 3, font);
    ASSERT_TRUE(cutShort.twoLines);
    EXPECT_TRUE(cutShort.second.text().endsWith(QChar(0x2026)));
    EXPECT_LE(m.horizontalAdvance(cutShort.second.text()), width / 3);

    // Another width or font is laid out anew, not taken from the cache.
    EXPECT_FALSE(cache.title(longTitle, 2000, font).twoLines);
    QFont bigger = font;
    bigger.setPixelSize(40);
    EXPECT_NE(cache.title(longTitle, width, bigger).first.text(), two.first.text());
}

TEST(RowTextTest, PlainTextOnOneLine)
{
    const QFont font = rowFont();
    RowTextCache cache;
    // Markup is shown as written; breaks read as spaces.
    const QStaticText markup = cache.line(QStringLiteral("<b>bold</b>"), 500, font);
    EXPECT_EQ(markup.text(), QStringLiteral("<b>bold</b>"));
    EXPECT_EQ(markup.textFormat(), Qt::PlainText);
    EXPECT_EQ(cache.line(QStringLiteral("a\nb\r\nc\u2028d"), 500, font).text(), QStringLiteral("a b  c d"));
    EXPECT_EQ(cache.title(QStringLiteral("first\nsecond"), 500, font).first.text(), QStringLiteral("first second"));
    // A line wider than its width is cut with an ellipsis.
    const QString details = QStringLiteral("1.2 GB/4.0 GB  3.1 MB/s  下载中  and a little more");
    const QStaticText cut = cache.line(details, 60, font);
    EXPECT_TRUE(cut.text().endsWith(QChar(0x2026)));
    EXPECT_EQ(cut.text(), QFontMetrics(font).elidedText(details, Qt::ElideRight, 60));
}

TEST(RowTextTest, StaysWithinItsBound)
{
    const QFont font = rowFont();
    RowTextCache cache(8);
    for (int i = 0; i < 50; ++i) {
        cache.line(QStringLiteral("row %1").arg(i), 200, font);
        cache.title(QStringLiteral("title %1").arg(i), 200, font);
        EXPECT_LE(cache.size(), 8);
    }
    // What was just laid out is still right after the cache started again.
    EXPECT_EQ(cache.line(QStringLiteral("row 49"), 200, font).text(), QStringLiteral("row 49"));
}

// A cut keeps a surrogate pair whole and marks itself with an ellipsis.
TEST(RowTextTest, BoundedTextCutsWholeCharacters)
{
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct {
        QString text;
        qsizetype length;
        QString expected;
    } cases[] = {
        {QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {QStringLiteral("abcd"), 3, QStringLiteral("abc\u2026")},
        {QStringLiteral("ab") + grin, 3, QStringLiteral("ab\u2026")},
        {QStringLiteral("ab") + grin + QStringLiteral("c"), 4, QStringLiteral("ab") + grin + QStringLiteral("\u2026")},
        {QString(), 0, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(boundedText(c.text, c.length), c.expected) << c.text.toStdString() << " to " << c.length;
}

// A name of a million characters is shown by each way of showing a text as the start its lines can
// show, cut with an ellipsis, and never as half a character; a name within the bound as before.
TEST(RowTextTest, TextsOfAnyLengthShowTheirStartAndAnEllipsis)
{
    const QFont font = rowFont();
    const QFontMetrics m(font);
    const int width = 300;
    const QChar ellipsis(0x2026);
    const qsizetype million = 1000000;
    const struct {
        const char *name;
        QString text;
        bool cut;
    } texts[] = {
        {"letters", QString(million, QLatin1Char('a')), true},
        {"words and han", QStringLiteral("第一季 episode ").repeated(million / 14), true},
        {"emoji", QString::fromUtf8("\xF0\x9F\x98\x80").repeated(million / 2), true},
        {"line breaks", QStringLiteral("line\n").repeated(million / 5), true},
        // Nothing of it can be seen: the ellipsis still says there is more.
        {"zero width", QString(million, QChar(0x200B)), true},
        {"short", QStringLiteral("Season 01 Episode 12 the very long name of a file that wraps.mkv"), false},
    };
    for (const auto &t : texts) {
        SCOPED_TRACE(t.name);
        RowTextCache cache;
        const RowTitle title = cache.title(t.text, width, font);
        const struct {
            const char *how;
            QString shown;
            bool endsCut; // the ellipsis ends it (else it stands where the text is cut)
            bool oneLine;
        } shown[] = {
            {"elided right", elideText(t.text, m, width), true, true},
            {"elided in the middle", elideText(t.text, m, width, Qt::ElideMiddle), false, true},
            {"elided left", elideText(t.text, m, width, Qt::ElideLeft), false, true},
            {"row line", cache.line(t.text, width, font).text(), true, true},
            {"row title", title.first.text() + title.second.text(), true, false},
            {"lines", elideLines(t.text, font, width, 2).lines.join(QLatin1Char('|')), true, false},
        };
        for (const auto &s : shown) {
            SCOPED_TRACE(s.how);
            EXPECT_LE(s.shown.size(), shownLength(width, 2) + 1);
            EXPECT_TRUE(wholeCharacters(s.shown)) << "a surrogate pair was cut";
            if (s.oneLine) {
                EXPECT_LE(m.horizontalAdvance(s.shown), width);
            }
            if (t.cut && s.endsCut) {
                EXPECT_TRUE(s.shown.endsWith(ellipsis)) << s.shown.right(20).toStdString();
            } else if (t.cut) {
                EXPECT_TRUE(s.shown.contains(ellipsis));
            }
        }
        if (t.cut) {
            EXPECT_FALSE(elideLines(t.text, font, width, 2).fits);
        } else {
            EXPECT_EQ(elideText(t.text, m, width), m.elidedText(t.text, Qt::ElideRight, width));
            EXPECT_EQ(elideText(t.text, m, width, Qt::ElideMiddle), m.elidedText(t.text, Qt::ElideMiddle, width));
        }
    }
}

} // namespace
