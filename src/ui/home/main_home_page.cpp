/*
 * Builds the home screen's navigation rail, runs the application's start-up from it and frames the
 * pages in a card with a drawn shadow. Tab presses write homeIndexStateProvider; a listener set up
 * by the build's effect answers a change in onIndexChanged, which recolours the icons, navigates
 * and informs the transfer seams. The same effect calls firstBuild, which starts login, account
 * loading, the timers and link handling without making one wait for another. Work in other areas
 * is reached through seams read from the container; a seam may be empty, so it is tested or passed
 * to run or call.
 */
#include "ui/home/main_home_page.h"

#include "ui/file/file_view_model.h"

#include "databases/dao/dao_providers.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "i18n/localization.h"
#include "router/app_router.h"
#include "router/back_hook.h"
#include "router/mobile_router.h"
#include "theme/controllers/theme_controller.h"
#include "theme/theme_controller.h"
#include "theme/theme_util.h"
#include "ui/home/share_clipboard.h"
#include "ui/home/update_version_dialog.h"
#include "ui/home/main_home_view_model.h"
#include "ui/notice/activity_dialogs.h"
#include "ui/notice/center_activity_dialog.h"
#include "ui/notice/md_page.h"
#include "components/cloud_file_provider.h"
#include "ui/transfer/transfer_view_model.h"
#include "ui/user/user_center_holders.h"
#include "ui/user/user_view_model.h"
#include "ui/home/deep_link_source.h"
#include "ui/home/home_rail_seams.h"
#include "utils/cloud_file_utils.h"
#include "utils/data_config.h"
#include "utils/link_limits.h"
#include "utils/reg_exp_util.h"
#include "utils/share_utils.h"
#include "widget/common_widgets.h"
#include "widget/svg_widget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace qv {

namespace {

constexpr int kRailWidth = 90;
constexpr int kIconSize = 50;
constexpr int kBadgeSize = 16;

// With the seam unwired nobody counts as signed in. The watch goes through the ref passed in, so
// calling this in a build also subscribes that build to sign-in changes.
bool signedIn(Ref &ref)
{
    const auto watch = ref.read(railWatchSignedInSeam);
    return watch && watch(ref);
}

// Runs an optional awaited step; an empty one completes at once.
QCoro::Task<void> run(const std::function<QCoro::Task<void>()> &step)
{
    // The step is held by reference across the wait, so the caller must keep it alive until this
    // task ends. The coroutines here do so by passing their own parameters or locals.
    if (step) {
        QCoro::Task<void> task = step(); // named: no temporaries inside co_await (GCC 12)
        co_await std::move(task);
    }
}

void call(const std::function<void()> &step)
{
    if (step)
        step();
}

} // namespace

// ---- CountBadge ----

CountBadge::CountBadge(Count count, QWidget *parent) : BaseStateWidget(parent), m_count(std::move(count))
{
    setFixedHeight(kBadgeSize);
    setMinimumWidth(kBadgeSize);
    // The badge lies over the tab button, so presses on it have to fall through to the button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);
}

void CountBadge::changeEvent(QEvent *event)
{
    BaseStateWidget::changeEvent(event);
    // The theme's colours changed: the badge's circle and figures follow them.
    if (event->type() == QEvent::PaletteChange)
        markNeedsBuild();
}

QString CountBadge::text() const
{
    return m_label->text();
}

