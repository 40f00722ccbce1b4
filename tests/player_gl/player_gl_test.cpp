// The core's picture in the video view on a real (virtual) display: drawn upright, and moving.
#include "ui/cloud/render/player/mpv_backend.h"
#include "ui/cloud/render/player/mpv_render_widget.h"
#include "ui/cloud/render/player/video_view.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;

namespace {

bool isWhite(QRgb c)
{
    return qRed(c) > 220 && qGreen(c) > 220 && qBlue(c) > 220;
}

// The share of white pixels along row y.
double whiteShare(const QImage &img, int y)
{
    int n = 0;
    for (int x = 0; x < img.width(); ++x)
        n += isWhite(img.pixel(x, y));
    return double(n) / img.width();
}

} // namespace

TEST(PlayerGlTest, FramesAreUprightAndChange)
{
    const MpvBackend::Options options{{"ao", "null"}};
    MpvBackend player(options);
    VideoView view(&player);
    view.resize(320, 240);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_NE(view.surface(), nullptr);

    // A white band across the top of a moving test picture of the view's own size.
    player.open(QStringLiteral("av://lavfi:testsrc=duration=5:size=320x240:rate=25,"
                               "drawbox=x=0:y=0:w=320:h=60:color=white:t=fill"));
    MpvRenderWidget *surface = view.surface();
    ASSERT_TRUE(QTest::qWaitFor([&] { return surface->framesDrawn() >= 5 && player.position() > 0.2; }, 15000));
    const QImage first = surface->grabFramebuffer();
    const int drawn = surface->framesDrawn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return surface->framesDrawn() >= drawn + 10; }, 15000));
    const QImage later = surface->grabFramebuffer();

    ASSERT_EQ(first.size(), QSize(320, 240) * surface->devicePixelRatio());
    for (const QImage *img : {&first, &later}) {
        const int h = img->height();
        EXPECT_GT(whiteShare(*img, h * 10 / 240), 0.9); // the band is at the top
        EXPECT_LT(whiteShare(*img, h * 230 / 240), 0.5); // and not at the bottom
    }
    EXPECT_NE(first, later);
}

int main(int argc, char **argv)
{
    // GL needs a display: xcb unless the caller chose (xvfb-run gives DISPLAY).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
