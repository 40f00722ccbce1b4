// The controls over the video on a recording backend and a stand-in view, with the fake clock:
// showing and hiding, our own double click, keys, the wheel and drags, the status text, the
// subtitle shift, the faded column, full screen, the volume slider and the seek bar's buffered
// part.
#include "framework/clock.h"
#include "i18n/localization.h"
#include "settle.h"
#include "ui/cloud/render/player/desktop_video_controls.h"
#include "ui/cloud/render/player/subtitle_widget.h"
#include "ui/cloud/render/player/video_backend_fake.h"
#include "ui/cloud/render/player/video_view.h"
#include "utils/player_manager.h"
#include "widget/placeholder_widgets.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QToolButton>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace qv;
using namespace std::chrono_literals;

namespace {

using A = DesktopVideoControls::KeyAction;

// Calls the static keyAction with a position of 5 seconds and a volume of 98, so no widget is
// needed. The seek and volume rows follow from these two numbers: J gives 5 - 10 = -5, Right gives
// 5 + 2 = 7, Down gives 98 - 5 = 93. A new key needs a row here, and a row with a modifier shows
// that the same key then does nothing.
TEST(DesktopVideoControlsTest, KeysAsATable)
{
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        A action;
        double value;
    } cases[] = {
        {Qt::Key_Space, Qt::NoModifier, A::playPause, 0},
        {Qt::Key_MediaTogglePlayPause, Qt::NoModifier, A::playPause, 0},
        {Qt::Key_MediaPlay, Qt::NoModifier, A::play, 0},
        {Qt::Key_MediaPause, Qt::NoModifier, A::pause, 0},
        {Qt::Key_MediaNext, Qt::NoModifier, A::next, 0},
        {Qt::Key_MediaPrevious, Qt::NoModifier, A::previous, 0},
        {Qt::Key_J, Qt::NoModifier, A::seek, -5}, // at 0:05, unclamped
        {Qt::Key_I, Qt::NoModifier, A::seek, 15},
        {Qt::Key_Left, Qt::NoModifier, A::seek, 3},
        {Qt::Key_Right, Qt::NoModifier, A::seek, 7},
        {Qt::Key_Up, Qt::NoModifier, A::volume, 100}, // from 98
        {Qt::Key_Down, Qt::NoModifier, A::volume, 93},
        {Qt::Key_F, Qt::NoModifier, A::fullScreen, 0},
        {Qt::Key_Escape, Qt::NoModifier, A::leaveFullScreen, 0},
        {Qt::Key_Space, Qt::ControlModifier, A::none, 0},
        {Qt::Key_Right, Qt::ShiftModifier, A::none, 0},
        {Qt::Key_F, Qt::AltModifier, A::none, 0},
        {Qt::Key_J, Qt::MetaModifier, A::none, 0},
        {Qt::Key_K, Qt::NoModifier, A::none, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const auto r = DesktopVideoControls::keyAction(c.key, c.mods, 5, 98);
        EXPECT_EQ(r.action, c.action);
        // Only seeks and volume changes carry a value; the 0 in the other rows is a filler and is
        // not compared.
        if (c.action == A::seek || c.action == A::volume) {
            EXPECT_DOUBLE_EQ(r.value, c.value);
        }
    }
    // The volume stays within 0 to 100 at both ends: 3 - 5 stops at 0, and 100 + 5 stops at 100. A
    // seek, in contrast, may go below 0, as the J row shows.
    EXPECT_DOUBLE_EQ(DesktopVideoControls::keyAction(Qt::Key_Down, {}, 0, 3).value, 0);
    EXPECT_DOUBLE_EQ(DesktopVideoControls::keyAction(Qt::Key_Up, {}, 0, 100).value, 100);
}

// The duration chooses the form for both halves, so the text keeps its shape while the clip plays:
// 65 seconds reads 01:05 in a clip of 205 seconds but 0:01:05 in one of 3723. Exactly one day
// (86400) still counts in hours, as 24:00:00. The two-day clip has a day field, where 90061 =
// 86400 + 3661 reads 001 01:01:01.
TEST(DesktopVideoControlsTest, PositionTextForms)
{
    const struct {
        double pos, dur;
        const char *text;
    } cases[] = {
        {65, 205, "01:05 / 03:25"},       {0, 3599, "00:00 / 59:59"},
        {65, 3723, "0:01:05 / 1:02:03"},  {90061, 2 * 86400 + 5, "001 01:01:01 / 002 00:00:05"},
        {5, 86400, "0:00:05 / 24:00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DesktopVideoControls::positionText(c.pos, c.dur), QString::fromLatin1(c.text));
}

// The first argument chooses the text and the second is a speed in bytes per second, used by the
// buffering text: 1536 / 1024 = 1.50KB/s. With 1 as the first argument the text is empty, whatever
// the speed.
TEST(DesktopVideoControlsTest, StatusTexts)
{
    EXPECT_EQ(PlayerStatusText::textFor(0, 0), QStringLiteral("Resource request in progress..."));
    EXPECT_EQ(PlayerStatusText::textFor(2, 1536), QStringLiteral("Buffering... 1.50KB/s"));
    EXPECT_EQ(PlayerStatusText::textFor(1, 1536), QString());
}

class ControlsTest : public ::testing::Test
{
protected:
    // The factory is set before the view is shown, and the events are processed before a test
    // starts, so controls() has something to return. Tests send their events to the widgets
    // directly and so depend neither on the real pointer nor on which window has the focus.
    void SetUp() override
    {
        // The pointer starts away from the view: nothing is shown until it comes.
        QCursor::setPos(5000, 5000);
        m_view.resize(800, 450);
        // The same factory makes the controls in the window and those in full screen, told apart
        // by the flag. Both get the fixture's container, which is how the play list button reaches
        // the counting override.
        m_view.setControlsFactory([this](VideoView *view, bool fullScreen) -> QWidget * {
            return new DesktopVideoControls(nullptr, &m_backend, view, fullScreen, view, &m_container);
        });
        m_view.show();
        QCoreApplication::processEvents();
    }
    // The cast holds because the factory above makes nothing but DesktopVideoControls.
    DesktopVideoControls *controls() { return static_cast<DesktopVideoControls *>(m_view.controls()); }
    // Null unless the view is in full screen, so a test asks again after each switch instead of
    // keeping the pointer.
    DesktopVideoControls *full() { return static_cast<DesktopVideoControls *>(m_view.fullScreenControls()); }
    void send(QWidget *w, QEvent *e) { QCoreApplication::sendEvent(w, e); }
    void enter(QWidget *w)
    {
        QEnterEvent e(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        send(w, &e);
    }
    // The position is in the widget's own coordinates. Without buttons this is a hover; with the
    // left button it continues a drag, which needs a press sent before it.
    void move(QWidget *w, QPointF at, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
        send(w, &e);
    }
    // One whole click, press and release, at a single instant of the fake clock. The time between
    // two clicks is therefore exactly what the test advances in between.
    void click(QWidget *w)
    {
        QMouseEvent p(QEvent::MouseButtonPress, QPointF(400, 200), w->mapToGlobal(QPointF(400, 200)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        send(w, &p);
        QMouseEvent r(QEvent::MouseButtonRelease, QPointF(400, 200), w->mapToGlobal(QPointF(400, 200)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
        send(w, &r);
    }
    // The angle is in eighths of a degree, as Qt reports it, so 120 is one notch of a usual wheel.
    // A positive value turns the wheel up.
    void wheel(QWidget *w, int dy)
    {
        QWheelEvent e(QPointF(400, 200), w->mapToGlobal(QPointF(400, 200)), QPoint(), QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        send(w, &e);
    }
    void key(QWidget *w, int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, k, m);
        send(w, &e);
    }

    // The order of these members matters, as they are destroyed from the last to the first: the
    // view goes before the backend, container and clock that its controls were given. The override
    // comes after the clock it refers to, and both precede the view so that its controls start on
    // fake time.
    FakeClock m_clock;
    ClockOverride m_override{m_clock};
    int m_playListOpened = 0;
    // Opening the play list only counts here; no panel is made.
    ProviderContainer m_container{{playListPanelSeam.overrideWithValue([this](QWidget *) { ++m_playListOpened; })}};
    FakeVideoBackend m_backend;
    VideoView m_view{&m_backend};
};

// Follows two separate states: shown, which changes at once, and mounted, which lasts until the
// fade out is over. The subtitles move up to a padding of 80 while the bars are shown and return
// to their default when these hide.
TEST_F(ControlsTest, ShownWhileThePointerMovesHiddenThreeSecondsAfter)
{
    auto *c = controls();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->isShown());
    EXPECT_FALSE(c->isMounted());
    enter(c);
    EXPECT_TRUE(c->isShown());
    EXPECT_EQ(m_view.subtitles()->bottomPadding(), 80);
    m_clock.advance(2900ms);
    // A move starts the three seconds again. At the next check 5800 ms have passed since the
    // pointer came but only 2900 since this move, so the bars are still shown; 200 ms later it is
    // 3100 and they hide.
    move(c, QPointF(20, 20));
    m_clock.advance(2900ms);
    EXPECT_TRUE(c->isShown());
    m_clock.advance(200ms);
    EXPECT_FALSE(c->isShown());
    EXPECT_EQ(m_view.subtitles()->bottomPadding(), SubtitleWidget::kBottomPadding);
    // The bars go once the fade has ended.
    m_clock.advance(10ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c->isMounted(); }, 30000));

    move(c, QPointF(30, 30));
    EXPECT_TRUE(c->isShown());
    // The pointer leaving hides the controls at once, without the three seconds.
    QEvent leave(QEvent::Leave);
    send(c, &leave);
    EXPECT_FALSE(c->isShown());
}

TEST_F(ControlsTest, ReleasesStrictlyWithin400MsToggleFullScreen)
{
    auto *c = controls();
    // One click just after creation counts as the second of a pair.
    m_clock.advance(100ms);
    click(c);
    ASSERT_TRUE(m_view.isFullScreen());
    // Full screen has controls of its own, without the back button and the column. Those of the
    // window are hidden, not destroyed, so `c` is still valid once full screen ends.
    auto *f = full();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->backButton(), nullptr);
    EXPECT_EQ(f->column(), nullptr);
    EXPECT_FALSE(c->isVisible());
    m_clock.advance(400ms);
    click(f);
    EXPECT_TRUE(m_view.isFullScreen()); // 400 ms is not a double click
    // The click that came too late still counts as the first of a new pair, so this one, 399 ms
    // after it, toggles. The limit itself is excluded: 400 is too late, 399 is not.
    m_clock.advance(399ms);
    click(f);
    EXPECT_FALSE(m_view.isFullScreen());
    // From here on `f` must not be used: the view no longer has full-screen controls.
    EXPECT_EQ(full(), nullptr);
    EXPECT_TRUE(c->isVisible());
}

TEST_F(ControlsTest, EscapeLeavesFullScreenOnlyAndFTogglesIt)
{
    auto *c = controls();
    key(c, Qt::Key_Escape);
    EXPECT_FALSE(m_view.isFullScreen());
    key(c, Qt::Key_F);
    ASSERT_TRUE(m_view.isFullScreen());
    key(full(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(m_view.isFullScreen());
    key(full(), Qt::Key_Escape);
    EXPECT_FALSE(m_view.isFullScreen());
}

// Wheel and drag both go in steps of 5. Wheel angles add up until they make a notch: after 100 - 5
// = 95 the first -60 changes nothing, and the second completes the -120 and gives 90.
TEST_F(ControlsTest, WheelAndDragStepTheVolume)
{
    auto *c = controls();
    wheel(c, 120);
    EXPECT_DOUBLE_EQ(c->volume(), 100); // clamped
    wheel(c, -120);
    wheel(c, -60);
    EXPECT_DOUBLE_EQ(c->volume(), 95);
    wheel(c, -60); // a touchpad's halves make one notch
    EXPECT_DOUBLE_EQ(c->volume(), 90);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), c->mapToGlobal(QPointF(100, 100)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    send(c, &press);
    // Each move down takes one step, so two of them go from 90 to 80.
    move(c, QPointF(100, 110), Qt::LeftButton);
    move(c, QPointF(100, 120), Qt::LeftButton);
    move(c, QPointF(120, 120), Qt::LeftButton); // sideways: nothing
    EXPECT_DOUBLE_EQ(c->volume(), 80);
    // One step per move, not per pixel: 20 pixels up in a single move give 5, whereas the 10
    // pixels of each move down also gave 5.
    move(c, QPointF(120, 100), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(c->volume(), 85);
    EXPECT_TRUE(m_backend.calls.contains(QStringLiteral("volume 85")));
}

// The column's buttons must stay enabled while it is faded out, since click() does nothing on a
// disabled button.
TEST_F(ControlsTest, TheFadedColumnStillOpensThePanels)
{
    auto *c = controls();
    ASSERT_FALSE(c->isShown());
    c->column()->findChild<QToolButton *>(QStringLiteral("playListButton"))->click();
    EXPECT_EQ(m_playListOpened, 1);
}

} // namespace

namespace {

// Counts the paints a widget gets.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    // Returns false so that the widget still gets the event; the counter only watches.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST_F(ControlsTest, AClickOnTheSeekBarSeeksThere)
{
    m_backend.open(QStringLiteral("clip"));
    // The length gives the clicks below their meaning: a quarter of the bar is 50 seconds and
    // three quarters are 150.
    m_backend.reportDuration(200);
    auto *c = controls();
    enter(c);
    QCoreApplication::processEvents();
    QSlider *seek = c->seekSlider();
    ASSERT_TRUE(seek->isVisible());
    for (double at : {0.25, 0.75}) {
        SCOPED_TRACE(at);
        // Cleared for each click, so the size check proves that one click makes exactly one seek.
        m_backend.calls.clear();
        const QPoint point(int(seek->width() * at), seek->height() / 2);
        QTest::mouseClick(seek, Qt::LeftButton, {}, point);
        ASSERT_EQ(m_backend.calls.size(), 1) << m_backend.calls.join(u',').toStdString();
        ASSERT_TRUE(m_backend.calls[0].startsWith(QStringLiteral("seek ")));
        const double to = m_backend.calls[0].mid(5).toDouble();
        // Allows 12 seconds either way, 6% of the clip, as the handle's size keeps the bar's ends
        // from matching the widget's edges exactly.
        EXPECT_NEAR(to, 200 * at, 200 * 0.06) << "where the click was, not a page step";
    }
}

TEST_F(ControlsTest, PositionReportsRepaintOnlyWhatChanged)
{
    m_backend.open(QStringLiteral("clip"));
    m_backend.reportDuration(3600);
    auto *c = controls();
    enter(c);
    // The fades in (bars 150 ms, column 300 ms) repaint everything; they end first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::animationsSettled(c); }, 30000));
    m_backend.reportPosition(100);
    QTest::qWait(50); // the bar's and the time's repaint for the jump to 1:40
    PaintCounter overlay, buttons;
    // The counters go in only after the fades and the first jump have been painted, or those
    // paints would be counted too. A filter sees the events of the widget it is installed on, not
    // those of its children, hence one for the overlay and one shared by all buttons.
    c->installEventFilter(&overlay);
    for (auto *b : c->findChildren<QToolButton *>())
        b->installEventFilter(&buttons);
    // A tenth of a second at a time within one second: the time text stays, the handle of a bar
    // a few hundred pixels wide moves by less than a pixel for most of them.
    for (int i = 1; i <= 9; ++i) {
        m_backend.reportPosition(100 + i * 0.1);
        // Lets the loop run after each report, so that a paint it asks for is delivered on its own
        // and not merged with the next.
        QTest::qWait(1);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay.paints, 0) << "the overlay's gradient did not change";
    EXPECT_EQ(buttons.paints, 0) << "no button changed";
    EXPECT_EQ(c->positionLabel()->text(), QStringLiteral("0:01:40 / 1:00:00"));
}

// The speaker's slider opens while the pointer is over it, a drag on it sets the player's volume
// and the speaker's look follows; the seek bar draws how far the core has read ahead and thickens
// under the pointer; the buffering spinner fades in and out and is hidden at the end.
TEST_F(ControlsTest, TheVolumeSliderTheBufferedPartAndTheSpinnerFade)
{
    using L = DesktopVideoControls::VolumeLevel;
    // Only 0 is silent, and high begins at exactly 50.
    for (const auto &[volume, level] : {std::pair{0.0, L::silent}, {1.0, L::low}, {49.0, L::low}, {50.0, L::high},
                                        {100.0, L::high}})
        EXPECT_EQ(DesktopVideoControls::volumeLevel(volume), level) << volume;

    m_backend.open(QStringLiteral("clip"));
    m_backend.reportDuration(200);
    auto *c = controls();
    enter(c);
    QCoreApplication::processEvents();
    QToolButton *speaker = c->volumeButton();
    QSlider *slider = c->volumeSlider();
    ASSERT_TRUE(speaker->isVisible());
    EXPECT_FALSE(slider->isVisible()) << "closed until the pointer comes";
    EXPECT_EQ(slider->accessibleName(), Localization::i18n(QStringLiteral("音量")));
    // Compares the speaker's pixels with a freshly drawn icon in the speaker's present text
    // colour, so a change of theme cannot make the check fail.
    const auto shows = [&](L level) {
        const QColor color = speaker->palette().color(QPalette::ButtonText);
        return speaker->icon().pixmap(22).toImage()
            == DesktopVideoControls::volumeIcon(level, color).pixmap(22).toImage();
    };
    // If low and high drew the same picture, the checks of the speaker's look below would prove
    // nothing.
    ASSERT_FALSE(shows(L::low) && shows(L::high)) << "three different looks";
    EXPECT_TRUE(shows(L::high));

    // The parent holds both the speaker and the slider, so the pointer can go from one to the
    // other without closing the slider. Enter and leave are therefore sent to it and not to the
    // speaker.
    QWidget *group = speaker->parentWidget();
    enter(group);
    ASSERT_TRUE(slider->isVisible()) << "the pointer over the speaker opens it";
    EXPECT_EQ(slider->value(), 100);
    const int y = slider->height() / 2;
    const auto xAt = [&](double share) { return slider->width() * share; };
    double from = 0.97; // the thumb, at 100
    const struct {
        double share;
        L level;
        // The name says what a click would do: mute while there is sound, unmute at 0.
        const char *speakerName;
    } drags[] = {{0.3, L::low, "静音"}, {0.8, L::high, "静音"}, {0.0, L::silent, "取消静音"}, {0.45, L::low, "静音"}};
    for (const auto &d : drags) {
        SCOPED_TRACE(d.share);
        m_backend.calls.clear();
        // The press must land on the thumb, so each drag starts where the last one ended. The
        // first goes from 0.97 by way of 0.635 to 0.3, for a volume of about 30.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(xAt(from), y), slider->mapToGlobal(QPointF(xAt(from), y)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        send(slider, &press);
        move(slider, QPointF(xAt((from + d.share) / 2), y), Qt::LeftButton);
        move(slider, QPointF(xAt(d.share), y), Qt::LeftButton);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(xAt(d.share), y),
                            slider->mapToGlobal(QPointF(xAt(d.share), y)), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        send(slider, &release);
        from = d.share;
        EXPECT_NEAR(c->volume(), d.share * 100, 8) << "where the pointer was";
        EXPECT_EQ(slider->value(), qRound(c->volume()));
        ASSERT_FALSE(m_backend.calls.isEmpty());
        EXPECT_EQ(m_backend.calls.last(), QStringLiteral("volume ") + QString::number(c->volume()));
        EXPECT_TRUE(shows(d.level));
        EXPECT_EQ(speaker->accessibleName(), Localization::i18n(QString::fromUtf8(d.speakerName)));
    }
    // The slider follows a volume set elsewhere; the speaker's click silences and restores.
    const double set = c->volume();
    // The last drag left the volume near 45, so the step of 5 is not cut off at 100.
    key(c, Qt::Key_Up);
    EXPECT_EQ(slider->value(), qRound(set + 5));
    speaker->click();
    EXPECT_EQ(slider->value(), 0);
    EXPECT_TRUE(shows(L::silent));
    // The second click brings back the volume from before the mute, not a fixed one.
    speaker->click();
    EXPECT_EQ(slider->value(), qRound(set + 5));
    QEvent leave(QEvent::Leave);
    send(group, &leave);
    EXPECT_FALSE(slider->isVisible()) << "closed once the pointer left the speaker and the slider";

    // The buffered part: the track's colour up to bufferedEnd (half, then 0.9 of the clip), the
    // bare track after it.
    QSlider *seek = c->seekSlider();
    // Reads one pixel halfway down the bar. No position is reported in this test, so the played
    // part does not cover the places looked at.
    const auto colourAt = [&](double share) {
        return seek->grab().toImage().pixelColor(int(seek->width() * share), seek->height() / 2);
    };
    const QColor bare = colourAt(0.75);
    // 100 of 200 seconds is half the bar: 0.4 lies inside the buffered part and 0.75 outside. The
    // 180 below moves the edge to 0.9, between 0.75 and 0.95.
    m_backend.reportBufferedEnd(100);
    const QColor buffered = colourAt(0.4);
    EXPECT_NE(buffered, bare);
    EXPECT_EQ(colourAt(0.75), bare);
    m_backend.reportBufferedEnd(180);
    EXPECT_EQ(colourAt(0.75), buffered);
    EXPECT_EQ(colourAt(0.95), bare);
    // Thicker under the pointer: more painted rows across the bar.
    const auto thickness = [&] {
        const QImage image = seek->grab().toImage();
        const int x = int(image.width() * 0.75);
        int rows = 0;
        for (int row = 0; row < image.height(); ++row)
            rows += image.pixelColor(x, row) != image.pixelColor(x, 0);
        return rows;
    };
    const int thin = thickness();
    enter(seek);
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::animationsSettled(seek); }, 30000));
    EXPECT_GT(thickness(), thin);

    // The spinner fades in while the core buffers and out after, then hides.
    CircularProgress *spinner = c->spinner();
    EXPECT_FALSE(spinner->isVisible());
    m_backend.reportBuffering(true);
    EXPECT_TRUE(spinner->isVisible());
    // Visible at once but not yet opaque, which tells a fade from a sudden appearance.
    EXPECT_LT(spinner->opacity(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return spinner->opacity() == 1; }, 30000));
    m_backend.reportBuffering(false);
    // Must stay visible until the fade out has ended; hiding it at once would cut the fade off.
    EXPECT_TRUE(spinner->isVisible()) << "fading out";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spinner->isVisible(); }, 30000));
    EXPECT_EQ(spinner->opacity(), 0);
}

} // namespace