void CountBadge::buildWidget(BuildContext &, WidgetRef &ref)
{
    // Asked before the test for zero, so the ref watches the count even while the badge is hidden;
    // otherwise a later count could not bring it back.
    const qint64 n = m_count ? m_count(ref) : 0;
    m_label->setText(QString::number(n));
    setAccessibleName(QString::number(n));
    if (n == 0) {
        // Hidden: its colours and width are worked out when a count shows it (the first
        // measuring of text at the badge's size would load a font for the first frame).
        setVisible(false);
        return;
    }
    const QColor back = ThemeUtil::backgroundSelectColors(this).toQColor();
    const QColor fore = ThemeUtil::textSelectColors(this).toQColor();
    m_label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; font-size: 9px; }")
                               .arg(back.name(QColor::HexArgb), fore.name(QColor::HexArgb))
                               .arg(kBadgeSize / 2));
    // At least a circle, wider for longer figures: text 16 wide gives 24. The tab button is 70
    // wide, so a badge of 16 starts at 50 and one of 24 at 42, and both end at 66.
    const int width = qMax(kBadgeSize, m_label->fontMetrics().horizontalAdvance(m_label->text()) + 8);
    setFixedWidth(width);
    // Grows to the left: the badge keeps its right edge at the icon's corner.
    if (parentWidget())
        move(parentWidget()->width() - width - 4, 0);
    setVisible(true);
}

// ---- HomeTabIcon ----

HomeTabIcon::HomeTabIcon(const QString &assetPath, int rotation, QWidget *parent)
    : QWidget(parent), m_path(assetPath), m_rotation(rotation), m_fade(new QVariantAnimation(this))
{
    setFixedSize(kIconSize, kIconSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade->setDuration(300);
    // The fade is the one place that changes the colour gradually; each step stores it in m_color,
    // so an interrupted fade can go on from the colour on show.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_color = v.value<QColor>();
        update();
    });
}

void HomeTabIcon::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // While a fade runs, its next step would overwrite a colour set here, so the tint is replaced
    // only when the icon is at rest.
    if (event->type() == QEvent::PaletteChange && m_fade->state() != QAbstractAnimation::Running) {
        m_color = tint(m_selected);
        update();
    }
}

void HomeTabIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap picture = SvgWidget::render(m_path, size(), m_color, devicePixelRatioF());
    // Turns the picture about its centre: the origin moves to the middle, rotates and moves back.
    // Without the two moves a turn of 180 would swing the picture out of the widget.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(m_rotation);
    p.translate(-width() / 2.0, -height() / 2.0);
    p.drawPixmap(rect(), picture);
}

QColor HomeTabIcon::tint(bool selected) const
{
    if (selected)
        return palette().color(QPalette::Highlight);
    // The text colour of the theme at 54 %: dark on a light rail, light on a dark one.
    QColor c = palette().color(QPalette::WindowText);
    // 0.54 of 255 is 137.7, rounded to an alpha of 138.
    c.setAlpha(qRound(0.54 * 255));
    return c;
}

void HomeTabIcon::setSelected(bool selected)
{
    // Rebuilds call this with an unchanged value, which must not restart the fade. The first call
    // passes even when the value equals the default, because m_color has not been worked out yet.
    if (!m_first && selected == m_selected)
        return;
    m_selected = selected;
    const QColor to = tint(selected);
    // The first colour is set at once, so the icons do not fade in from an unset colour when the
    // rail appears.
    if (m_first) {
        m_first = false;
        m_color = to;
        update();
        return;
    }
    // Starts from the colour on show, not from the old tint, so switching tabs quickly does not
    // make the icon jump.
    m_fade->stop();
    m_fade->setStartValue(m_color);
    m_fade->setEndValue(to);
    m_fade->start();
}

// ---- MianHomePapge ----

const QStringList &MianHomePapge::tabLocations()
{
    // The position is the tab's index in homeIndexStateProvider. The names and labels in
    // _buildBottomTabIcon and the tabs table in buildWidget follow the same order and have to
    // change together with this list.
    static const QStringList locations{QStringLiteral("/file"), QStringLiteral("/myTransfer"),
                                       QStringLiteral("/myDownload"), QStringLiteral("/user")};
    return locations;
}

MianHomePapge::MianHomePapge(std::shared_ptr<DeepLinkSource> links, QWidget *parent)
    : BaseStateWidget(parent), m_links(links ? std::move(links) : DeepLinkSource::desktop())
{
    setObjectName(QStringLiteral("MianHomePapge"));
    setFixedWidth(kRailWidth);
    BackHook::install(this, [this]() { return onBack(); });
}

