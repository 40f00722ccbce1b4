/*
 * Draws the controls over a playing video and turns mouse, wheel and key input into calls on the
 * player and the view. Input changes a little state (shown or hidden, mounted, volume), and
 * refresh() then brings the widgets in line with it; the player's signals end in refresh() or the
 * cheaper refreshPosition(). Hover shows the controls and starts a countdown, and a fade that ends
 * hidden takes the bars away. Volume changes from all inputs pass through setVolume(). The player
 * and the view may be null, so both are tested before use.
 */
#include "ui/cloud/render/player/desktop_video_controls.h"

#include "framework/clock.h"
#include "framework/ui/row_text.h"
#include "i18n/localization.h"
#include "router/navigator.h"
#include "ui/cloud/render/player/main_desktop_video_player.h"
#include "ui/cloud/render/player/player_panels.h"
#include "ui/cloud/render/player/subtitle_widget.h"
#include "ui/cloud/render/player/video_backend.h"
#include "ui/cloud/render/player/video_view.h"
#include "file_helper/file_utils.h"
#include "utils/player_manager.h"
#include "widget/placeholder_widgets.h"
#include "widget/common_widgets.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Height of the button row alone; with the seek bar's 36 above it the bars take 92 pixels at the
// bottom.
constexpr int kBarHeight = 56;
constexpr int kSideMargin = 16;
constexpr int kColumnWidth = 100;
// Added to the subtitles' bottom padding while the controls are shown, so that the text moves up
// from the bars.
constexpr int kSubtitleShift = 56;
constexpr double kVolumeStep = 5;
constexpr qint64 kDoubleClickMs = 400;
constexpr auto kHideDelay = std::chrono::seconds(3);

// WindowText colours the labels and the bars' track, ButtonText the captions and the drawn speaker
// icon. Highlight is left alone, because BarSlider paints the played part and the thumb with it.
void whiteText(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::ButtonText, Qt::white);
    w->setPalette(pal);
}

// A button of the overlay: its icon and caption only. No hover panel, focus frame, press
// shading or highlight (the style draws those for a tool button), over a video of any colour.
class OverlayButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // Besides shading, common styles shift the label of a sunken or checked button a little,
        // so these flags go as well and the icon stays in place during a press.
        option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On | QStyle::State_HasFocus
                          | QStyle::State_Raised | QStyle::State_AutoRaise);
        // With the arrow feature set, the style would draw an arrow in place of the button's icon.
        option.features &= ~QStyleOptionToolButton::Arrow;
        p.drawControl(QStyle::CE_ToolButtonLabel, option);
    }
};

// The overlay's bars (seek and volume): a rounded track, the buffered part and the played part,
// and a round thumb. The seek bar thickens and shows its thumb while the pointer is over it. A
// press puts the value under the pointer and a drag follows it, on the geometry it draws, so a
// click seeks as a drag does (the seek happens at the release).
class BarSlider : public QSlider
{
public:
    // Thickness of the track at rest and under the pointer, and the thumb's diameter. The thumb
    // also sets the inset of the track: 6 pixels at either end, so that it is not cut off at the
    // first or last value.
    static constexpr qreal kThin = 3.2, kThick = 5.6, kThumb = 12;

    // restingThumb: the thumb shows without the pointer over the bar too.
    BarSlider(bool restingThumb, QWidget *parent) : QSlider(Qt::Horizontal, parent), m_restingThumb(restingThumb)
    {
        setFocusPolicy(Qt::NoFocus);
        // Both animations begin at rest with a valid current value, which paintEvent() reads
        // before any hover has started them.
        m_thickness = eased(300, kThin);
        m_thumb = eased(150, restingThumb ? kThumb : 0);
    }

    void setBuffered(int value)
    {
        if (value == m_buffered)
            return;
        // A new value repaints only when the buffered part's end moves by a pixel.
        const bool moves = qRound(xAt(value)) != qRound(xAt(m_buffered));
        // Stored after the comparison above, which needs the old value. With a track of 1000
        // pixels for 100000 ms, going from 5000 to 5040 stays on the same pixel and draws nothing,
        // while 5060 rounds to the next one and repaints.
        m_buffered = value;
        if (moves)
            update();
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        QSlider::enterEvent(event);
        setHovered(true);
    }
    void leaveEvent(QEvent *event) override
    {
        QSlider::leaveEvent(event);
        // During a drag the pointer may leave the bar while the bar is still in use, so it stays
        // thick until mouseReleaseEvent() decides.
        if (!isSliderDown())
            setHovered(false);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // An empty range has nothing to choose from, as with a seek bar before the duration is
        // known. The ignored press goes on to the parent widget.
        if (event->button() != Qt::LeftButton || maximum() <= minimum()) {
            event->ignore();
            return;
        }
        // The slider is marked as held before its position moves: sliderPressed then stops the
        // hide countdown first, and refreshPosition() leaves a held seek bar alone. The value
        // follows the position during the drag, since tracking is on by default, so the volume
        // changes as the pointer moves.
        setSliderDown(true);
        setSliderPosition(valueAt(event->position().x()));
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A move without a press is the overlay's hover.
        if (!isSliderDown()) {
            event->ignore();
            return;
        }
        setSliderPosition(valueAt(event->position().x()));
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !isSliderDown()) {
            event->ignore();
            return;
        }
        // The last position is set before the release, because the handler of sliderReleased reads
        // value() to know where to seek.
        setSliderPosition(valueAt(event->position().x()));
        setSliderDown(false);
        // The leave event was passed over during the drag, so a release outside the bar has to end
        // the hover look here.
        if (!rect().contains(event->position().toPoint()))
            setHovered(false);
        event->accept();
    }
    // The wheel steps the volume as over the rest of the overlay.
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal h = m_thickness->currentValue().toReal();
        const qreal left = kThumb / 2, right = width() - kThumb / 2, cy = height() / 2.0;
        // Each part starts at the left end and is painted over the one before: the whole track,
        // then the buffered part, then the played part. A part that would end at or before the
        // start is skipped, so value 0 leaves no stub.
        const auto part = [&](qreal to, const QColor &color) {
            if (to <= left)
                return;
            p.setBrush(color);
            p.drawRoundedRect(QRectF(left, cy - h / 2, to - left, h), h / 2, h / 2);
        };
        // Over the picture: the text colour (white) at two strengths, the played part in the
        // theme's colour.
        const QColor fg = palette().color(QPalette::WindowText);
        QColor rest = fg, buffered = fg;
        rest.setAlphaF(0.25);
        buffered.setAlphaF(0.55);
        part(right, rest);
        if (m_buffered > minimum())
            part(xAt(m_buffered), buffered);
        const qreal at = xAt(sliderPosition());
        const QColor played = palette().color(QPalette::Highlight);
        part(at, played);
        const qreal thumb = m_thumb->currentValue().toReal();
        if (thumb > 0) {
            p.setBrush(played);
            p.drawEllipse(QPointF(at, cy), thumb / 2, thumb / 2);
        }
    }

