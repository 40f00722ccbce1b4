/*
 * Builds the two panels that slide in over the right part of the player's window: the play list,
 * and the settings for subtitles and loop mode. Each show function finds the player state and host
 * window from a widget, fills a PlayerSidePanel and returns it, or returns null when either is
 * missing. The panels act on the player through a QPointer to its state, because menus, page loads
 * and the file picker can finish after the player or the panel has gone. Work that waits runs in
 * spawned coroutines, which check those pointers again after each wait before using them.
 */
#include "ui/cloud/render/player/player_panels.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/ui/dialogs.h"
#include "framework/ui/pop_menu.h"
#include "framework/ui/pull_to_refresh.h"
#include "framework/ui/row_text.h"
#include "i18n/localization.h"
#include "platform/desktop_services.h"
#include "ui/cloud/render/player/main_desktop_video_player.h"
#include "ui/cloud/render/player/video_backend.h"
#include "utils/cloud_file_utils.h"
#include "utils/player_manager.h"
#include "widget/cloud_file_image.h"
#include "widget/common_widgets.h"
#include "widget/svg_widget.h"
#include "widget/ximage.h"

#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace qv {

// The content gets its full geometry first, because the animation moves only its position. In a
// window 1000 wide with no extra, it slides from x = 1000, just outside the right edge, to x =
// 500.
PlayerSidePanel::PlayerSidePanel(QWidget *window, int leftExtra, int slideMs)
    : OverlayLayer(window, true), m_leftExtra(leftExtra)
{
    setObjectName(QStringLiteral("playerSidePanel"));
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("panelContent"));
    m_content->setAutoFillBackground(true);
    m_slide = new QPropertyAnimation(m_content, "pos", this);
    m_slide->setDuration(slideMs);
    m_content->setGeometry(panelRect());
    m_slide->setStartValue(QPoint(width(), 0));
    m_slide->setEndValue(panelRect().topLeft());
    m_slide->start();
    bringToFront();
    show();
}

QRect PlayerSidePanel::panelRect() const
{
    // The panel takes the right half less leftExtra: at width 1000 an extra of 50 gives left 550
    // and width 450. In a window narrower than twice the extra, left passes the right edge, and
    // the max keeps the width at 0 instead of negative.
    const int left = width() / 2 + m_leftExtra;
    return QRect(left, 0, std::max(0, width() - left), height());
}

void PlayerSidePanel::close()
{
    // Deletion waits for the event loop, so a handler of this panel or of a child can call close()
    // and still finish; hide() takes the panel off the screen at once.
    deleteLater();
    hide();
}

void PlayerSidePanel::mousePressEvent(QMouseEvent *event)
{
    // The darkened rest of the window does not close the panel; the mouse's back button does.
    if (event->button() == Qt::BackButton)
        close();
    // Accepting every press, whatever the button, keeps it from travelling on to the parent widget
    // under the panel.
    event->accept();
}

void PlayerSidePanel::resizeEvent(QResizeEvent *event)
{
    OverlayLayer::resizeEvent(event);
    // A running slide would otherwise end at the place computed for the old window size. The
    // geometry set below also gives the content its new width and height, which the animation
    // never touches.
    if (m_slide->state() == QAbstractAnimation::Running)
        m_slide->setEndValue(panelRect().topLeft());
    m_content->setGeometry(panelRect());
    Q_EMIT resized();
}

void PlayerSidePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Black at 0x66 of 0xFF, that is 40 percent, over the whole layer; the content fills its own
    // background and so stays undimmed.
    p.fillRect(rect(), QColor(0, 0, 0, 0x66));
}