MianHomePapge::~MianHomePapge()
{
    stopTimers();
}

bool MianHomePapge::noticeTimerRunning() const
{
    return m_timerB && m_timerB->isActive();
}

bool MianHomePapge::tickTimerRunning() const
{
    // firstBuild sets up one of the two: a timer when the tick seam is wired, otherwise the
    // transfers' own tick object.
    return (m_timerA && m_timerA->isActive()) || m_transferTick;
}

// Runs from the effect's cleanup and from the destructor, whichever comes first; the handles are
// reset, so a second call finds nothing to stop.
void MianHomePapge::stopTimers()
{
    m_transferTick.reset();
    if (m_timerA)
        m_timerA->cancel();
    if (m_timerB)
        m_timerB->cancel();
    m_timerA.reset();
    m_timerB.reset();
}

QWidget *MianHomePapge::_buildBottomTabIcon(BuildContext &context, int index, const QString &assetPath, int rotation)
{
    static const char *const names[] = {"file", "transfer", "download", "profile"};
    static const char *const labels[] = {"文件", "传输", "下载", "我的"};
    auto *column = context.layout<QVBoxLayout>();
    auto *button = context.child<QToolButton>(QStringLiteral("tab_") + QLatin1String(names[index]), column,
                                              [this, index, assetPath, rotation](QToolButton *b) {
                                                  b->setFixedSize(kIconSize + 20, kIconSize + 4);
                                                  b->setAutoRaise(true);
                                                  b->setCursor(Qt::PointingHandCursor);
                                                  auto *icon = new HomeTabIcon(assetPath, rotation, b);
                                                  icon->move(10, 2);
                                                  // The icons are found by position later, so they
                                                  // have to be added once each and in tab order. This
                                                  // relies on the set-up function running only when
                                                  // the button is created.
                                                  m_icons.push_back(icon);
                                                  connect(b, &QToolButton::clicked, this, [this, index] {
                                                      auto &holder = container().notifier(homeIndexStateProvider);
                                                      // Compared before setState replaces the value. On a
                                                      // real change the index listener navigates through
                                                      // onIndexChanged, so navigating here as well would
                                                      // do it twice.
                                                      const bool change = holder.state() != index;
                                                      holder.setState(index);
                                                      // Pressing the shown tab again only navigates.
                                                      if (!change && (index != 0 || signedIn(ref())))
                                                          goTo(tabLocations().at(index));
                                                  });
                                              });
    column->setAlignment(button, Qt::AlignHCenter);
    button->setAccessibleName(Localization::i18n(QString::fromUtf8(labels[index])));
    button->setToolTip(button->accessibleName());
    return button;
}

void MianHomePapge::goTo(const QString &location)
{
    container().read(rootRouter)->go(location);
}