private:
    // Start and end are the same value, so the animation has a current value without having run.
    // It is a child of the slider and is deleted with it.
    QVariantAnimation *eased(int ms, qreal value)
    {
        auto *a = new QVariantAnimation(this);
        a->setDuration(ms);
        a->setStartValue(value);
        a->setEndValue(value);
        a->setEasingCurve(QEasingCurve::InOutQuad);
        connect(a, &QVariantAnimation::valueChanged, this, [this] { update(); });
        return a;
    }
    static void animateTo(QVariantAnimation *a, qreal value)
    {
        // The end value is the target, whether the animation is still running or has finished, so
        // a repeated hover event neither restarts nor delays it.
        if (a->endValue().toReal() == value)
            return;
        // Starting from the value on screen avoids a jump when the pointer turns back halfway: a
        // track at 4.4 on its way to 5.6 shrinks from 4.4 to 3.2. The value is taken before the
        // ends are changed, since that recalculates it.
        const QVariant from = a->currentValue();
        a->stop();
        a->setStartValue(from);
        a->setEndValue(value);
        a->start();
    }
    void setHovered(bool hovered)
    {
        animateTo(m_thickness, hovered ? kThick : kThin);
        animateTo(m_thumb, hovered || m_restingThumb ? kThumb : 0);
    }
    // Maps a value to the centre of the thumb. On a bar 212 wide with range 0 to 100 the span is
    // 200, so 25 lies at 6 + 50 = 56. An empty range gives the left end, which avoids dividing by
    // zero, and values outside the range are held at the ends.
    qreal xAt(int value) const
    {
        const qreal left = kThumb / 2, span = std::max<qreal>(0, width() - kThumb);
        if (maximum() <= minimum())
            return left;
        return left + span * (std::clamp(value, minimum(), maximum()) - minimum()) / qreal(maximum() - minimum());
    }
    // The inverse of xAt(). On the 80-pixel volume bar the span is 68, so x = 40 gives (40 - 6) /
    // 68 = 0.5 and the value 50. A pointer beyond either end gives the minimum or maximum, and the
    // span of at least 1 keeps a very narrow bar from dividing by zero.
    int valueAt(qreal x) const
    {
        const qreal span = std::max<qreal>(1, width() - kThumb);
        const qreal share = std::clamp((x - kThumb / 2) / span, 0.0, 1.0);
        return minimum() + qRound(share * (maximum() - minimum()));
    }

    bool m_restingThumb;
    int m_buffered = 0;
    QVariantAnimation *m_thickness;
    QVariantAnimation *m_thumb;
};

QString twoDigits(qint64 v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// The caller picks the format, and the largest unit is not wrapped: 3725 seconds is "1:02:05" with
// hours and "62:05" without. With days, 90061 seconds becomes "001 01:01:01", the hours then being
// taken modulo 24. Negative input counts as zero.
QString clockText(qint64 seconds, bool hours, bool days)
{
    seconds = std::max<qint64>(0, seconds);
    const qint64 d = seconds / 86400, h = seconds / 3600 % 24, m = seconds / 60 % 60, s = seconds % 60;
    if (days)
        return QStringLiteral("%1 ").arg(d, 3, 10, QLatin1Char('0')) + twoDigits(h) + QLatin1Char(':') + twoDigits(m)
            + QLatin1Char(':') + twoDigits(s);
    if (hours)
        return QString::number(seconds / 3600) + QLatin1Char(':') + twoDigits(m) + QLatin1Char(':') + twoDigits(s);
    return twoDigits(seconds / 60) + QLatin1Char(':') + twoDigits(s);
}

} // namespace

// ---- status text ----------------------------------------------------------------------------