namespace {

// A row: 55 high, the file's picture (50 by 50), the title in the medium title style on at most
// 2 lines cut with an ellipsis, "正在播放" at the end of the current row.
class PlayListDelegate : public QStyledItemDelegate
{
public:
    PlayListDelegate(QPointer<MainDesktopVideoPlayerState> state, QObject *parent)
        : QStyledItemDelegate(parent), m_state(std::move(state)), m_images(new CloudFileImage(this))
    {
    }
    CloudFileImage *images() const { return m_images; }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The play list scrolls to a row by multiplying its index by this same height, so rows of
        // differing heights would make it stop at the wrong place.
        return QSize(option.rect.width(), kPlayListRowHeight);
    }
    // Works from the outside in: the picture takes the left end, the marker reserves the right
    // end, and the title gets what remains. In a row 500 wide starting at x = 0, the picture
    // covers 12 to 61 and the text starts at 73, leaving 415; a marker 64 wide reserves 80 with
    // its gap, so the title gets 335.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QRect r = option.rect.adjusted(12, 0, -12, 0);
        // The state is held by a QPointer, so once the player has gone no row counts as current.
        const bool current = m_state && index.row() == m_state->index();
        QString marker = current ? Localization::i18n(QStringLiteral("正在播放")) : QString();
        const int markerWidth = marker.isEmpty() ? 0 : option.fontMetrics.horizontalAdvance(marker) + 16;
        p->save();
        // The picture: the video's thumbnail once loaded, the placeholder of an unknown kind until then.
        const auto *model = static_cast<const PlayInfoListModel *>(index.model());
        // The cast above needs indexes that come straight from a PlayInfoListModel; a proxy model
        // in between would break it. A row without a cloud file gets no picture, and its title
        // starts at the left margin.
        if (index.row() < model->rowCount() && model->at(index.row()).cloudFile) {
            const QRect picture(r.left(), r.top() + (r.height() - 50) / 2, 50, 50);
            m_images->paint(p, picture, *model->at(index.row()).cloudFile, const_cast<QWidget *>(option.widget),
                            Ximage::placeholder(FileType::other));
            r.setLeft(picture.right() + 12);
        }
        const QFont font = Styles::mediumTitleStyle(option.widget);
        const QFontMetrics metrics(font);
        // In a very narrow panel the subtraction can reach zero or less; the title is still laid
        // out with a width of at least 1.
        const int width = std::max(1, r.width() - markerWidth);
        const RowTitle title = m_texts.title(index.data(Qt::DisplayRole).toString(), width, font);
        const int lines = title.twoLines ? 2 : 1;
        // Centres the block of one or two lines: in a row 55 high with a line spacing of 20, two
        // lines start 7 below the top and one line starts 17 below.
        int y = r.top() + (r.height() - lines * metrics.lineSpacing()) / 2;
        p->setFont(font);
        p->setPen(option.palette.color(QPalette::Text));
        p->drawStaticText(QPoint(r.left(), y), title.first);
        if (title.twoLines)
            p->drawStaticText(QPoint(r.left(), y + metrics.lineSpacing()), title.second);
        if (current) {
            p->setFont(option.font);
            p->setPen(option.palette.color(QPalette::Highlight));
            p->drawText(r, Qt::AlignVCenter | Qt::AlignRight, marker);
        }
        p->setPen(CustomDivider::colorOn(option.widget));
        // Drawn from option.rect and not r, so the divider runs the full width of the row, past
        // the margins and under the picture.
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        p->restore();
    }

private:
    QPointer<MainDesktopVideoPlayerState> m_state;
    CloudFileImage *m_images;
    // Mutable because paint() is const but has to go through the cache for each title.
    mutable RowTextCache m_texts;
};

// The small grey arrow at a row's end, grey in either theme.
class GreyArrow : public SvgWidget
{
public:
    explicit GreyArrow(QWidget *parent)
        : SvgWidget(QStringLiteral("assets/svg/chevron_right.svg"), QSize(14, 14), std::nullopt, parent)
    {
        setColor(palette().color(QPalette::PlaceholderText));
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // The colour is a value handed to the base, not a link to the palette, so it has to be set
        // again whenever the palette changes.
        SvgWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            setColor(palette().color(QPalette::PlaceholderText));
    }
};