void MianHomePapge::buildWidget(BuildContext &context, WidgetRef &ref)
{
    const AppLifecycleState lifecycle = context.useAppLifecycleState();
    // The value is not used below; the call is made to watch sign-in. A user signing in or out
    // rebuilds the rail, and with the window active that build offers the clipboard again.
    const bool user = signedIn(ref);
    auto *column = context.layout<QVBoxLayout>();
    column->setSpacing(0);

    context.child<QWidget>(QStringLiteral("top_space"), column, [](QWidget *w) { w->setFixedHeight(20); });
    auto *logo = context.child<AppLogo>(QStringLiteral("logo"), column);
    column->setAlignment(logo, Qt::AlignHCenter);
    auto *name = context.child<QPushButton>(QStringLiteral("product_name"), column, [](QPushButton *b) {
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus);
    });
    name->setText(Localization::i18n(QStringLiteral("Quorvane")));
    name->setAccessibleName(name->text());
    context.child<QWidget>(QStringLiteral("name_space"), column, [](QWidget *w) { w->setFixedHeight(20); });

    struct Tab {
        const char *asset;
        int rotation;
    };
    // The upload tab shows the download picture turned by 180 degrees, so one asset serves both
    // directions.
    const Tab tabs[] = {{"assets/svg/File_2.svg", 0},
                        {"assets/svg/download.svg", 180},
                        {"assets/svg/download.svg", 0},
                        {"assets/svg/Profile.svg", 0}};
    for (int i = 0; i < 4; ++i) {
        QWidget *button = _buildBottomTabIcon(context, i, QString::fromLatin1(tabs[i].asset), tabs[i].rotation);
        if (i == 1 || i == 2) {
            CountBadge::Count count = container().read(i == 1 ? railWatchUploadCountSeam : railWatchDownloadCountSeam);
            const QString key = i == 1 ? QStringLiteral("badge_upload") : QStringLiteral("badge_download");
            // The badge is a child of the tab button and not of the column, so it is looked up by
            // object name to create it once. The count function is taken at creation; later
            // changes reach the badge through its own ref.
            if (!findChild<CountBadge *>(key)) {
                auto *badge = new CountBadge(std::move(count), button);
                badge->setObjectName(key);
                badge->ensureBuilt();
            }
        }
        if (i < 3)
            context.child<QWidget>(QStringLiteral("tab_gap_%1").arg(i), column,
                                   [](QWidget *w) { w->setFixedHeight(10); });
    }
    // On the first build this gives the icons their starting colours without a fade; on later
    // builds it changes nothing unless m_shownIndex has moved.
    for (std::size_t i = 0; i < m_icons.size(); ++i)
        m_icons[i]->setSelected(int(i) == m_shownIndex);

    auto *divider = context.child<QWidget>(QStringLiteral("divider"), column, [](QWidget *w) {
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(10, 10, 10, 0);
        l->addWidget(new CustomDivider(0.2, w));
    });
    Q_UNUSED(divider);
    column->addStretch(1);
    auto *settings = context.child<QToolButton>(QStringLiteral("settings"), column, [this](QToolButton *b) {
        b->setAutoRaise(true);
        // In the theme's text colour, drawn again when the theme changes.
        setThemedIcon(b, QStringLiteral("assets/svg/settings.svg"), QSize(28, 28));
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QToolButton::clicked, this, [this] { goTo(QStringLiteral("/userSettings")); });
    });
    settings->setAccessibleName(Localization::i18n(QStringLiteral("设置")));
    settings->setToolTip(settings->accessibleName());
    column->setAlignment(settings, Qt::AlignHCenter);
    context.child<QWidget>(QStringLiteral("bottom_space"), column, [](QWidget *w) { w->setFixedHeight(20); });

    // Every build while the window is active hands the clipboard to the application view model.
    if (lifecycle == AppLifecycleState::resumed) {
        const auto clip = container().read(railListenerClipboardSeam);
        // The clipboard is handed over only once the main folder is known. If it is not, the load
        // runs first and the hand-over follows when it succeeds; after a failed load a later build
        // with the window active tries again.
        if (!DataConfig::instance().mainCloudDownloadFolder) {
            // One main-folder request at a time: rebuilds while it runs do not start another.
            if (!m_loadingRootFolder) {
                m_loadingRootFolder = true;
                // The lambda captures nothing and gets the page and functions as parameters.
                // Parameters are copied into the coroutine's frame, while captures would die with
                // the temporary lambda at the end of this statement.
                spawn([](MianHomePapge *page, std::function<QCoro::Task<void>()> load,
                         std::function<void(QWidget *)> clip) -> GuardedTask<void> {
                    bool loaded = true;
                    try {
                        co_await run(load);
                    } catch (const std::exception &e) {
                        qDebug() << "loadUserRootFolder" << e.what();
                        loaded = false;
                    }
                    // Cleared after a failure too, since a flag left set would block every later
                    // attempt.
                    page->m_loadingRootFolder = false;
                    if (loaded && page->mounted() && clip)
                        clip(page);
                }(this, container().read(railLoadUserRootFolderSeam), clip));
            }
        } else if (clip) {
            clip(this);
        }
    }
    Q_UNUSED(user);

    context.useEffect([this] {
        // Subscribed before firstBuild, so an index change made during start-up is not missed.
        ProviderSubscription sub =
            container().listen(homeIndexStateProvider, [this](const int *previous, const int &next) {
                // Writing the same index again is ignored here; the button's handler deals with
                // that press itself.
                if (!previous || *previous != next)
                    onIndexChanged(next);
            });
        firstBuild();
        // The cleanup is a std::function and has to be copyable, so the subscription sits behind a
        // shared pointer and copies of the cleanup close the same one.
        auto shared = std::make_shared<ProviderSubscription>(std::move(sub));
        return std::function<void()>([this, shared] {
            shared->close();
            stopTimers();
        });
    });
}