PlayerStatusText::PlayerStatusText(ProviderContainer &container, VideoBackend *player, QWidget *parent)
    : QLabel(parent), m_container(&container), m_player(player)
{
    setObjectName(QStringLiteral("statusText"));
    setAlignment(Qt::AlignCenter);
    // The label covers most of the overlay, so it must let clicks and moves through to the
    // controls below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextFormat(Qt::PlainText);
    whiteText(this);
    QFont f = font();
    f.setPointSize(20);
    setFont(f);
    // The text depends on two sources, the request state and the player's buffering flag, so a
    // change in either leads to refresh(). The listener ignores the values it is handed, because
    // refresh() reads the current state itself.
    m_subscription = container.listen(playerRequestStateProvider,
                                      [this](const PlayerReqestState *, const PlayerReqestState &) { refresh(); });
    if (player)
        connect(player, &VideoBackend::bufferingChanged, this, &PlayerStatusText::refresh);
    refresh();
}

// Only 0 and 2 have a text. For 2 the value is formatted as a file size and "/s" is added to make
// it a rate; for any other status the result is empty and the label shows nothing.
QString PlayerStatusText::textFor(int status, int value)
{
    if (status == 0)
        return Localization::i18n(QStringLiteral("Resource request in progress..."));
    if (status == 2)
        return Localization::fill(Localization::i18n(QStringLiteral("Buffering... %s")), {FileUtils::filesize(value)})
            + QStringLiteral("/s");
    return QString();
}

void PlayerStatusText::refresh()
{
    // Without a player, or while it is not buffering, the label is emptied whatever the request
    // state says.
    const bool buffering = m_player && m_player->isBuffering();
    const PlayerReqestState s = m_container->read(playerRequestStateProvider);
    setText(buffering ? textFor(s.status, s.value) : QString());
}

// ---- overlay --------------------------------------------------------------------------------

const Provider<std::function<void(QWidget *)>> playListPanelSeam{
    QStringLiteral("playListPanelSeam"),
    [](Ref &) { return std::function<void(QWidget *)>([](QWidget *c) { showDesptopPlayerPlayInfoDialog(c); }); }};
// The function is fetched from the container at each click and called with the overlay as its
// context widget.
const Provider<std::function<void(QWidget *)>> moreConfigPanelSeam{
    QStringLiteral("moreConfigPanelSeam"),
    [](Ref &) { return std::function<void(QWidget *)>([](QWidget *c) { showRightDesptopMoreConfigDialog(c); }); }};

// Works from its arguments alone and changes nothing; keyPressEvent() carries out the result. The
// value is a target, not a step: a position in seconds for seek, a level from 0 to 100 for volume.
// Key up at volume 98 gives 100, since the sum 103 is clamped.
DesktopVideoControls::KeyResult DesktopVideoControls::keyAction(int key, Qt::KeyboardModifiers modifiers,
                                                                double position, double volume)
{
    // The keypad flag says nothing about the key; any other modifier refuses the shortcut.
    if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier))
        return {};
    const auto vol = [](double v) { return std::clamp(v, 0.0, 100.0); };
    switch (key) {
    case Qt::Key_MediaPlay:
        return {KeyAction::play};
    case Qt::Key_MediaPause:
        return {KeyAction::pause};
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_Space:
        return {KeyAction::playPause};
    case Qt::Key_MediaNext:
        return {KeyAction::next};
    case Qt::Key_MediaPrevious:
        return {KeyAction::previous};
    case Qt::Key_J:
        return {KeyAction::seek, position - 10};
    case Qt::Key_I:
        return {KeyAction::seek, position + 10};
    case Qt::Key_Left:
        return {KeyAction::seek, position - 2};
    case Qt::Key_Right:
        return {KeyAction::seek, position + 2};
    case Qt::Key_Up:
        return {KeyAction::volume, vol(volume + kVolumeStep)};
    case Qt::Key_Down:
        return {KeyAction::volume, vol(volume - kVolumeStep)};
    case Qt::Key_F:
        return {KeyAction::fullScreen};
    case Qt::Key_Escape:
        return {KeyAction::leaveFullScreen};
    default:
        return {};
    }
}

// The border value 50 belongs to high. refresh() compares the level it gets here with the one
// shown, so moving from 60 to 65 does not draw a new icon.
DesktopVideoControls::VolumeLevel DesktopVideoControls::volumeLevel(double volume)
{
    if (volume <= 0)
        return VolumeLevel::silent;
    return volume < 50 ? VolumeLevel::low : VolumeLevel::high;
}

