/*
 * Builds the audio page: a loading widget first, then a header, a player tab, a play-list tab and
 * the bar that switches between them. startStep opens the current file on the shared core, fills
 * m_players and asks for another build, and that build makes the content once. From then on the
 * core's signals drive the player tab directly, without rebuilding the page. Clicks and seek bar
 * releases go to the core as calls, and the buttons change only when the core reports back. The
 * core outlives the page, so the page's destructor has to stop it.
 */
#include "ui/cloud/render/audio/main_audio_player_page.h"

#include "framework/async.h"
#include "i18n/localization.h"
#include "ui/cloud/render/audio/audio_player.h"
#include "ui/cloud/render/player/video_backend.h"
#include "ui/header/default_appbar.h"
#include "widget/common_widgets.h"
#include "widget/placeholder_widgets.h"
#include "widget/svg_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QRegularExpression>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace qv {

QString remainingText(std::chrono::milliseconds remaining)
{
    // The standard form first: hours unpadded, two-digit minutes and seconds, six-digit
    // microseconds, a leading minus when negative; then the pattern keeps what the page shows.
    const qint64 ms = remaining.count();
    // The parts are taken from the absolute value, since the remainder of a negative number would
    // be negative and break the padding.
    const qint64 a = std::llabs(ms);
    const QString full = (ms < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 3'600'000) + QLatin1Char(':')
        + QStringLiteral("%1").arg(a / 60'000 % 60, 2, 10, QLatin1Char('0')) + QLatin1Char(':')
        + QStringLiteral("%1").arg(a / 1000 % 60, 2, 10, QLatin1Char('0')) + QLatin1Char('.')
        + QStringLiteral("%1").arg(a % 1000 * 1000, 6, 10, QLatin1Char('0'));
    // The hour group needs a nonzero digit, so for a time under an hour the match starts at the
    // minutes and the leading 0: falls away. The fraction is matched but lies outside group 1.
    // Being static, the pattern is compiled once, although the text is made for each position
    // report.
    static const QRegularExpression pattern(QStringLiteral(R"(((^0*[1-9]\d*:)?\d{2}:\d{2})\.\d+$)"));
    const QRegularExpressionMatch m = pattern.match(full);
    return m.hasMatch() ? m.captured(1) : full;
}

// ---- seek bar -------------------------------------------------------------------------------

SeekBar::SeekBar(QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(44);
    m_buffered = new QSlider(Qt::Horizontal, this);
    m_buffered->setObjectName(QStringLiteral("buffered"));
    m_buffered->setAccessibleName(Localization::i18n(QStringLiteral("已缓冲")));
    // Track height 2; the buffered part light blue on light grey, without a thumb.
    m_buffered->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal{height:2px;background:#FFE0E0E0;}"
                       "QSlider::sub-page:horizontal{height:2px;background:#FFBBDEFB;}"
                       "QSlider::handle:horizontal{width:0px;margin:0px;background:transparent;}"));
    // Only the position slider takes the mouse. It is created after this one and so lies on top of
    // it, in the same rectangle.
    m_buffered->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_position = new QSlider(Qt::Horizontal, this);
    m_position->setObjectName(QStringLiteral("position"));
    m_position->setAccessibleName(Localization::i18n(QStringLiteral("播放进度")));
    m_position->setFocusPolicy(Qt::NoFocus);
    // The inactive part is transparent so that the buffered part shows through.
    m_position->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{height:2px;background:transparent;}"
        "QSlider::sub-page:horizontal{height:2px;background:palette(highlight);}"
        "QSlider::handle:horizontal{width:12px;margin:-5px 0;border-radius:6px;background:palette(highlight);}"));
    m_remaining = new QLabel(this);
    m_remaining->setObjectName(QStringLiteral("remaining"));
    m_remaining->setFont(scaledFont(m_remaining->font(), 0.85));
    // Qt emits sliderMoved for the user's dragging and not for setValue, so playback updates never
    // set m_drag. While it is set, it stands for the thumb's place instead of the reported
    // position.
    connect(m_position, &QSlider::sliderMoved, this, [this](int v) {
        m_drag = double(v);
        showPosition();
    });
    connect(m_position, &QSlider::sliderReleased, this, [this] {
        // A press and release without a move leaves no drag value, so the slider's own value is
        // used.
        const double released = m_drag.value_or(double(m_position->value()));
        if (onChangeEnd)
            onChangeEnd(std::chrono::milliseconds(std::llround(released)));
        // Cleared only after the callback: a setValues that arrives during the seek still shows
        // the released place. Afterwards the bar follows the reported position again.
        m_drag.reset();
        showPosition();
    });
}