void MianHomePapge::onIndexChanged(int index)
{
    // Stored before anything else, because a rebuild started by the navigation below colours the
    // icons from m_shownIndex.
    m_shownIndex = index;
    for (std::size_t i = 0; i < m_icons.size(); ++i)
        m_icons[i]->setSelected(int(i) == index);
    if (index == 0 && !signedIn(ref())) {
        // The file tab is only selected without a user.
    } else if (index >= 0 && index < tabLocations().size()) {
        goTo(tabLocations().at(index));
    }
    // Told on every change and not just on entering the transfer tab, so moving from 1 to another
    // tab passes false.
    if (const auto shown = container().read(railSetTransferPageShownSeam))
        shown(index == 1);
    if (const auto refresh = container().read(railRefreshAllTasksSeam); index == 1 && refresh) {
        spawn(refresh());
        spawn(refresh());
    }
    if (index == 3)
        call(container().read(railCheckVipStatusSeam));
}

// Start-up work that belongs to the rail's life rather than to one build. The spawned tasks run
// independently, so their results may arrive in either order, and each checks mounted before it
// touches the page after its wait.
void MianHomePapge::firstBuild()
{
    ProviderContainer &c = container();

    call(c.read(railSetUseNewDesignSystemSeam));

    spawn([](MianHomePapge *page, std::function<QCoro::Task<void>()> initialize) -> GuardedTask<void> {
        co_await run(initialize);
        if (page->mounted())
            page->offerUpdate();
    }(this, c.read(railInitializeSeam)));

    spawn([](MianHomePapge *page, std::function<QCoro::Task<void>()> tokenLogin) -> GuardedTask<void> {
        // A failed login is logged and goes no further: the rail moves on to the file page with or
        // without a user.
        try {
            co_await run(tokenLogin);
        } catch (const std::exception &e) {
            qDebug() << "tokenLogin" << e.what();
        }
        if (page->mounted())
            page->goTo(QStringLiteral("/file"));
    }(this, c.read(railTokenLoginSeam)));

    {
        // The user stored in the local database is put in place without waiting for the login's
        // reply, so transfers can start early. accountStartUp calls the two init seams again
        // later, so both have to bear a second call.
        std::optional<User> stored;
        try {
            stored = container().read(userDaoProvider)->findByUser();
        } catch (const std::exception &e) {
            qDebug() << "findByUser" << e.what();
        }
        if (stored) {
            if (const auto setUser = c.read(railSetUserSeam))
                setUser(*stored);
            call(c.read(railInitDownloadSeam));
            call(c.read(railInitUploadSeam));
        }
    }

    if (const auto transferTick = c.read(railTransferTickSeam)) {
        m_timerA = Platform<Clock>::get().periodic(std::chrono::seconds(1), [this, transferTick] {
            // Checked on each tick, so the transfer work pauses and resumes with the user and the
            // timer itself need not be restarted.
            if (!signedIn(ref()))
                return;
            transferTick();
        });
    } else {
        // The transfers' own 1-second tick (it checks for a user itself), kept while the rail lives.
        m_transferTick = std::make_unique<TransferTick>(container());
    }

    // There is no catch around this step, unlike the login above: if it throws, accountStartUp
    // does not run, and neither the account's folder nor the notice timer is set up.
    spawn([](MianHomePapge *page, std::function<QCoro::Task<void>()> enter) -> GuardedTask<void> {
        co_await run(enter);
        if (page->mounted())
            co_await page->accountStartUp();
    }(this, c.read(railEnterApplicationSeam)));

    _handleDesptopLinks();
}

