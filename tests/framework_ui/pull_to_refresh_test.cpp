/*
 * Plays pulls, wheel turns, touchpad gestures and mouse drags on a PullToRefreshList and checks
 * the modes, texts and heights of its header and footer. A gesture moves the header from drag to
 * armed, letting go starts a refresh, and the test then answers through the RefreshController as a
 * screen would. The callbacks only count, so a refresh stays running until the controller ends it.
 * A shown result lasts until the fake clock has advanced by a second, which a test must do before
 * it can start the next pull.
 */
#include "fixture.h"

#include "framework/ui/custom_header.h"
#include "framework/ui/pull_to_refresh.h"

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::turn;

class PullTest : public test::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // The indicator texts checked below are looked up under these keys, so they have to be in
        // the table before a test reads one.
        MyI18n::translations().add({{QStringLiteral("zh"),
                                     {{QStringLiteral("RS"), QStringLiteral("刷新完成")},
                                      {QStringLiteral("RF"), QStringLiteral("刷新失败")},
                                      {QStringLiteral("PR"), QStringLiteral("释放立即刷新")},
                                      {QStringLiteral("notData"), QStringLiteral("没有更多数据")}}}});
        auto *column = new QVBoxLayout(window.get());
        // The window owns the list and is destroyed in TearDown, before the fixture's members, so
        // the controller and the counters used by the callbacks outlive the list.
        list = new PullToRefreshList(window.get());
        column->addWidget(list);
        model = new QStringListModel(list);
        list->setModel(model);
        list->setAnimated(false); // heights are checked at once
        list->setController(&controller);
        list->setOnRefresh([this] { ++refreshes; });
        list->setOnLoad([this] { ++loads; });
        list->show();
        turn();
    }
    // The cast is unchecked, so this is for tests that keep the list's own header.
    QString headerText() const { return static_cast<ClassicIndicator *>(list->header())->text(); }
    // A positive angle scrolls towards the top, so at the top it pulls; a negative one scrolls
    // down. The defaults describe a mouse wheel with notches, without phase or pixels; a touchpad
    // gives both. The event is delivered before this returns.
    void wheel(int angle, Qt::ScrollPhase phase = Qt::NoScrollPhase, QPoint pixels = {})
    {
        QWidget *vp = list->view()->viewport();
        QWheelEvent e(QPointF(20, 20), vp->mapToGlobal(QPointF(20, 20)), pixels, QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(vp, &e);
    }

    RefreshController controller;
    PullToRefreshList *list = nullptr;
    QStringListModel *model = nullptr;
    int refreshes = 0;
    int loads = 0;
};

TEST_F(PullTest, PullPastTheTriggerRefreshesAndShowsTheResultForOneSecond)
{
    // 30 stays short of the trigger, while the 120 used below is past it.
    list->pullBy(30);
    EXPECT_EQ(list->headerMode(), IndicatorMode::drag);
    list->release(); // short of the trigger: back to rest, no refresh
    EXPECT_EQ(list->headerMode(), IndicatorMode::inactive);
    EXPECT_EQ(refreshes, 0);

    list->pullBy(120);
    EXPECT_EQ(list->headerMode(), IndicatorMode::armed);
    EXPECT_EQ(headerText(), QStringLiteral("释放立即刷新"));
    list->release();
    EXPECT_EQ(list->headerMode(), IndicatorMode::processing);
    EXPECT_EQ(refreshes, 1);
    list->pullBy(50); // no second refresh while one runs
    list->release();
    EXPECT_EQ(refreshes, 1);

    controller.refreshCompleted();
    EXPECT_EQ(list->headerMode(), IndicatorMode::processed);
    EXPECT_EQ(headerText(), QStringLiteral("刷新完成"));
    // 999 ms and then 1 ms, so the result is seen to last exactly one second.
    clock.advance(999ms);
    EXPECT_EQ(list->headerMode(), IndicatorMode::processed);
    clock.advance(1ms);
    EXPECT_EQ(list->headerMode(), IndicatorMode::inactive);
    EXPECT_EQ(list->header()->height(), 0);

    list->pullBy(120);
    list->release();
    controller.refreshFailed();
    EXPECT_EQ(headerText(), QStringLiteral("刷新失败"));
    clock.advance(1s);
    // The second just advanced has put the header back to rest, so this is a new pull.
    list->pullBy(120);
    list->release();
    controller.refreshToIdle(); // no result display
    EXPECT_EQ(list->headerMode(), IndicatorMode::inactive);
}