// All three values are milliseconds. The sliders' range is the duration, so a duration of 0 or
// less gives an empty range and keeps both at 0.
void SeekBar::setValues(qint64 duration, qint64 position, qint64 buffered)
{
    m_duration = std::max<qint64>(0, duration);
    m_positionMs = position;
    // QSlider counts in int, so the range ends at 2,147,483,647 ms, a little under 25 days.
    const int max = int(std::min<qint64>(m_duration, std::numeric_limits<int>::max()));
    m_buffered->setRange(0, max);
    m_buffered->setValue(int(std::min(buffered, m_duration)));
    m_position->setRange(0, max);
    showPosition();
}

// Called for new values, drags and resizes alike. The remaining time is counted from the reported
// position, not from the thumb, so it goes on with playback during a drag.
void SeekBar::showPosition()
{
    const qint64 shown = m_drag ? qint64(*m_drag) : m_positionMs;
    // Setting the value while the user holds the thumb would pull it away from the pointer.
    if (!m_position->isSliderDown())
        m_position->setValue(int(std::min(shown, m_duration)));
    // Positions come several times a second; the text changes once a second.
    const QString remaining = remainingText(std::chrono::milliseconds(m_duration - m_positionMs));
    if (remaining != m_remaining->text()) {
        m_remaining->setText(remaining);
        m_remaining->adjustSize();
    }
    // Placed on every call, since the width of the bar or of the text may have changed: in a bar
    // 400 wide, a label 40 wide starts at 344.
    m_remaining->move(width() - 16 - m_remaining->width(), height() - m_remaining->height());
}

void SeekBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int sliderHeight = 20;
    // Both sliders get the same rectangle, so that equal values lie at the same place on the two
    // grooves. The rest of the minimum height of 44 is left for the remaining time.
    m_buffered->setGeometry(0, 0, width(), sliderHeight);
    m_position->setGeometry(0, 0, width(), sliderHeight);
    showPosition();
}

// ---- player tab -----------------------------------------------------------------------------

namespace {

// The label is a localization key. The button shows only an icon, so the translated label serves
// as both its accessible name and its tooltip.
QToolButton *controlButton(QWidget *parent, const QString &name, const QString &label, QStyle::StandardPixmap icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAccessibleName(Localization::i18n(label));
    b->setToolTip(Localization::i18n(label));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(QSize(32, 32));
    b->setIcon(parent->style()->standardIcon(icon));
    return b;
}

} // namespace

