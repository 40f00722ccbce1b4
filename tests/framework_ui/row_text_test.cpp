// The row texts laid out once: where a title wraps (the longest start that fits, as measuring
// one character less at a time finds it), what each line holds, plain text on one line, and a
// cache that stays within its bound.
#include "framework/ui/row_text.h"

#include <QApplication>
#include <QFontMetrics>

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

} // namespace