TEST_F(PullTest, WheelAndTouchpadPullPastTheTop)
{
    wheel(120); // one notch: a short pull
    EXPECT_EQ(list->headerMode(), IndicatorMode::drag);
    wheel(120);
    wheel(120);
    EXPECT_EQ(list->headerMode(), IndicatorMode::armed);
    // The pause is counted from the last notch: 100 ms is too short to let go, 300 ms in all is
    // enough.
    clock.advance(100ms);
    EXPECT_EQ(refreshes, 0);
    clock.advance(200ms); // the wheel paused: let go
    EXPECT_EQ(refreshes, 1);
    controller.refreshCompleted();
    // Ends the result display, so the touchpad gesture starts from rest.
    clock.advance(1s);

    // A touchpad gives pixels and ends its gesture.
    wheel(0, Qt::ScrollBegin, {0, 0});
    wheel(80, Qt::ScrollUpdate, {0, 80});
    wheel(40, Qt::ScrollUpdate, {0, 40});
    EXPECT_EQ(list->headerMode(), IndicatorMode::armed);
    // The end of the gesture lets go at once, without the pause a wheel needs.
    wheel(0, Qt::ScrollEnd, {0, 0});
    EXPECT_EQ(refreshes, 2);
    controller.refreshCompleted();
    clock.advance(1s);

    // Momentum reaching the top does not start a pull.
    wheel(200, Qt::ScrollMomentum, {0, 200});
    EXPECT_EQ(list->headerMode(), IndicatorMode::inactive);

    // A list that offers no refresh now is not pulled, by wheel or by drag.
    list->setOnRefresh({});
    // Three notches armed the header earlier; with no refresh callback they do not even start a
    // drag.
    wheel(120);
    wheel(120);
    wheel(120);
    EXPECT_EQ(list->headerMode(), IndicatorMode::inactive);
    QWidget *vp = list->view()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(vp, QPoint(20, 60));
    QTest::mouseMove(vp, QPoint(20, 160));
    EXPECT_EQ(list->headerMode(), IndicatorMode::inactive);
    EXPECT_EQ(list->header()->height(), 0);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(20, 160));
    // Gives a release still waiting for the wheel to pause the time to fire, so the unchanged
    // count is meaningful.
    clock.advance(1s);
    EXPECT_EQ(refreshes, 2);
}

// Entries standing above the rows are inside the pull area: under the header, pulled by a drag
// on any of them (one made after the others too), and a drag is not taken for their tap.
TEST_F(PullTest, ALeadingWidgetSitsUnderTheHeaderAndPullsLikeTheRows)
{
    // Counts the mouse releases that reach it, which is how a pull mistaken for a tap would show.
    class Entry : public QWidget
    {
    public:
        using QWidget::QWidget;
        int taps = 0;

    protected:
        void mouseReleaseEvent(QMouseEvent *) override { ++taps; }
    };
    // Made without a parent; setLeading puts it under the list, as checked below.
    auto *leading = new QWidget;
    auto *column = new QVBoxLayout(leading);
    column->setContentsMargins(0, 0, 0, 0);
    auto *first = new Entry(leading);
    first->setFixedHeight(40);
    column->addWidget(first);
    list->setLeading(leading);
    // Added after setLeading, so the list has to take drags from children it did not see then.
    auto *later = new Entry(leading); // as rows made again after a reply
    later->setFixedHeight(40);
    column->addWidget(later);
    model->setStringList({QStringLiteral("a"), QStringLiteral("b")});
    turn();
    ASSERT_EQ(leading->parentWidget(), list);
    // Whole pixels, so less than the top plus one means the leading widget ends at or above the
    // top of the rows.
    EXPECT_LT(leading->y() + leading->height(), list->view()->mapTo(list, QPoint(0, 0)).y() + 1);

    for (Entry *entry : {first, later}) {
        SCOPED_TRACE(entry == first ? "first" : "later");
        // The counter runs on over both entries, so each round compares with its own start.
        const int before = refreshes;
        QTest::mousePress(entry, Qt::LeftButton, {}, QPoint(20, 10));
        // Two moves, 50 and then 190 below the press, so the drag first begins and then goes past
        // the trigger.
        QTest::mouseMove(entry, QPoint(20, 60));
        QTest::mouseMove(entry, QPoint(20, 200));
        EXPECT_EQ(list->headerMode(), IndicatorMode::armed);
        // The layout has to run before positions are compared, since the leading widget moves only
        // when the grown header is laid out.
        turn();
        EXPECT_GT(list->header()->height(), 0);
        EXPECT_EQ(leading->y(), list->header()->y() + list->header()->height()) << "the header opens above them";
        QTest::mouseRelease(entry, Qt::LeftButton, {}, QPoint(20, 200));
        EXPECT_EQ(refreshes, before + 1);
        EXPECT_EQ(entry->taps, 0) << "a pull is no tap";
        controller.refreshCompleted();
        // Lets the header close again before the next entry is dragged.
        clock.advance(1s);
        EXPECT_EQ(list->headerMode(), IndicatorMode::inactive);
    }
    // A press and release without movement must still arrive after the drags were held back.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(first->taps, 1) << "a tap still reaches the entry";
}