QIcon DesktopVideoControls::volumeIcon(VolumeLevel level, const QColor &color)
{
    // Drawn on a 48-pixel square; the button shows it at 22.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const QPointF speaker[] = {{5, 18}, {13, 18}, {24, 8}, {24, 40}, {13, 30}, {5, 30}};
    p.drawPolygon(speaker, 6);
    QPen pen(color, 3.5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree with 0 at three o'clock, so this runs from 45
    // degrees below to 45 above, opening to the right of the speaker. The radius changes and the
    // centre (22, 24) stays.
    const auto wave = [&](qreal r) { p.drawArc(QRectF(22 - r, 24 - r, 2 * r, 2 * r), -45 * 16, 90 * 16); };
    switch (level) {
    case VolumeLevel::silent:
        p.drawLine(QPointF(31, 18), QPointF(43, 30));
        p.drawLine(QPointF(43, 18), QPointF(31, 30));
        break;
    case VolumeLevel::high:
        // High draws the outer arc here and falls through for the inner one, so it shows two waves
        // and low shows one.
        wave(20);
        [[fallthrough]];
    case VolumeLevel::low:
        wave(11);
        break;
    }
    // The painter has to let go of the pixmap before the icon takes it.
    p.end();
    return QIcon(pixmap);
}

// The duration chooses the format for both halves, so the text keeps its shape while playing: 65
// seconds of 3725 reads "0:01:05 / 1:02:05". Hours appear from exactly 3600 seconds on, days only
// above 86400, so a duration of exactly one day is still "24:00:00". Fractions of a second are cut
// off.
QString DesktopVideoControls::positionText(double position, double duration)
{
    const bool days = duration > 86400;
    const bool hours = duration >= 3600;
    return clockText(qint64(position), hours, days) + QStringLiteral(" / ") + clockText(qint64(duration), hours, days);
}

// The name is a fixed identifier for the widget, while the label is a translation key that serves
// as both accessible name and tooltip. The icon is left to the caller or to refresh(), as some
// icons change with the state.
QToolButton *DesktopVideoControls::makeButton(const QString &name, const QString &label, QWidget *parent)
{
    auto *b = new OverlayButton(parent);
    b->setObjectName(name);
    b->setAccessibleName(Localization::i18n(label));
    b->setToolTip(Localization::i18n(label));
    b->setAutoRaise(true);
    // Keys stay with the overlay.
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(QSize(28, 28));
    whiteText(b);
    return b;
}

DesktopVideoControls::DesktopVideoControls(MainDesktopVideoPlayerState *playerState, VideoBackend *player,
                                           VideoView *view, bool fullScreen, QWidget *parent,
                                           ProviderContainer *container)
    : QWidget(parent), m_playerState(playerState), m_player(player), m_view(view), m_fullScreen(fullScreen),
      m_lastTap(Platform<Clock>::get().nowMs())
{
    setObjectName(fullScreen ? QStringLiteral("fullScreenControls") : QStringLiteral("controls"));
    setAccessibleName(Localization::i18n(QStringLiteral("播放控制")));
    // Without tracking Qt reports moves only while a button is held, and hovering could not bring
    // the controls back. The child containers turn it on too, so that moves over them are also
    // reported.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);

    // Controls layer: gradient (painted by the overlay) and the bars, faded together.
    m_layer = new QWidget(this);
    m_layer->setObjectName(QStringLiteral("controlsLayer"));
    m_layer->setMouseTracking(true);
    // The widget takes ownership of the effect. It starts at opacity 0, in line with the bars
    // being hidden at the end of this constructor.
    m_layerOpacity = new QGraphicsOpacityEffect(m_layer);
    m_layerOpacity->setOpacity(0);
    m_layer->setGraphicsEffect(m_layerOpacity);
    m_layerFade = new QPropertyAnimation(m_layerOpacity, "opacity", this);
    m_layerFade->setDuration(150);
    m_layerFade->setEasingCurve(QEasingCurve::InOutQuad);
    // The gradient is painted here at the layer's opacity.
    connect(m_layerFade, &QPropertyAnimation::valueChanged, this, [this] { update(); });
    // A natural end emits this signal, while the stop() in setShown() does not, so a fade cut
    // short by a new one does not take the bars away.
    connect(m_layerFade, &QPropertyAnimation::finished, this, [this] {
        // A fade that ends hidden removes the bars.
        if (!m_visible) {
            m_mount = false;
            refresh();
        } else {
            // Fully shown: the effect would draw the whole layer again for each change of the
            // seek bar or the time.
            m_layerOpacity->setEnabled(false);
        }
    });
    m_bars = new QWidget(m_layer);
    m_bars->setMouseTracking(true);
    auto *barColumn = new QVBoxLayout(m_bars);
    barColumn->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    barColumn->setSpacing(0);
    m_seek = new BarSlider(false, m_bars);
    m_seek->setObjectName(QStringLiteral("seekBar"));
    m_seek->setAccessibleName(Localization::i18n(QStringLiteral("播放进度")));
    // layoutChildren() counts on this height of 36 when it places the bars, so the two must change
    // together.
    m_seek->setFixedHeight(36);
    whiteText(m_seek);
    barColumn->addWidget(m_seek);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    m_playPause = makeButton(QStringLiteral("playPause"), QStringLiteral("暂停"), m_bars);
    // The speaker and its slider, which opens while the pointer is over the two.
    m_volumeGroup = new QWidget(m_bars);
    m_volumeGroup->setObjectName(QStringLiteral("volumeGroup"));
    m_volumeGroup->setMouseTracking(true);
    // Enter and leave of the group as a whole open and close the slider. Watching the button alone
    // would close the slider as the pointer moves over to it.
    m_volumeGroup->installEventFilter(this);
    auto *volumeRow = new QHBoxLayout(m_volumeGroup);
    volumeRow->setContentsMargins(0, 0, 0, 0);
    volumeRow->setSpacing(4);
    m_volumeButton = makeButton(QStringLiteral("volume"), QStringLiteral("静音"), m_volumeGroup);
    m_volumeButton->setIconSize(QSize(22, 22));
    m_volumeSlider = new BarSlider(true, m_volumeGroup);
    m_volumeSlider->setObjectName(QStringLiteral("volumeSlider"));
    m_volumeSlider->setAccessibleName(Localization::i18n(QStringLiteral("音量")));
    m_volumeSlider->setRange(0, 100);
    m_volumeSlider->setFixedSize(80, 28);
    whiteText(m_volumeSlider);
    m_volumeSlider->hide();
    volumeRow->addWidget(m_volumeButton);
    volumeRow->addWidget(m_volumeSlider);
    m_position = new QLabel(m_bars);
    m_position->setObjectName(QStringLiteral("positionText"));
    whiteText(m_position);
    m_fullScreenButton = makeButton(QStringLiteral("fullScreen"), QStringLiteral("全屏"), m_bars);
    buttons->addWidget(m_playPause);
    buttons->addWidget(m_volumeGroup);
    buttons->addWidget(m_position);
    buttons->addStretch(1);
    buttons->addWidget(m_fullScreenButton);
    auto *buttonRow = new QWidget(m_bars);
    buttonRow->setFixedHeight(kBarHeight);
    buttonRow->setLayout(buttons);
    barColumn->addWidget(buttonRow);

    connect(m_playPause, &QToolButton::clicked, this, [this] {
        if (!m_player)
            return;
        m_player->isPaused() ? m_player->play() : m_player->pause();
    });
    connect(m_volumeButton, &QToolButton::clicked, this, &DesktopVideoControls::toggleMute);
    // refresh() writes the rounded volume into the slider, which brings control back here. The
    // comparison ends that circle and keeps fractions: with a volume of 62.4 the slider shows 62,
    // and that does not set the volume to 62.
    connect(m_volumeSlider, &QSlider::valueChanged, this, [this](int value) {
        if (value != qRound(m_volume))
            setVolume(value);
    });
    connect(m_fullScreenButton, &QToolButton::clicked, this, &DesktopVideoControls::toggleFullScreen);
    // While a bar is held the moves go to it, not to the overlay: the controls stay up until
    // the release.
    for (QSlider *bar : {m_seek, m_volumeSlider}) {
        connect(bar, &QSlider::sliderPressed, this, [this] { m_hideTimer.reset(); });
        connect(bar, &QSlider::sliderReleased, this, &DesktopVideoControls::startHideTimer);
    }
    // The bar counts milliseconds and the player seconds: 83500 seeks to 83.5. Moves during the
    // drag do not seek.
    connect(m_seek, &QSlider::sliderReleased, this, [this] {
        if (m_player)
            m_player->seek(m_seek->value() / 1000.0);
    });

    // A child of the overlay and not of the fading layer, so buffering is visible while the
    // controls are hidden.
    m_spinner = new CircularProgress(this);
    m_spinner->setObjectName(QStringLiteral("bufferingSpinner"));
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette white = m_spinner->palette();
    white.setColor(QPalette::Highlight, Qt::white);
    m_spinner->setPalette(white);
    m_spinner->setOpacity(0);
    m_spinner->hide();
    m_spinnerFade = new QVariantAnimation(this);
    m_spinnerFade->setDuration(150);
    connect(m_spinnerFade, &QVariantAnimation::valueChanged, m_spinner,
            [this](const QVariant &v) { m_spinner->setOpacity(v.toReal()); });
    // Fading in ends here as well, hence the test: the spinner is hidden only if buffering is
    // still off.
    connect(m_spinnerFade, &QVariantAnimation::finished, this, [this] {
        if (!m_spinnerOn)
            m_spinner->hide(); // its turning timer stops with it
    });

    // The top row comes and goes at once, without a fade.
    m_top = new QWidget(this);
    m_top->setMouseTracking(true);
    auto *topRow = new QHBoxLayout(m_top);
    topRow->setContentsMargins(fullScreen ? 8 : 10, 8, 8, 8);
    // The full-screen overlay has neither the back button nor the right-hand column, so code that
    // uses the column or its fade has to test for null.
    if (!fullScreen) {
        m_back = makeButton(QStringLiteral("back"), QStringLiteral("返回"), m_top);
        m_back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
        connect(m_back, &QToolButton::clicked, this, [this] {
            if (auto *nav = Navigator::of(this))
                nav->pop();
        });
        topRow->addWidget(m_back);
    }
    m_title = new QLabel(m_top);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setTextFormat(Qt::PlainText); // a file name
    whiteText(m_title);
    m_title->setFont(scaledFont(m_title->font(), 1.2));
    topRow->addWidget(m_title, 1);

    if (!fullScreen) {
        m_column = new QWidget(this);
        m_column->setObjectName(QStringLiteral("rightColumn"));
        m_column->setMouseTracking(true);
        m_columnOpacity = new QGraphicsOpacityEffect(m_column);
        m_columnOpacity->setOpacity(0);
        m_column->setGraphicsEffect(m_columnOpacity);
        m_columnFade = new QPropertyAnimation(m_columnOpacity, "opacity", this);
        m_columnFade->setDuration(300);
        connect(m_columnFade, &QPropertyAnimation::valueChanged, this, [this] { update(); });
        // Like the layer, the column drops its effect at full opacity and draws directly. Unlike
        // the bars it is not hidden after fading out; it stays in place at opacity 0.
        connect(m_columnFade, &QPropertyAnimation::finished, this,
                [this] { m_columnOpacity->setEnabled(m_columnOpacity->opacity() < 1.0); });
        auto *col = new QVBoxLayout(m_column);
        col->setSpacing(30);
        col->addStretch(1);
        const struct {
            const char *name, *label;
            QStyle::StandardPixmap icon;
        } entries[] = {{"playListButton", "播放列表", QStyle::SP_FileDialogListView},
                       {"speedButton", "倍速", QStyle::SP_MediaSeekForward},
                       {"languageButton", "语言", QStyle::SP_MessageBoxInformation},
                       {"moreButton", "更多", QStyle::SP_FileDialogDetailedView}};
        for (const auto &e : entries) {
            auto *b = makeButton(QString::fromLatin1(e.name), QString::fromUtf8(e.label), m_column);
            b->setText(Localization::i18n(QString::fromUtf8(e.label)));
            b->setIcon(style()->standardIcon(e.icon));
            b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            col->addWidget(b, 0, Qt::AlignHCenter);
            const QString name = QString::fromLatin1(e.name);
            // The faded column still takes clicks.
            if (name == QLatin1String("playListButton"))
                connect(b, &QToolButton::clicked, this, [this] { m_holders->read(playListPanelSeam)(this); });
            else if (name == QLatin1String("moreButton"))
                connect(b, &QToolButton::clicked, this, [this] { m_holders->read(moreConfigPanelSeam)(this); });
        }
        col->addStretch(1);
    }

    // The player state's container comes first, then the one passed in, then the global one. Its
    // address is kept for the panel buttons, so the container must outlive the overlay.
    ProviderContainer &holders = playerState ? playerState->container()
        : container                          ? *container
                                             : *ProviderContainer::global();
    m_holders = &holders;
    m_status = new PlayerStatusText(holders, player, this);

    if (view)
        m_volume = view->volume();
    if (player) {
        // Position and buffering progress change often and go to refreshPosition(), which leaves
        // buttons, icons and title alone. The rarer changes take the full refresh().
        for (auto sig : {&VideoBackend::bufferingChanged, &VideoBackend::pausedChanged})
            connect(player, sig, this, &DesktopVideoControls::refresh);
        connect(player, &VideoBackend::positionChanged, this, &DesktopVideoControls::refreshPosition);
        connect(player, &VideoBackend::durationChanged, this, &DesktopVideoControls::refresh);
        connect(player, &VideoBackend::bufferedEndChanged, this, &DesktopVideoControls::refreshPosition);
    }
    m_top->hide();
    m_bars->hide();
    refresh();
    setFocus();
}

DesktopVideoControls::~DesktopVideoControls() = default;

void DesktopVideoControls::refresh()
{
    // Compared before the two calls below, which would make the difference disappear.
    // isVisibleTo() leaves the overlay's own visibility out, so the answer is also right before
    // the overlay is first shown.
    const bool layoutChanged = m_bars->isVisibleTo(this) != m_mount || m_top->isVisibleTo(this) != m_visible;
    // The two flags differ while the controls fade out: the bars stay until m_mount is cleared at
    // the end of the fade, while the top row follows m_visible at once.
    m_bars->setVisible(m_mount);
    m_top->setVisible(m_visible);
    if (m_playerState) {
        const QString title = boundedText(m_playerState->title());
        if (m_title->text() != title)
            m_title->setText(title);
    }
    if (!m_mount)
        m_volumeSlider->hide();
    const bool buffering = m_player && m_player->isBuffering();
    // The fade starts on a change only, since refresh() runs for many other reasons and would
    // otherwise restart it. It begins at the present opacity, so short buffering does not make the
    // spinner flash.
    if (buffering != m_spinnerOn) {
        m_spinnerOn = buffering;
        if (buffering)
            m_spinner->show();
        m_spinnerFade->stop();
        m_spinnerFade->setStartValue(m_spinner->opacity());
        m_spinnerFade->setEndValue(buffering ? 1.0 : 0.0);
        m_spinnerFade->start();
    }
    refreshPosition();
    // Each control is touched only when what it shows changed: a new icon repaints the button.
    const int paused = m_player ? int(m_player->isPaused()) : -1;
    // The icon shows what a click will do, so a paused player gets the play symbol. Without a
    // player the remembered value is -1, which matches neither state.
    if (m_player && paused != m_shownPaused) {
        m_playPause->setIcon(style()->standardIcon(paused ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause));
        m_playPause->setAccessibleName(Localization::i18n(paused ? QStringLiteral("播放") : QStringLiteral("暂停")));
    }
    m_shownPaused = paused;
    const VolumeLevel level = volumeLevel(m_volume);
    if (int(level) != m_shownLevel) {
        m_shownLevel = int(level);
        m_volumeButton->setIcon(volumeIcon(level, m_volumeButton->palette().color(QPalette::ButtonText)));
        // The click's action: a silent player is given its volume back.
        m_volumeButton->setAccessibleName(Localization::i18n(level == VolumeLevel::silent ? QStringLiteral("取消静音")
                                                                                          : QStringLiteral("静音")));
    }
    // Brings the slider along when the volume came from the wheel, a key or the mute button.
    // During a drag of the slider itself the values already agree and nothing is written.
    if (m_volumeSlider->value() != qRound(m_volume))
        m_volumeSlider->setValue(qRound(m_volume));
    // These depend on m_fullScreen, which is given at construction, so setting them once is
    // enough.
    if (!m_iconsSet) {
        m_fullScreenButton->setIcon(
            style()->standardIcon(m_fullScreen ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMaxButton));
        m_fullScreenButton->setAccessibleName(
            Localization::i18n(m_fullScreen ? QStringLiteral("退出全屏") : QStringLiteral("全屏")));
        m_iconsSet = true;
    }
    if (layoutChanged)
        layoutChildren();
}

void DesktopVideoControls::refreshPosition()
{
    if (!m_player)
        return;
    const double duration = m_player->duration();
    const int maximum = int(duration * 1000);
    if (m_seek->maximum() != maximum || m_seek->minimum() != 0)
        m_seek->setRange(0, maximum);
    // While the user holds the bar, playback must not pull the thumb from under the pointer.
    if (!m_seek->isSliderDown()) {
        // A new value repaints the bar: only when the handle moves by a pixel or more.
        const int value = int(m_player->position() * 1000);
        const int pixels = std::max(1, m_seek->width());
        // Milliseconds per pixel: a film of 600000 ms on a bar 1000 wide gives 600, so position
        // reports closer than that to the shown value do not repaint. Both ends are exempt, or the
        // bar could stop just short of them.
        const int step = std::max(1, maximum / pixels);
        if (std::abs(value - m_seek->value()) >= step || value == 0 || value == maximum)
            m_seek->setValue(value);
    }
    // The cast holds because the constructor creates m_seek as a BarSlider; another slider type
    // there would make it undefined.
    static_cast<BarSlider *>(m_seek)->setBuffered(int(m_player->bufferedEnd() * 1000));
    const QString text = positionText(m_player->position(), duration);
    // The text has whole seconds, so most position reports leave it as it is and the label is not
    // laid out again.
    if (m_position->text() != text)
        m_position->setText(text);
}

void DesktopVideoControls::layoutChildren()
{
    m_layer->setGeometry(rect());
    const int barsHeight = 36 + kBarHeight;
    m_bars->setGeometry(0, height() - barsHeight, width(), barsHeight);
    // The top row leaves the column's width free on the right where there is a column.
    m_top->setGeometry(0, 0, width() - (m_column ? kColumnWidth : 0), 60);
    if (m_column)
        m_column->setGeometry(width() - kColumnWidth, 0, kColumnWidth, height());
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    // Centred in the area that begins 100 below the top.
    m_status->setGeometry(0, 100, width(), std::max(0, height() - 100));
    // The status text was created later and would lie above the title row where they overlap. The
    // column is raised last and so ends on top.
    m_top->raise();
    if (m_column)
        m_column->raise();
}

void DesktopVideoControls::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void DesktopVideoControls::paintEvent(QPaintEvent *)
{
    // Hidden controls leave the picture untouched, with no gradient at all.
    if (m_layerOpacity->opacity() <= 0)
        return;
    QPainter p(this);
    p.setOpacity(m_layerOpacity->opacity());
    QLinearGradient g(0, height() / 2.0, 0, height());
    g.setColorAt(0, QColor(0, 0, 0, 0));
    g.setColorAt(1, QColor(0, 0, 0, int(0.38 * 255)));
    // The height is a difference, not half again, so an odd height is covered to the last row: 721
    // starts at 360 and takes 361 rows.
    p.fillRect(QRect(0, height() / 2, width(), height() - height() / 2), g);
    if (m_column && m_columnOpacity) {
        // The column's white labels stay readable over a bright picture.
        p.setOpacity(m_columnOpacity->opacity());
        // Half as wide again as the column, 150 pixels, so the shade has faded out before it
        // reaches the picture beside the labels. It has its own opacity because the column fades
        // in 300 ms and the layer in 150.
        QLinearGradient side(width() - kColumnWidth * 1.5, 0, width(), 0);
        side.setColorAt(0, QColor(0, 0, 0, 0));
        side.setColorAt(1, QColor(0, 0, 0, int(0.45 * 255)));
        p.fillRect(QRect(width() - kColumnWidth * 3 / 2, 0, kColumnWidth * 3 / 2, height()), side);
    }
}

// Showing mounts the bars at once so that they can be seen fading in. Hiding leaves them mounted,
// and the end of the fade removes them.
void DesktopVideoControls::setShown(bool shown)
{
    if (shown)
        m_mount = true;
    const bool changed = m_visible != shown;
    m_visible = shown;
    if (m_view)
        m_view->subtitles()->setBottomPadding(SubtitleWidget::kBottomPadding + (shown ? kSubtitleShift : 0));
    // Each mouse move calls this with true, so the fades start only when the state really turns.
    if (changed) {
        // The effects were switched off at full opacity and have to work again before a fade can
        // be seen. The fades start from the opacity reached so far, so turning back halfway does
        // not jump.
        m_layerOpacity->setEnabled(true);
        if (m_columnOpacity)
            m_columnOpacity->setEnabled(true);
        m_layerFade->stop();
        m_layerFade->setStartValue(m_layerOpacity->opacity());
        m_layerFade->setEndValue(shown ? 1.0 : 0.0);
        m_layerFade->start();
        if (m_columnFade) {
            m_columnFade->stop();
            m_columnFade->setStartValue(m_columnOpacity->opacity());
            m_columnFade->setEndValue(shown ? 1.0 : 0.0);
            m_columnFade->start();
        }
    }
    refresh();
}

bool DesktopVideoControls::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_volumeGroup) {
        if (event->type() == QEvent::Enter)
            m_volumeSlider->show();
        else if (event->type() == QEvent::Leave)
            m_volumeSlider->hide();
    }
    // Enter and leave are observed, not consumed: the group still receives them.
    return QWidget::eventFilter(watched, event);
}