// Called after initialize and again from accountStartUp, as either may be the first to find a
// version. Nothing is offered while version() is empty.
void MianHomePapge::offerUpdate()
{
    const auto version = container().read(railVersionSeam);
    const auto update = container().read(railUpdateApplicationSeam);
    if (version && update)
        if (const std::optional<Version> v = version())
            update(this, *v);
}

// The steps run in order: root folder, user settings, then the update offer, notices and
// transfers. The page may go away during a wait, so mounted is checked after both. An exception in
// any step skips the rest, including the notice timer.
GuardedTask<void> MianHomePapge::accountStartUp()
{
    ProviderContainer &c = container();
    const auto loadUserRootFolder = c.read(railLoadUserRootFolderSeam);
    const auto fetchAppUserConfigInfo = c.read(railFetchAppUserConfigInfoSeam);
    const auto notice = c.read(railNoticeSeam);
    try {
        co_await run(loadUserRootFolder);
        if (!mounted())
            co_return;
        co_await run(fetchAppUserConfigInfo);
        if (!mounted())
            co_return;
        offerUpdate();
        if (notice)
            spawn(notice(this));
        call(c.read(railInitDownloadSeam));
        call(c.read(railInitUploadSeam));
        // The first notice was started above, so the timer only adds the repeats. The handle stays
        // in m_timerB, which stopTimers cancels.
        m_timerB = Platform<Clock>::get().periodic(kNoticeEvery, [this, notice] {
            if (notice)
                spawn(notice(this));
        });
    } catch (const std::exception &e) {
        qDebug() << e.what();
    }
}

// The source replays its kept links inside listen, so openLink may start before this returns. Text
// that is not a downloadable link is dropped here.
void MianHomePapge::_handleDesptopLinks()
{
    // Links reach the page only while it lives (it is the listener's owner).
    m_links->listen(this, [this](const QString &link) {
        if (!RegExpUtil::isCanDownloadLink(link))
            return;
        qDebug().noquote() << QStringLiteral("can download link -> ") + textForLog(link);
        if (mounted())
            spawn(openLink(link));
    });
}

// Takes the text by value, because the caller's string may be gone by the time a wait ends. The
// link ends in one of three ways: dropped, put on the clipboard for later, or opened on the page
// that adds a download.
GuardedTask<void> MianHomePapge::openLink(QString text)
{
    auto router = container().read(rootRouter);
    const auto loadUserRootFolder = container().read(railLoadUserRootFolderSeam);
    // With the add page already open the link is dropped, so a second such page is not stacked on
    // it.
    if (router->location().contains(QLatin1String("addCloudDownload")))
        co_return;
    if (isOverlongLink(text)) {
        AppUtils::toast(this, QStringLiteral("输入的链接错误"));
        co_return;
    }
    if (!signedIn(ref())) {
        // The clipboard check finds it once a user is signed in.
        ClipboardUtil::setData(text);
        co_return;
    }
    // The location pushed below carries the folder's id and name, so the folder has to be loaded
    // first. A failed load is only logged; the check that follows then finds no folder.
    if (!DataConfig::instance().mainCloudDownloadFolder) {
        try {
            co_await run(loadUserRootFolder);
        } catch (const std::exception &e) {
            qDebug() << "loadUserRootFolder" << e.what();
        }
        if (!mounted())
            co_return;
    }
    const auto &folder = DataConfig::instance().mainCloudDownloadFolder;
    if (!folder) {
        // No folder to add it to: keep the link where the clipboard check finds it later.
        ClipboardUtil::setData(text);
        co_return;
    }
    const QString location =
        MobileRouter::addCloudDownload(folder->getFileId(), CloudFileUtils::mainFolderI18n(*folder), text);
    spawn(router->push(location));
}

