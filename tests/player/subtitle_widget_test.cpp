// Our subtitle widget: where the text block sits, and that it follows the backend.
#include "ui/cloud/render/player/subtitle_widget.h"
#include "ui/cloud/render/player/video_backend_fake.h"
#include "ui/cloud/render/player/video_view.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(SubtitleWidgetTest, TextSitsCentredAboveTheBottomPaddingWithinTheSideMargins)
{
    SubtitleWidget w;
    w.resize(800, 600);
    EXPECT_TRUE(w.textRect().isEmpty());

    w.setText(QStringLiteral("一行字幕"));
    QRect r = w.textRect();
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r.bottom() + 1, 600 - SubtitleWidget::kBottomPadding);
    EXPECT_LE(qAbs(r.center().x() - 400), 1);
    const int oneLine = r.height();

    // The controls overlay lifts it while its bar shows.
    w.setBottomPadding(90);
    EXPECT_EQ(w.textRect().bottom() + 1, 600 - 90);

    // Two lines, and a long line wraps inside the margins instead of leaving the screen.
    w.setText(QStringLiteral("first\nsecond"));
    EXPECT_GT(w.textRect().height(), oneLine * 3 / 2);
    w.setText(QString(200, QLatin1Char('w')));
    r = w.textRect();
    EXPECT_GE(r.left(), SubtitleWidget::kSideMargin);
    EXPECT_LE(r.right(), 800 - SubtitleWidget::kSideMargin);
    EXPECT_GT(r.height(), oneLine * 2);

    w.setText({});
    EXPECT_TRUE(w.textRect().isEmpty());
}

TEST(SubtitleWidgetTest, TheViewShowsTheBackendsSubtitleAsPlainText)
{
    FakeVideoBackend backend;
    VideoView view(&backend);
    view.resize(640, 360);
    view.show();
    EXPECT_EQ(view.surface(), nullptr); // no GL for another backend
    backend.reportSubtitleText(QStringLiteral("<i>hello</i>"));
    EXPECT_EQ(view.subtitles()->text(), QStringLiteral("<i>hello</i>"));
    EXPECT_EQ(view.subtitles()->accessibleName(), QStringLiteral("<i>hello</i>"));
    EXPECT_EQ(view.subtitles()->geometry(), view.rect());
    backend.reportSubtitleText({});
    EXPECT_TRUE(view.subtitles()->textRect().isEmpty());
}