// Shares ownership of the core, which goes on after this widget; the connections have the widget
// as their context and end with it.
AudioPlayerBody::AudioPlayerBody(std::shared_ptr<VideoBackend> player, QWidget *parent)
    : QWidget(parent), m_player(std::move(player))
{
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    m_seek = new SeekBar(this);
    m_seek->setVisible(false); // until the first position arrives
    // The bar works in milliseconds and the core in seconds: a release at 61,500 seeks to 61.5.
    m_seek->onChangeEnd = [this](std::chrono::milliseconds to) { m_player->seek(double(to.count()) / 1000.0); };
    column->addWidget(m_seek);
    auto *row = new QHBoxLayout;
    row->setSpacing(20);
    row->addStretch(1);
    m_back = controlButton(this, QStringLiteral("back15"), QStringLiteral("后退15秒"), QStyle::SP_MediaSeekBackward);
    m_middle = controlButton(this, QStringLiteral("playPause"), QStringLiteral("播放"), QStyle::SP_MediaPlay);
    m_spinner = new CircularProgress(this);
    m_spinner->setObjectName(QStringLiteral("spinner"));
    m_spinner->setFixedSize(48, 48); // 32 and a margin of 8
    m_forward =
        controlButton(this, QStringLiteral("forward15"), QStringLiteral("前进15秒"), QStyle::SP_MediaSeekForward);
    row->addWidget(m_back);
    // The button and the spinner sit side by side in the row, but showState shows only one of them
    // at a time, so they appear to share one place.
    row->addWidget(m_middle);
    row->addWidget(m_spinner);
    row->addWidget(m_forward);
    row->addStretch(1);
    column->addLayout(row);
    column->addSpacing(20);

    connect(m_back, &QToolButton::clicked, this, [this] { skip(-15); });
    connect(m_forward, &QToolButton::clicked, this, [this] { skip(15); });
    // The same cases as in showState, which picks the label: play when paused or without a file,
    // start over when completed but not paused, otherwise pause. A change to one needs the same
    // change in the other.
    connect(m_middle, &QToolButton::clicked, this, [this] {
        VideoBackend &p = *m_player;
        if (p.isPaused() || !p.hasFile())
            p.play();
        else if (audioProcessingState(p) == AudioProcessingState::completed)
            p.seek(0);
        else
            p.pause();
    });
    VideoBackend *p = m_player.get();
    // Reads all three values from the core at once, so that one report updates the whole bar, and
    // turns seconds into milliseconds. The first report also makes the bar visible.
    const auto positionUpdate = [this] {
        m_seek->setVisible(true);
        m_seek->setValues(qint64(m_player->duration() * 1000), qint64(m_player->position() * 1000),
                          qint64(m_player->bufferedEnd() * 1000));
    };
    connect(p, &VideoBackend::positionChanged, this, positionUpdate);
    for (auto sig : {&VideoBackend::pausedChanged, &VideoBackend::bufferingChanged, &VideoBackend::completedChanged})
        connect(p, sig, this, &AudioPlayerBody::showState);
    // The state is loading until the length is above 0, so the arrival of the length is what can
    // replace the spinner with the button.
    connect(p, &VideoBackend::durationChanged, this, &AudioPlayerBody::showState);
    connect(p, &VideoBackend::fileEnded, this, &AudioPlayerBody::showState);
    // Sets the first look from the core as it is now; it may already have a file, and then no
    // signal need follow.
    showState();
}

// The core takes an absolute position: from 40 s, the back button asks for 25 and the forward
// button for 55.
void AudioPlayerBody::skip(double seconds)
{
    // Not clamped here: the core stops a target below 0 at 0.
    m_player->seek(m_player->position() + seconds);
}

void AudioPlayerBody::showState()
{
    const AudioProcessingState state = audioProcessingState(*m_player);
    // Idle does not count as busy: without a file the play button is shown, not the spinner.
    const bool busy = state == AudioProcessingState::loading || state == AudioProcessingState::buffering;
    m_spinner->setVisible(busy);
    m_middle->setVisible(!busy);
    const bool playing = m_player->hasFile() && !m_player->isPaused();
    QString label = QStringLiteral("播放");
    QStyle::StandardPixmap icon = QStyle::SP_MediaPlay;
    // A completed file that is paused keeps the play label, because a click then calls play() and
    // does not seek.
    if (playing && state == AudioProcessingState::completed) {
        label = QStringLiteral("重新播放");
        icon = QStyle::SP_BrowserReload;
    } else if (playing) {
        label = QStringLiteral("暂停");
        icon = QStyle::SP_MediaPause;
    }
    m_middle->setAccessibleName(Localization::i18n(label));
    m_middle->setToolTip(Localization::i18n(label));
    m_middle->setIcon(style()->standardIcon(icon));
}