QCoro::Task<bool> MianHomePapge::onBack()
{
    // The first press shows the hint and returns false; a second one within kBackWindow returns
    // true. After that time the timer clears the flag and the next press counts as a first one
    // again.
    if (m_backPressed)
        co_return true;
    m_backPressed = true;
    AppUtils::toast(this, Localization::i18n(QStringLiteral("再按一次退出")));
    // The page owns the timer's handle: the timer stops with the page.
    m_backReset = Platform<Clock>::get().singleShot(kBackWindow, [this] { m_backPressed = false; });
    co_return false;
}

// ---- HomeShellFrame ----

HomeShellFrame::HomeShellFrame(QWidget *content, std::shared_ptr<DeepLinkSource> links, QWidget *parent)
    : QWidget(parent), m_rail(new MianHomePapge(std::move(links)))
{
    setObjectName(QStringLiteral("HomeShellFrame"));
    auto *row = new QHBoxLayout(this);
    // The free strip at the right and bottom is where the card's shadow shows. The outlines reach
    // 6 points past the card and are moved 2 down, so the 8 points below just hold them.
    row->setContentsMargins(0, 0, 8, 8);
    row->setSpacing(0);
    auto *railColumn = new QWidget(this);
    // The rail's fixed 90 plus the margins of 5 on both sides.
    railColumn->setFixedWidth(100);
    auto *railLayout = new QHBoxLayout(railColumn);
    railLayout->setContentsMargins(5, 0, 5, 0);
    // The rail is created without a parent; adding it to this layout makes railColumn its owner.
    railLayout->addWidget(m_rail);
    row->addWidget(railColumn);

    // The pages sit on a card lifted by elevation 3 (its shadow: paintEvent).
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("shell_card"));
    m_card->setAutoFillBackground(true);
    m_card->setBackgroundRole(QPalette::Base);
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(content);
    row->addWidget(m_card, 1);
}

namespace {

// The card's soft edge: a few translucent outlines, each a point wider and fainter than the one
// inside it.
constexpr int kShadowSpread = 6;

void drawShadowOutlines(QPainter &p, const QRectF &card, QColor shade)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= kShadowSpread; ++i) {
        // The weights 6, 5, 4, 3, 2, 1 are divided by their sum, 21, so the alphas add up to 0.24
        // whatever the spread. The innermost outline gets 0.24 * 6 / 21, about 0.069, and the
        // outermost about 0.011.
        shade.setAlphaF(0.24 * (kShadowSpread + 1 - i) / (kShadowSpread * (kShadowSpread + 1) / 2.0));
        // The half points in the next line centre this one-point pen inside its own ring, so
        // neighbouring outlines do not overlap.
        p.setPen(QPen(shade, 1));
        p.drawRoundedRect(card.adjusted(-i + 0.5, -i + 0.5, i - 0.5, i - 0.5), i, i);
    }
}

// The edge drawn once around a small card. Along the straight stretches of a card's edge every
// row (or column) of it is the same, so its nine parts, the middle ones stretched, make the edge
// of a card of any size at the cost of a few small copies (stroking the outlines of a whole card
// costs milliseconds and starts the painter's helper threads).
constexpr int kShadowPad = kShadowSpread + 1; // the outlines and their antialiasing
constexpr int kShadowCorner = kShadowPad + 2; // the outlines' corners reach under a point into the card
constexpr int kShadowSmallCard = 6;
// 6 + 2 * 7 = 20 points. Two corners of 9 leave a middle of 2, which is the part that gets
// stretched; a smaller kShadowSmallCard or a larger corner could leave no middle at all.
constexpr int kShadowSide = kShadowSmallCard + 2 * kShadowPad;
constexpr int kShadowPieceRows = 64;