// A flat button sized by the layout of what it holds (its own size follows only its text).
class LaidOutButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    // A QPushButton sizes itself from its own text and icon, and ignores a layout placed inside
    // it. Asking the layout, margins included, lets the row grow with its labels; without a layout
    // the usual button sizes apply.
    QSize sizeHint() const override { return layout() ? layout()->totalSizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return layout() ? layout()->totalMinimumSize() : QPushButton::minimumSizeHint();
    }
    // Forwarded together with heightForWidth(), so that a label which wraps to more lines at a
    // smaller width can make the button taller.
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        return layout() ? layout()->totalHeightForWidth(width) : QPushButton::heightForWidth(width);
    }
};

} // namespace

PlayerSidePanel *showDesptopPlayerPlayInfoDialog(QWidget *context)
{
    QPointer<MainDesktopVideoPlayerState> state = MainDesktopVideoPlayerState::of(context);
    QWidget *window = hostWindowFor(context);
    if (!state || !window)
        return nullptr;
    auto *panel = new PlayerSidePanel(window, 0, 500);
    panel->setAccessibleName(Localization::i18n(QStringLiteral("播放列表")));
    auto *column = new QVBoxLayout(panel->content());
    column->setContentsMargins(0, 0, 0, 0);
    // Loading more at the end only: with no refresh action set, a drag or a wheel at the top
    // pulls nothing and the header never shows. The end counts as reached while it is in view,
    // so a first page shorter than a tall panel still brings the next one.
    auto *pull = new PullToRefreshList(panel->content());
    auto *refresh = new RefreshController(pull);
    pull->setController(refresh);
    QListView *list = pull->view();
    list->setObjectName(QStringLiteral("playList"));
    list->setAccessibleName(Localization::i18n(QStringLiteral("播放列表")));
    list->setItemDelegate(new PlayListDelegate(state, list));
    pull->setModel(state->videos());
    column->addWidget(pull);

    // Scrolled to the current row 300 ms after every build: opened, page loaded, resized.
    auto scroll = std::make_shared<std::unique_ptr<TimerHandle>>();
    // Each call puts a new timer handle in the shared slot in place of the last one. The callback
    // checks both pointers, since the player or the list may go during the delay.
    const auto scheduleScroll = [state, list, scroll] {
        QPointer<QListView> l(list);
        *scroll = Platform<Clock>::get().singleShot(std::chrono::milliseconds(300), [state, l] {
            if (state && l)
                l->verticalScrollBar()->setValue(state->index() * kPlayListRowHeight);
        });
    };
    scheduleScroll();
    QObject::connect(panel, &PlayerSidePanel::resized, list, scheduleScroll);
    // Connections and a page load still waiting hold copies of scheduleScroll, and with them the
    // shared handle. The panel's end therefore resets the handle itself instead of leaving that to
    // the last copy.
    QObject::connect(panel, &QObject::destroyed, [scroll] { scroll->reset(); });

    // Offered while the service has more; the result goes to the pull-to-refresh controller.
    const auto offerLoad = [state, pull, refresh, scheduleScroll] {
        if (PlayerManager::instance().noMore) {
            pull->setOnLoad({});
            return;
        }
        // Whatever the outcome, the controller is told through finishLoad() as long as it still
        // exists, so a load does not stay open. Its loadFinished signal then runs offerLoad again,
        // which withdraws the action once noMore is set.
        pull->setOnLoad([state, refresh, scheduleScroll] {
            const auto &items = state ? state->videos()->items() : QList<PlayInfo>();
            // With the player gone, or no valid current row to ask from, the load ends here and no
            // request is made.
            if (!state || state->index() < 0 || state->index() >= items.size()) {
                refresh->finishLoad(RefreshResult::noMore);
                return;
            }
            const CloudFileRef file = items.at(state->index()).cloudFile;
            // The coroutine takes what it needs as parameters, which are copied into its frame.
            // Captures would live in the temporary lambda object, which is gone by the time a
            // suspended load resumes.
            spawn([](QPointer<MainDesktopVideoPlayerState> state, QPointer<RefreshController> refresh, qint64 fileId,
                     bool cloudDownload, std::function<void()> rescroll) -> QCoro::Task<> {
                RefreshResult shown = RefreshResult::noMore; // the player is gone
                try {
                    if (state) {
                        const PagingResult result = co_await state->loadMore(fileId, cloudDownload);
                        shown = result == PagingResult::success ? RefreshResult::success : RefreshResult::noMore;
                    }
                } catch (const std::exception &e) {
                    shown = RefreshResult::fail;
                    // No reply: the footer says so and the next scroll to the end tries again.
                    qDebug().noquote() << "play list page:" << e.what();
                }
                // The controller belongs to the panel, so closing the panel during the request
                // ends here, before the result or the scroll touches the list.
                if (!refresh)
                    co_return;
                refresh->finishLoad(shown);
                rescroll();
            }(state, QPointer<RefreshController>(refresh), CloudFileUtils::compatible1Below07VersionGetFileId(*file),
                                                     file->getFileStatus() == FileStatus::cloudDownload, scheduleScroll));
        });
    };
    offerLoad();
    // Asked again after each load, because that load may have changed noMore.
    QObject::connect(refresh, &RefreshController::loadFinished, pull, [offerLoad] { offerLoad(); });
    pull->setLoadWhileEndShows(true);
    QPointer<PlayerSidePanel> p(panel);
    // A click on the row already playing does nothing and leaves the panel open. Another row
    // starts the switch and closes the panel without waiting for the switch to finish.
    QObject::connect(list, &QListView::clicked, panel, [state, p](const QModelIndex &index) {
        if (!state || index.row() == state->index())
            return;
        spawn(state->setVideo(index.row()));
        if (p)
            p->close();
    });
    return panel;
}