// ---- list tab -------------------------------------------------------------------------------

namespace {

// A play-list row: the title, the play arrow in the primary colour in front of the current one,
// a divider under it; a tap shows nothing (no hover, selection or focus tint).
class AudioListRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Raises the height to at least 48 and keeps a larger one, such as a big font needs.
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(0, 48));
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The option is const and the style flags and icon are changed below, so the row is drawn
        // from a copy.
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        o.state &= ~(QStyle::State_MouseOver | QStyle::State_Selected | QStyle::State_HasFocus);
        // Only the current row's item has an icon, so having one marks the row. The arrow is drawn
        // anew here to follow the palette and the pixel ratio of the device being painted on,
        // which the stored picture does not.
        if (!o.icon.isNull())
            o.icon = QIcon(SvgWidget::render(QStringLiteral("assets/svg/play_arrow.svg"), o.decorationSize,
                                             o.palette.color(QPalette::Highlight), p->device()->devicePixelRatioF()));
        const QWidget *w = o.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
        // The view paints its rows with one painter, so the divider's pen must not stay set for
        // the next row.
        p->save();
        p->setPen(CustomDivider::colorOn(w));
        p->drawLine(o.rect.bottomLeft(), o.rect.bottomRight());
        p->restore();
    }
};

} // namespace

// Makes one row for each entry, in order, so that row numbers equal play-list indexes; an entry
// without a file still gets an empty row. A current index outside the list marks no row. Nothing
// is connected to the rows, so a tap does not change the track.
AduioListBody::AduioListBody(const QList<PlayInfo> &playInfos, int current, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("playList"));
    m_list->setAccessibleName(Localization::i18n(QStringLiteral("播放列表")));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setIconSize(QSize(24, 24));
    // A view does not take ownership of its delegate; the parent given here deletes it with the
    // list.
    m_list->setItemDelegate(new AudioListRowDelegate(m_list));
    for (int i = 0; i < playInfos.size(); ++i) {
        // A file name: shown as it is.
        auto *item =
            new QListWidgetItem(playInfos.at(i).cloudFile ? playInfos.at(i).cloudFile->getFileTitle() : QString());
        if (i == current)
            item->setIcon(QIcon(SvgWidget::render(QStringLiteral("assets/svg/play_arrow.svg"), QSize(24, 24),
                                                  palette().color(QPalette::Highlight))));
        m_list->addItem(item);
    }
    column->addWidget(m_list);
}

// ---- page -----------------------------------------------------------------------------------

MainAudioPlayerPage::MainAudioPlayerPage(QList<PlayInfo> playInfos, int index, QWidget *parent,
                                         ProviderContainer *container)
    : BaseStateWidget(parent, container), m_playInfos(std::move(playInfos))
{
    Q_UNUSED(index); // the page always starts at its first item
    setObjectName(QStringLiteral("MainAudioPlayerPage"));
}

// A destructor cannot co_await, so each stop is handed to spawn. If the page goes before startStep
// has run, m_players is empty and nothing is stopped.
MainAudioPlayerPage::~MainAudioPlayerPage()
{
    // Leaving stops playback; the player keeps repeating for the next page.
    for (const auto &p : m_players)
        spawn(p->stop());
}