// The new handle takes the place of the old one, so every call starts the three seconds afresh and
// the controls stay while the pointer keeps moving.
void DesktopVideoControls::startHideTimer()
{
    // The controls own the timer's handle: the timer stops with them.
    m_hideTimer = Platform<Clock>::get().singleShot(kHideDelay, [this] { setShown(false); });
}

void DesktopVideoControls::onHover()
{
    setShown(true);
    startHideTimer();
}

void DesktopVideoControls::hideControls()
{
    // The countdown is dropped first, as there is nothing left for it to hide.
    m_hideTimer.reset();
    setShown(false);
}

void DesktopVideoControls::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    onHover();
}

void DesktopVideoControls::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Leaving into a child of ours is no leave.
    if (rect().contains(mapFromGlobal(QCursor::pos())) && underMouse())
        return;
    hideControls();
}

void DesktopVideoControls::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::NoButton) {
        onHover();
        return;
    }
    // A drag: each move with vertical movement is one volume step, down lowers.
    const int y = qRound(event->position().y());
    // The direction counts and the distance does not: after a press at 200, a move to 203 lowers
    // the volume by 5, and a following move to 190 raises it by 5. A move that stays on the same
    // row changes nothing.
    const int dy = y - m_lastDragY;
    m_lastDragY = y;
    if (dy > 0)
        setVolume(m_volume - kVolumeStep);
    else if (dy < 0)
        setVolume(m_volume + kVolumeStep);
}