QPixmap shadowPicture(const QColor &shade, int ratio)
{
    // Colour and pixel ratio are both in the key, so a theme change or a move to another screen
    // gets its own picture. The cache may drop an entry, in which case it is drawn again.
    const QString key = QStringLiteral("qv-card-edge-%1-%2").arg(shade.rgba(), 0, 16).arg(ratio);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    // Sized in pixels, while the ratio set next lets the painter work in points: at ratio 2 the
    // image is 40 pixels wide and still 20 points.
    QImage image(QSize(kShadowSide, kShadowSide) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        drawShadowOutlines(p, QRectF(kShadowPad, kShadowPad, kShadowSmallCard, kShadowSmallCard), shade);
    }
    picture = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, picture);
    return picture;
}

} // namespace

void HomeShellFrame::paintEvent(QPaintEvent *)
{
    // 2 points down. The card is opaque, so this runs only when the frame's own margins need
    // drawing, not when a page inside the card repaints.
    const QRect card = m_card->geometry().translated(0, 2);
    const QColor shade = palette().color(QPalette::Shadow);
    const QRect outer = card.adjusted(-kShadowPad, -kShadowPad, kShadowPad, kShadowPad);
    const qreal ratio = devicePixelRatioF();
    QPainter p(this);
    // A fractional pixel ratio puts the parts' seams between pixels: drawn whole there.
    if (ratio != std::floor(ratio) || outer.width() <= 2 * kShadowCorner || outer.height() <= 2 * kShadowCorner) {
        // Also taken when the outer rectangle is 18 points or less in a direction, where two
        // corners of 9 would leave no middle part.
        drawShadowOutlines(p, card, shade);
        return;
    }
    const QPixmap picture = shadowPicture(shade, int(ratio));
    // Each axis in three: the corner part, the stretched middle, the far corner part.
    const int from[3] = {0, kShadowCorner, kShadowSide - kShadowCorner};
    const int fromSize[3] = {kShadowCorner, kShadowSide - 2 * kShadowCorner, kShadowCorner};
    // QRect's right() and bottom() are the last point inside, hence the + 1 before the corner is
    // taken off.
    const int toX[3] = {outer.left(), outer.left() + kShadowCorner, outer.right() + 1 - kShadowCorner};
    const int toWidth[3] = {kShadowCorner, outer.width() - 2 * kShadowCorner, kShadowCorner};
    const int toY[3] = {outer.top(), outer.top() + kShadowCorner, outer.bottom() + 1 - kShadowCorner};
    // For a card 800 high the outer height is 814 and the middle 796, drawn below as 12 pieces of
    // 64 rows and a last one of 28. The corner rows, 9 high, take one piece.
    const int toHeight[3] = {kShadowCorner, outer.height() - 2 * kShadowCorner, kShadowCorner};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row) {
            if (column == 1 && row == 1)
                continue; // under the card
            // The source is given in the picture's pixels and the target in points, so only the
            // source is multiplied by the ratio.
            const QRectF source(from[column] * ratio, from[row] * ratio, fromSize[column] * ratio,
                                fromSize[row] * ratio);
            // The side parts in short pieces (their rows are all alike): a piece of a hundred
            // rows or more is drawn by the painter's helper threads, which the first frame would
            // wait to see started.
            for (int y = 0; y < toHeight[row]; y += kShadowPieceRows)
                p.drawPixmap(
                    QRectF(toX[column], toY[row] + y, toWidth[column], qMin(kShadowPieceRows, toHeight[row] - y)),
                    picture, source);
        }
}

AreaRoutes homeRoutes(const RouteKeys &)
{
    AreaRoutes a;
    // The empty pointer makes the rail use the process-wide link source. The frame is returned
    // without a parent, so the caller has to place it.
    a.shellFrame = [](Navigator *content) -> QWidget * { return new HomeShellFrame(content, {}); };
    return a;
}

} // namespace qv