void MainAudioPlayerPage::startStep()
{
    auto player = container().read(audioPlayerProvider);
    // One entry for each list item, all the same core, so that m_players can be indexed like
    // m_playInfos. An empty play list leaves it empty, and the loading widget then stays.
    QList<std::shared_ptr<VideoBackend>> players;
    for (const PlayInfo &info : m_playInfos) {
        players.append(player);
        (void)info;
    }
    // A longer list plays its current item only.
    const PlayInfo current = m_playInfos.value(m_currentIndex);
    // For an index outside the list, value() gives a default entry, whose missing file ends the
    // test before the path is looked at.
    if (current.cloudFile && isPlayableAudioPath(current.url)) {
        player->setMediaTitle(current.cloudFile->getFileTitle());
        player->open(current.url);
        // Comes after open(), since setTrack takes the length and position from the core. The
        // first read also creates the object that connects the core to the desktop.
        container().read(audioNowPlayingProvider)->setTrack(*current.cloudFile);
    }
    m_players = players;
    if (!m_players.isEmpty())
        m_players.at(m_currentIndex)->play();
    // The build that started this step had no players yet; another one is needed to make the
    // content.
    markNeedsBuild();
}

void MainAudioPlayerPage::buildWidget(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    if (!m_loading) {
        m_loading = new LoadingWidget(false, QString(), {}, this);
        column->addWidget(m_loading);
    }
    // The empty function returned leaves no cleanup to the effect; stopping belongs to the
    // destructor.
    context.useEffect([this] {
        startStep();
        return std::function<void()>();
    });
    // Waits for startStep to fill m_players, and afterwards keeps later builds from making the
    // content twice.
    if (m_players.isEmpty() || m_content)
        return;
    // Hidden but not deleted: m_loading stays set, so the next build does not make another one.
    m_loading->hide();
    m_content = new QWidget(this);
    auto *inner = new QVBoxLayout(m_content);
    inner->setContentsMargins(0, 0, 0, 0);
    const PlayInfo current = m_playInfos.value(m_currentIndex);
    inner->addWidget(
        defaultAppbar(this, current.cloudFile ? current.cloudFile->getFileTitle() : QString(), {.isNeedBack = true}));
    m_tabs = new QStackedWidget(m_content);
    m_body = new AudioPlayerBody(m_players.at(m_currentIndex), m_tabs);
    m_tabs->addWidget(m_body);
    m_tabs->addWidget(new AduioListBody(m_playInfos, m_currentIndex, m_tabs));
    inner->addWidget(m_tabs, 1);
    inner->addWidget(new CustomDivider(0.2, m_content));
    auto *bar = new QHBoxLayout;
    // The music tab's note is our own picture, drawn in the text colour; the list has the style's.
    const struct {
        // A null asset selects the style's icon; where an asset is given, the icon field is not
        // used. Labels may hold Chinese text and are read as UTF-8, names and assets as Latin-1.
        const char *name, *label, *asset;
        QStyle::StandardPixmap icon;
    } tabs[] = {{"musicTab", "music", "assets/svg/music_note.svg", QStyle::SP_CustomBase},
                {"listTab", "播放列表", nullptr, QStyle::SP_FileDialogListView}};
    for (int i = 0; i < 2; ++i) {
        auto *b = new QToolButton(m_content);
        b->setObjectName(QString::fromLatin1(tabs[i].name));
        b->setText(Localization::i18n(QString::fromUtf8(tabs[i].label)));
        b->setAccessibleName(b->text());
        b->setIconSize(QSize(24, 24));
        if (tabs[i].asset)
            setThemedIcon(b, QString::fromLatin1(tabs[i].asset), QSize(24, 24));
        else
            b->setIcon(style()->standardIcon(tabs[i].icon));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setCheckable(true);
        // The first tab starts checked because a stacked widget shows the first page added to it.
        b->setChecked(i == 0);
        // Qt groups auto-exclusive buttons by parent: both tabs belong to m_content, so checking
        // one unchecks the other.
        b->setAutoExclusive(true);
        b->setFocusPolicy(Qt::NoFocus);
        // The tab's number is used as the page index, so the table above must keep the order in
        // which the pages were added to m_tabs: player, then list.
        connect(b, &QToolButton::clicked, this, [this, i] { m_tabs->setCurrentIndex(i); });
        bar->addWidget(b, 1);
    }
    inner->addLayout(bar);
    column->addWidget(m_content);
}

} // namespace qv