void DesktopVideoControls::mousePressEvent(QMouseEvent *event)
{
    // The first drag step is measured from here; without it the drag would compare with the end of
    // an earlier one.
    m_lastDragY = qRound(event->position().y());
    event->accept();
}

void DesktopVideoControls::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Our own double click: any release strictly within 400 ms of the one before.
    const qint64 now = Platform<Clock>::get().nowMs();
    // The very first release is measured from the construction of the overlay. Each release is
    // remembered, also one that toggled, so releases at 0, 300 and 600 ms toggle twice.
    const qint64 since = now - m_lastTap;
    m_lastTap = now;
    if (since < kDoubleClickMs)
        toggleFullScreen();
}

void DesktopVideoControls::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt's double click would count the second press twice; the releases decide.
    event->accept();
}

void DesktopVideoControls::wheelEvent(QWheelEvent *event)
{
    // One notch is 120; a touchpad's small deltas add up to notches. Qt's positive y is up.
    m_wheelRest += event->angleDelta().y();
    // Three deltas of 50 make 150: one step, with 30 kept for the next event. A fast wheel that
    // reports 240 at once gives two steps.
    while (m_wheelRest >= 120) {
        m_wheelRest -= 120;
        setVolume(m_volume + kVolumeStep);
    }
    while (m_wheelRest <= -120) {
        m_wheelRest += 120;
        setVolume(m_volume - kVolumeStep);
    }
    event->accept();
}

