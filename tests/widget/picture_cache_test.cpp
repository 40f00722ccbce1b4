// The row pictures' shared cache: its bound in bytes and the order pictures leave it in, the
// number of loads at once and the order queued asks start in, and the row picture of an image
// of any shape; a cover's bounds, and a link held as a square and as a cover apart.
#include "widget/picture_cache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QPromise>

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

using namespace qv;

namespace {

using Picture = std::optional<QImage>;

QImage square(int side, QColor colour = Qt::red)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

QCoro::Task<Picture> awaitPicture(QFuture<Picture> future)
{
    co_return co_await future;
}

template <class F> bool waitUntil(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Each link of one letter; a picture of 100 x 100 takes 40,000 bytes.
constexpr qint64 kUnit = 100 * 100 * 4;

// The cache holds three pictures of 100 x 100. Steps: a letter asks for that link (it loads at
// once), "*x" finds x (using it). What it holds afterwards, most recently used first, and how often
// the loader was asked.
TEST(PictureCache, KeepsItsBoundAndDropsTheLeastRecentlyUsed)
{
    struct Case {
        const char *name;
        std::vector<std::string> steps;
        std::map<std::string, int> sides; // a link's picture side (100 when not named)
        std::vector<std::string> held;
        int loads;
    };
    const Case cases[] = {
        {"fills up to the bound", {"a", "b", "c"}, {}, {"c", "b", "a"}, 3},
        {"the oldest goes first", {"a", "b", "c", "d"}, {}, {"d", "c", "b"}, 4},
        {"a picture painted again stays", {"a", "b", "c", "*a", "d"}, {}, {"d", "a", "c"}, 4},
        {"a held picture is not loaded again", {"a", "b", "a", "b"}, {}, {"b", "a"}, 2},
        {"a larger picture takes the room of several", {"a", "b", "c", "w"}, {{"w", 141}}, {"w", "c"}, 4},
        {"a picture gone loads again when asked", {"a", "b", "c", "d", "a"}, {}, {"a", "d", "c"}, 5},
        {"a picture larger than the budget is neither kept nor asked again",
         {"a", "huge", "huge"},
         {{"huge", 200}},
         {"a"},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int loads = 0;
        PictureCache cache(3 * kUnit, 2, 8, [&](QString link) -> QCoro::Task<Picture> {
            ++loads;
            const auto side = c.sides.find(link.toStdString());
            QPromise<Picture> ready;
            ready.start();
            ready.addResult(square(side == c.sides.end() ? 100 : side->second));
            ready.finish();
            return awaitPicture(ready.future());
        });
        for (const std::string &step : c.steps) {
            if (step[0] == '*') {
                EXPECT_NE(cache.find(QString::fromStdString(step.substr(1))), nullptr) << step;
                continue;
            }
            const QString link = QString::fromStdString(step);
            if (!cache.find(link))
                cache.request(link, nullptr);
            ASSERT_TRUE(waitUntil([&] { return cache.loading() == 0; }));
            EXPECT_LE(cache.bytes(), cache.maxBytes()) << step;
        }
        EXPECT_EQ(loads, c.loads);
        ASSERT_EQ(cache.count(), int(c.held.size()));
        // Finding each in the expected order from the least recent keeps the order: the held
        // set after one more picture tells the least recent one.
        for (const std::string &link : c.held)
            EXPECT_TRUE(cache.contains(QString::fromStdString(link))) << link;
        if (c.held.size() == 3) {
            cache.request(QStringLiteral("next"), nullptr);
            ASSERT_TRUE(waitUntil([&] { return cache.loading() == 0; }));
            EXPECT_FALSE(cache.contains(QString::fromStdString(c.held.back()))) << "the least recently used went";
            EXPECT_TRUE(cache.contains(QString::fromStdString(c.held[1])));
        }
    }
}

// Ten asks with room for three loads and four waiting: three load, the four latest wait and the
// older ones are dropped. A finished load starts the latest ask; an ask painted again goes next;
// a dropped ask is taken again when painted again; a failed one is never asked again.
TEST(PictureCache, LoadsAFewAtOnceTheLatestAskFirst)
{
    std::map<QString, std::shared_ptr<QPromise<Picture>>> running;
    std::vector<QString> started;
    PictureCache cache(100 * kUnit, 3, 4, [&](QString link) -> QCoro::Task<Picture> {
        auto promise = std::make_shared<QPromise<Picture>>();
        promise->start();
        running[link] = promise;
        started.push_back(link);
        return awaitPicture(promise->future());
    });
    int loadedSignals = 0;
    QObject::connect(&cache, &PictureCache::loaded, [&] { ++loadedSignals; });
    const auto link = [](int i) { return QStringLiteral("p%1").arg(i); };
    const auto finish = [&](const QString &l, Picture picture) {
        const auto promise = running.at(l);
        running.erase(l);
        promise->addResult(std::move(picture));
        promise->finish();
    };

    for (int i = 0; i < 10; ++i)
        cache.request(link(i), nullptr);
    EXPECT_EQ(started, (std::vector<QString>{link(0), link(1), link(2)}));
    EXPECT_EQ(cache.loading(), 3);
    EXPECT_EQ(cache.queued(), 4) << "p3 to p5 were dropped";

    cache.request(link(1), nullptr); // loading already: not asked twice
    EXPECT_EQ(started.size(), 3u);

    finish(link(0), square(100));
    ASSERT_TRUE(waitUntil([&] { return started.size() == 4; }));
    EXPECT_EQ(started.back(), link(9)) << "the latest ask first";
    EXPECT_TRUE(cache.contains(link(0)));
    EXPECT_EQ(loadedSignals, 1);

    cache.request(link(6), nullptr); // painted again: on screen
    finish(link(1), square(100));
    ASSERT_TRUE(waitUntil([&] { return started.size() == 5; }));
    EXPECT_EQ(started.back(), link(6));

    cache.request(link(3), nullptr); // dropped before, painted again
    finish(link(2), std::nullopt); // cannot be had
    ASSERT_TRUE(waitUntil([&] { return started.size() == 6; }));
    EXPECT_EQ(started.back(), link(3));
    EXPECT_FALSE(cache.contains(link(2)));
    cache.request(link(2), nullptr);
    EXPECT_EQ(cache.queued(), 2) << "a failed picture is not asked again (p7, p8 wait)";

    ASSERT_TRUE(waitUntil([&] {
        while (!running.empty())
            finish(running.begin()->first, square(100));
        return cache.loading() == 0 && cache.queued() == 0;
    }));
    EXPECT_EQ(cache.mostLoading(), 3);
    for (int i : {0, 1, 3, 6, 7, 8, 9})
        EXPECT_TRUE(cache.contains(link(i))) << i;
    for (int i : {2, 4, 5})
        EXPECT_FALSE(cache.contains(link(i))) << i;
}

// A row shows the middle square of a picture at 100 x 100, whatever its shape: a strip of a few
// pixels' width never becomes a huge picture.
TEST(PictureCache, RowPictureIsTheMiddleSquare)
{
    QImage wide(300, 100, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::blue);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            wide.setPixelColor(x, y, Qt::red);
    const QImage fromWide = PictureCache::rowPicture(wide);
    EXPECT_EQ(fromWide.size(), QSize(100, 100));
    EXPECT_EQ(fromWide.pixelColor(2, 50), QColor(Qt::red));
    EXPECT_EQ(fromWide.pixelColor(97, 50), QColor(Qt::red));

    QImage strip(3, 4000, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::green);
    EXPECT_EQ(PictureCache::rowPicture(strip).size(), QSize(100, 100));
    EXPECT_TRUE(PictureCache::rowPicture(QImage()).isNull());
}

} // namespace

namespace {

// A cover keeps the whole picture at most 288 wide and twice as high as wide, a longer one cut to
// its top, and at least a pixel high: a strip of any shape never becomes a huge picture, nor an
// empty one.
TEST(PictureCache, CoverPictureIsBoundedWhateverItsShape)
{
    struct Case {
        const char *name;
        QSize size;
        QSize kept;
    } const cases[] = {
        {"a landscape photo is scaled to the width", {576, 324}, {288, 162}},
        {"a narrow picture stays as it is", {200, 300}, {200, 300}},
        {"a long screenshot is cut to its top", {400, 5000}, {288, 576}},
        {"a strip one pixel wide", {1, 8'000'000}, {1, 2}},
        {"a strip one pixel high", {16'700'000, 1}, {288, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(c.size, QImage::Format_Grayscale8);
        ASSERT_FALSE(image.isNull());
        image.fill(0);
        // The top as high as twice the width is white: what a cut keeps.
        const qint64 top = std::min<qint64>(c.size.height(), qint64(c.size.width()) * 2);
        for (qint64 y = 0; y < top; ++y)
            std::fill_n(image.scanLine(int(y)), c.size.width(), uchar(255));
        const QImage kept = PictureCache::coverPicture(image);
        EXPECT_EQ(kept.size(), c.kept);
        EXPECT_EQ(qGray(kept.pixel(kept.width() / 2, kept.height() - 1)), 255) << "the picture's top";
    }
    EXPECT_TRUE(PictureCache::coverPicture(QImage()).isNull());
}

// One link asked for as a row's square and as a cover is loaded and held once in each shape, and
// the signal says which came.
TEST(PictureCache, ASquareAndACoverOfOneLinkAreKeptApart)
{
    std::vector<std::pair<QString, PictureCache::Shape>> asked, came;
    PictureCache cache(100 * kUnit, 2, 8,
                       PictureCache::Loader([&](QString link, PictureCache::Shape shape) -> QCoro::Task<Picture> {
                           asked.emplace_back(link, shape);
                           QPromise<Picture> ready;
                           ready.start();
                           ready.addResult(shape == PictureCache::Shape::cover ? QImage(288, 162, QImage::Format_RGB32)
                                                                                : square(100));
                           ready.finish();
                           return awaitPicture(ready.future());
                       }));
    QObject::connect(&cache, &PictureCache::loaded,
                     [&](const QString &link, PictureCache::Shape shape) { came.emplace_back(link, shape); });
    const QString link = QStringLiteral("http://pictures.example/p.png");
    cache.request(link, nullptr);
    cache.request(link, nullptr, PictureCache::Shape::cover);
    ASSERT_TRUE(waitUntil([&] { return cache.loading() == 0; }));
    cache.request(link, nullptr, PictureCache::Shape::cover); // held: not loaded again
    EXPECT_EQ(asked.size(), 2u);
    ASSERT_NE(cache.find(link), nullptr);
    ASSERT_NE(cache.find(link, PictureCache::Shape::cover), nullptr);
    EXPECT_EQ(cache.find(link)->size(), QSize(100, 100));
    EXPECT_EQ(cache.find(link, PictureCache::Shape::cover)->size(), QSize(288, 162));
    EXPECT_EQ(cache.count(), 2);
    std::sort(came.begin(), came.end());
    EXPECT_EQ(came, (std::vector<std::pair<QString, PictureCache::Shape>>{{link, PictureCache::Shape::square},
                                                                         {link, PictureCache::Shape::cover}}));
}

} // namespace