// The footer asks again after loadComplete, but not while a load is running nor after loadNoData.
// Only a completed refresh lifts the latter, so the count goes 1, 2, stays at 2, then 3.
TEST_F(PullTest, LoadMoreUntilNoMoreAndARefreshOffersItAgain)
{
    // A short list: scrolling down at its end asks for more.
    wheel(-120);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(list->footerMode(), IndicatorMode::processing);
    wheel(-120);
    EXPECT_EQ(loads, 1);
    controller.loadComplete();
    EXPECT_EQ(list->footerMode(), IndicatorMode::inactive);
    wheel(-120);
    EXPECT_EQ(loads, 2);
    controller.loadNoData();
    EXPECT_TRUE(list->footerNoMore());
    EXPECT_EQ(static_cast<ClassicIndicator *>(list->footer())->text(), QStringLiteral("没有更多数据"));
    wheel(-120);
    EXPECT_EQ(loads, 2);

    // Starts a refresh without any gesture.
    list->startRefresh();
    controller.refreshCompleted();
    EXPECT_FALSE(list->footerNoMore());
    wheel(-120);
    EXPECT_EQ(loads, 3);
}

TEST_F(PullTest, IndicatorTextsFollowTheApplicationPalette)
{
    const QPalette before = QApplication::palette();
    auto *indicator = static_cast<ClassicIndicator *>(list->header());
    // Lightness runs from 0 to 255, so above 128 is the light half.
    auto textIsLight = [&] {
        auto *text = indicator->findChild<QLabel *>(QStringLiteral("indicatorText"));
        return text->palette().color(text->foregroundRole()).lightness() > 128;
    };
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(28, 28, 30));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    // 150 is above 128 and the light palette's 110 below it, so the check holds whichever of the
    // two text roles the label uses.
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    QPalette light = before;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::PlaceholderText, QColor(110, 110, 110));
    // The arrow is a picture drawn in the text colour: drawn again, not left in the old colour.
    indicator->onState(IndicatorMode::drag, 10, RefreshResult::none);
    // Judges the icon by its first nearly opaque pixel, because the soft edges of the drawing are
    // partly transparent.
    auto iconIsLight = [&] {
        const QImage icon = indicator->findChild<QLabel *>(QStringLiteral("indicatorIcon"))->pixmap().toImage();
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (const QColor c = icon.pixelColor(x, y); c.alpha() > 200)
                    return c.lightness() > 128;
        // Without this, an empty picture would return false and pass for a dark icon.
        ADD_FAILURE() << "no icon drawn";
        return false;
    };
    // The light palette comes first, so that the dark one is a real change whatever the
    // application started with.
    QApplication::setPalette(light);
    turn();
    EXPECT_FALSE(textIsLight());
    EXPECT_FALSE(iconIsLight());
    QApplication::setPalette(dark);
    turn();
    EXPECT_TRUE(textIsLight()) << "the texts take the dark palette without a rebuild";
    EXPECT_TRUE(iconIsLight()) << "the icon takes the dark palette without a rebuild";
    // The palette belongs to the whole application and would carry over into later tests.
    QApplication::setPalette(before);
}

TEST_F(PullTest, CustomHeaderShowsThePlazaTextPast80AndNothingOnceRecorded)
{
    std::vector<double> offsets;
    auto *header = new CustomHeader([&](double offset) {
        // Each release past the trigger reports its offset once. The largest is kept in
        // maxPullOffset, which the test sets back to 0 before it expects the header to show again.
        offsets.push_back(offset);
        maxPullOffset = std::max(maxPullOffset, offset);
    });
    list->setHeader(header);
    EXPECT_EQ(header->settings().triggerOffset, 60);
    EXPECT_FALSE(header->settings().clamping);

    // The limit is exclusive: 80 still shows the classic header, 81 the plaza text.
    header->onState(IndicatorMode::drag, 80, RefreshResult::none);
    EXPECT_EQ(header->shown(), CustomHeader::Shown::classic);
    header->onState(IndicatorMode::armed, 81, RefreshResult::none);
    EXPECT_EQ(header->shown(), CustomHeader::Shown::plaza);
    EXPECT_EQ(header->plazaText(), QStringLiteral("松开进入分享广场"));

    list->pullBy(200);
    list->release(); // ready: the callback hears the offset, which is past 80
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_GT(offsets[0], 80);
    EXPECT_EQ(header->shown(), CustomHeader::Shown::nothing);
    // Ends the refresh without a result display, so the next pull starts at once.
    controller.refreshToIdle();
    list->pullBy(20);
    EXPECT_EQ(header->shown(), CustomHeader::Shown::nothing);
    maxPullOffset = 0;
    // What is shown is chosen anew on each pull, so a small further one is enough to bring the
    // classic header back.
    list->pullBy(5);
    EXPECT_EQ(header->shown(), CustomHeader::Shown::classic);
}

} // namespace
} // namespace qv