void DesktopVideoControls::keyPressEvent(QKeyEvent *event)
{
    // Without a player the position counts as 0, and the seek that comes out is dropped below. An
    // unknown key goes to QWidget, which lets it travel on to the parent; a known one is accepted
    // even when there was nothing to act on.
    const KeyResult r = keyAction(event->key(), event->modifiers() & ~Qt::KeypadModifier,
                                  m_player ? m_player->position() : 0, m_volume);
    switch (r.action) {
    case KeyAction::none:
        QWidget::keyPressEvent(event);
        return;
    case KeyAction::play:
        if (m_player)
            m_player->play();
        break;
    case KeyAction::pause:
        if (m_player)
            m_player->pause();
        break;
    case KeyAction::playPause:
        if (m_player)
            m_player->isPaused() ? m_player->play() : m_player->pause();
        break;
    // The core is given one file at a time: it has no next or previous item.
    case KeyAction::next:
    case KeyAction::previous:
        break;
    case KeyAction::seek:
        if (m_player)
            m_player->seek(r.value);
        break;
    case KeyAction::volume:
        setVolume(r.value);
        break;
    case KeyAction::fullScreen:
        toggleFullScreen();
        break;
    case KeyAction::leaveFullScreen:
        // Escape leaves full screen and does not enter it, so the state is tested instead of
        // toggling.
        if (m_view && m_view->isFullScreen())
            m_view->exitFullScreen();
        break;
    }
    event->accept();
}

void DesktopVideoControls::setVolume(double v)
{
    // The clamped value is stored before anything else is told, so the view, the player and the
    // slider get the same number. refresh() comes last: the slider's valueChanged then finds its
    // value equal to the rounded volume and does not call back here.
    m_volume = std::clamp(v, 0.0, 100.0);
    if (m_view)
        m_view->setVolume(m_volume);
    if (m_player)
        m_player->setVolume(m_volume);
    refresh();
}

void DesktopVideoControls::toggleMute()
{
    // Muting at 65 remembers 65 and sets 0; the next click restores 65 and clears the memory with
    // -1. If the volume reached 0 by the slider, wheel or keys and nothing is remembered, the
    // click gives 100.
    if (m_volume > 0) {
        m_mutedVolume = m_volume;
        setVolume(0);
    } else {
        setVolume(m_mutedVolume > 0 ? m_mutedVolume : 100);
        m_mutedVolume = -1;
    }
}

// The button, the F key and the double click meet here. The view owns the full-screen state, so
// without a view nothing happens.
void DesktopVideoControls::toggleFullScreen()
{
    if (m_view)
        m_view->toggleFullScreen();
}

} // namespace qv