PlayerSidePanel *showRightDesptopMoreConfigDialog(QWidget *context)
{
    QPointer<MainDesktopVideoPlayerState> state = MainDesktopVideoPlayerState::of(context);
    QWidget *window = hostWindowFor(context);
    if (!state || !window)
        return nullptr;
    auto *panel = new PlayerSidePanel(window, 50, 200);
    panel->setAccessibleName(Localization::i18n(QStringLiteral("播放器更多配置")));
    auto *column = new QVBoxLayout(panel->content());
    column->setContentsMargins(16, 16, 16, 16);
    auto *heading = new QPushButton(Localization::i18n(QStringLiteral("播放器更多配置")), panel->content());
    heading->setFlat(true);
    column->addWidget(heading);

    // "配置字幕文件" over the subtitle's name (primary colour, at most two lines), a small grey
    // arrow at the end; the whole row takes the tap.
    auto *subtitle = new LaidOutButton(panel->content());
    subtitle->setObjectName(QStringLiteral("subtitleRow"));
    subtitle->setFlat(true);
    subtitle->setAccessibleName(Localization::i18n(QStringLiteral("配置字幕文件")));
    auto *subtitleRow = new QHBoxLayout(subtitle);
    subtitleRow->setContentsMargins(8, 6, 8, 6);
    auto *subtitleTexts = new QVBoxLayout;
    subtitleTexts->setSpacing(2);
    auto *subtitleTitle = new QLabel(Localization::i18n(QStringLiteral("配置字幕文件")), subtitle);
    auto *subtitleName = new ElidedLinesLabel(2, subtitle);
    subtitleName->setObjectName(QStringLiteral("subtitleName"));
    subtitleName->setForegroundRole(QPalette::Highlight);
    subtitleName->setFont(smallerFont(subtitleName->font()));
    subtitleName->setFullText(state->captionFileName.value_or(Localization::i18n(QStringLiteral("未加载字幕文件"))));
    auto *arrow = new GreyArrow(subtitle);
    // The labels and the arrow cover most of the button; letting mouse events pass through them
    // makes the button itself get the hover and the click.
    for (QWidget *w : std::initializer_list<QWidget *>{subtitleTitle, subtitleName, arrow})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    subtitleTexts->addWidget(subtitleTitle);
    subtitleTexts->addWidget(subtitleName);
    subtitleRow->addLayout(subtitleTexts, 1);
    subtitleRow->addWidget(arrow, 0, Qt::AlignVCenter);
    column->addWidget(subtitle);

    auto *loopRow = new QHBoxLayout;
    auto *loopLabel = new QLabel(Localization::i18n(QStringLiteral("循环模式")) + QLatin1Char('\n')
                                     + Localization::i18n(QStringLiteral("设置播放循环模式")),
                                 panel->content());
    auto *loop = new QPushButton(panel->content());
    loop->setObjectName(QStringLiteral("loopMode"));
    loop->setFlat(true);
    // Reads the stored mode each time, as an index into playerLoopModel, and sets both the visible
    // text and the accessible name, so the two cannot drift apart.
    const auto showMode = [loop] {
        const QString text = Localization::i18n(StringArrays::playerLoopModel.value(int(Settings::playerLoopMode())));
        loop->setText(text);
        loop->setAccessibleName(Localization::i18n(QStringLiteral("循环模式")) + QLatin1Char(' ') + text);
    };
    showMode();
    loopRow->addWidget(loopLabel, 1);
    loopRow->addWidget(loop);
    column->addLayout(loopRow);
    column->addStretch(1);

    QPointer<PlayerSidePanel> p(panel);
    // The menu lists the texts in the order of playerLoopModel, so the chosen index is stored as
    // the mode unchanged: choosing 1 stores 1, and showMode then shows the entry at index 1.
    // Dismissing the menu leaves the setting alone.
    QObject::connect(loop, &QPushButton::clicked, panel, [loop, showMode] {
        spawn([](QPointer<QPushButton> loop, std::function<void()> showMode) -> QCoro::Task<> {
            QStringList texts;
            for (const QString &t : StringArrays::playerLoopModel)
                texts << Localization::i18n(t);
            const std::optional<int> chosen = co_await showIntPopmenu(loop, loop, texts);
            if (!chosen)
                co_return;
            // Awaited before showMode(), which reads the setting back. The button is checked
            // afterwards because the panel may have closed in the meantime, and showMode holds a
            // plain pointer to it.
            co_await Settings::playerLoopMode(*chosen);
            if (loop)
                showMode();
        }(loop, showMode));
    });
    // Runs in steps: the action sheet, closing the panel, the file picker, then handing the file
    // to the player. The panel goes before the picker opens, so from there on the coroutine relies
    // only on the player's state.
    QObject::connect(subtitle, &QPushButton::clicked, panel, [state, p, subtitle] {
        spawn([](QPointer<MainDesktopVideoPlayerState> state, QPointer<PlayerSidePanel> p,
                 QPointer<QWidget> anchor) -> QCoro::Task<> {
            QList<ActionSheetEntry> entries{{Localization::i18n(QStringLiteral("本地文件导入")), QIcon(), 0}};
            const std::optional<int> action = co_await showModalActionSheet(anchor, QString(), entries);
            // The sheet has a single entry, so any answer means a local file; no answer leaves the
            // panel open and the subtitle as it was.
            if (!action)
                co_return;
            if (p)
                p->close();
            const QList<PickedFile> picked = Platform<FilePicker>::get().pickFiles();
            // The player may have been closed while the picker was open, so the state is checked
            // before either outcome touches it.
            if (!state)
                co_return;
            if (picked.isEmpty()) {
                state->captionFileName.reset();
                co_return;
            }
            // Between two videos nothing takes the file, and the shown name stays.
            if (auto *c = state->controller()) {
                // Only the first picked file is used. The engine gets the full path, while the
                // state keeps the bare file name, which the settings panel shows the next time it
                // is built.
                c->setSubtitleFile(picked.first().path);
                state->captionFileName = QFileInfo(picked.first().path).fileName();
            }
        }(state, p, subtitle));
    });
    return panel;
}

} // namespace qv
