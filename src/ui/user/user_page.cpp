/*
 * Draws the account tab from two provider values, the user and the quota configuration: until both
 * are there only a loading sign shows, afterwards a header block, an activity tile and a column of
 * menu rows. The widgets are created on the first build that has both values, and later builds
 * only refresh texts, sizes and visibility. The tile watches its own providers and requests an
 * activity when none is held. Showing the page also starts a repeating message fetch that ends
 * with the page, and a delayed job that outlives it. Rows lead on through the router, an outside
 * web address or a dialog.
 */
#include "ui/user/user_page.h"

#include "build_config.h"
#include "databases/settings.h"
#include "file_helper/file_utils.h"
#include "framework/async.h"
#include "framework/ui/dialogs.h"
#include "framework/ui/row_text.h"
#include "framework/ui/theme_look.h"
#include "i18n/localization.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"
#include "router/navigation_ext.h"
#include "theme/theme_apply.h"
#include "ui/header/default_appbar.h"
#include "ui/home/main_home_page.h"
#include "ui/home/main_home_view_model.h"
#include "ui/notice/md_page.h"
#include "ui/user/messages/my_message_page.h"
#include "ui/user/user_center_holders.h"
#include "ui/user/user_info_page.h"
#include "ui/user/user_settings_page.h"
#include "ui/user/user_view_model.h"
#include "utils/time_utils.h"
#include "widget/common_widgets.h"
#include "widget/placeholder_widgets.h"
#include "widget/svg_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// The header block: a click anywhere opens the account page.
class UserHeaderBlock : public QWidget
{
public:
    using QWidget::QWidget;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The click counts on release, so pressing inside the block and letting go outside does
        // nothing. An unset onClick is skipped, because calling an empty std::function throws.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
};

void pushLocation(const QString &location)
{
    auto router = ProviderContainer::global()->read(rootRouter);
    // The lambda captures nothing and takes router and path as by-value parameters. Those are
    // copied into the coroutine frame, whereas captures would die with the temporary lambda at the
    // first suspension.
    spawn([](std::shared_ptr<GoRouter> r, QString to) -> QCoro::Task<> {
        QCoro::Task<std::any> pushed = r->push(to);
        co_await std::move(pushed);
    }(router, location));
}

} // namespace

namespace {

// A grey or black glyph (the style's play triangle): nearly no colour and dark where it is drawn.
// Such a glyph vanishes on a dark page and is drawn in the text colour there.
bool isDarkGlyph(const QPixmap &picture)
{
    // ARGB32 gives one QRgb per pixel, which the cast below relies on, and its colours are not
    // premultiplied, so a half transparent pixel does not read darker than it is.
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    qint64 lightness = 0, count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Faint pixels, such as smoothed edges, say little about the glyph's colour and are
            // left out of both the sum and the count.
            if (qAlpha(line[x]) < 64)
                continue;
            const QColor c = QColor::fromRgb(line[x]);
            // One clearly coloured pixel settles it: a mostly black icon with a red dot keeps its
            // own colours.
            if (c.hsvSaturation() > 60)
                return false;
            lightness += c.lightness();
            ++count;
        }
    }
    // A null or fully transparent picture has count 0, which gives false and avoids dividing by
    // zero. Otherwise the mean lightness on the 0 to 255 scale decides: black gives 0 and counts
    // as dark, a mid grey of 128 does not.
    return count > 0 && lightness / count < 110;
}

// Recolours a copy: SourceIn keeps the alpha already in the picture and replaces its colour, so
// the glyph's shape and soft edges stay. Painting detaches the copy, so the caller's pixmap is
// unchanged.
QPixmap tinted(const QPixmap &picture, const QColor &colour)
{
    QPixmap out = picture;
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The rectangle is in device pixels while the painter works in logical ones, so at a pixel
    // ratio of 2 the fill is larger than the picture and is simply clipped.
    p.fillRect(out.rect(), colour);
    return out;
}

} // namespace

UserMenuRow::UserMenuRow(QIcon icon, QWidget *parent) : QAbstractButton(parent)
{
    setIcon(icon);
    setIconSize(QSize(20, 20));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Has Qt repaint the row when the pointer enters or leaves; the highlight in paintEvent
    // depends on underMouse() and would otherwise lag behind.
    setAttribute(Qt::WA_Hover);
}

void UserMenuRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (underMouse() || hasFocus())
        p.fillRect(rect(), ThemeLook::focusRowFill(palette()));
    const QSize side = iconSize();
    // Centres the icon vertically, 16 from the left: in a row 50 high, a 20 px icon starts at y =
    // 15 and a 25 px one at y = 12.
    const QRect iconRect(QPoint(16, (height() - side.height()) / 2), side);
    const QPixmap picture = icon().pixmap(iconRect.size(), devicePixelRatioF());
    p.drawPixmap(iconRect,
                 isDarkPalette(this) && isDarkGlyph(picture) ? tinted(picture, palette().color(QPalette::WindowText))
                                                             : picture);
    p.setPen(palette().color(QPalette::WindowText));
    // QRect::right() is the last column inside the rectangle, so a 20 px icon at 16 ends at 35 and
    // the text starts at 46, ten pixels clear of it. The 40 kept free on the right hold the 18 px
    // chevron, its margin of 16 and a gap of 6.
    p.drawText(rect().adjusted(iconRect.right() + 11, 0, -40, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    const QSize arrow(18, 18);
    p.drawPixmap(QRect(QPoint(width() - 16 - arrow.width(), (height() - arrow.height()) / 2), arrow),
                 SvgWidget::render(QStringLiteral("assets/svg/chevron_right.svg"), arrow,
                                   palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
}

// ---- the delayed work ------------------------------------------------------------------------

void UserTabDelay::start()
{
    // Finished timers are dropped here, on the next start, so the list does not grow with every
    // showing of the tab.
    std::erase_if(m_timers, [](const std::unique_ptr<TimerHandle> &t) { return !t->isActive(); });
    ProviderContainer *c = m_container;
    // Each call adds a timer of its own and leaves the earlier ones running: three showings within
    // 30 s lead to three runs. The callback captures the container pointer, not this object, and
    // looks the view model up only when it fires, so the container has to outlive the timers.
    m_timers.push_back(Platform<Clock>::get().singleShot(kDelay, [c] {
        Platform<StoreReview>::get().requestReview();
        auto vm = c->read(userViewModelProvider);
        spawn(vm->requestVipConfigData());
        spawn(vm->fetchMessage());
    }));
}

int UserTabDelay::pending() const
{
    // Counts active timers rather than the list's size, because fired ones stay in the list until
    // the next start().
    return int(std::count_if(m_timers.begin(), m_timers.end(), [](const auto &t) { return t->isActive(); }));
}

// ---- activity tile --------------------------------------------------------------------------

UserActivityTile::UserActivityTile(QWidget *parent) : BaseStateWidget(parent) { }

void UserActivityTile::buildWidget(BuildContext &context, WidgetRef &ref)
{
    const std::optional<AppUserConfig> config = ref.watch(appUserConfigProvider);
    const std::optional<Activity> activity = ref.watch(newActivityProvider);
    auto *column = context.layout<QVBoxLayout>();
    auto *row = context.child<UserMenuRow>(QStringLiteral("activity"), column, [&](UserMenuRow *b) {
        // Through QPixmap, which keeps a file's picture in the pixmap cache: the tile is built
        // with every showing of the tab and would decode the file each time.
        b->setIcon(QIcon(QPixmap(QStringLiteral(":/assets/images/hot_logo.png"))));
        b->setIconSize(QSize(25, 25));
        connect(b, &QAbstractButton::clicked, this, [this] {
            // Reads the activity at the moment of the click instead of capturing the one from the
            // build, so the page opened matches the current state. If it has been cleared
            // meanwhile, the click does nothing.
            const std::optional<Activity> held = container().read(newActivityProvider);
            if (held)
                spawn(NavigationExt::to(this, new MDPage(held->message, held->title)));
        });
    });
    // An empty marqueeText switches the tile off altogether: the row is hidden and no activity is
    // requested. With it set, the row still stays hidden until an activity is held.
    const bool wanted = config && !config->marqueeText.isEmpty();
    row->setVisible(wanted && activity.has_value());
    if (!wanted)
        return;
    if (activity) {
        row->setText(boundedText(Localization::i18n(activity->title.trimmed())));
        row->setAccessibleName(row->text());
        return;
    }
    auto home = ref.read(mainHomeViewModelProvider);
    ProviderContainer *c = &container();
    // Everything the request needs goes in as parameters, so it can finish after the tile is gone.
    // The container is a raw pointer and must live until then.
    spawn([](std::shared_ptr<MianHomeViewModel> vm, ProviderContainer *c, QString code) -> QCoro::Task<> {
        // The ticket has to be taken before the wait; one taken after it could not tell that the
        // state was cleared while the request was under way.
        const quint64 ticket = c->notifier(newActivityProvider).takeTicket(); // the log-out's clear stays
        std::optional<Activity> got;
        try {
            got = co_await vm->pullNewActivity(code);
        } catch (const std::exception &e) {
            // A failure is only logged and leaves got empty, so it is handled below like an answer
            // without an activity.
            qDebug().noquote() << "activity:" << e.what();
        }
        // None over none would rebuild the tile, which would ask again, endlessly.
        if (got || c->read(newActivityProvider))
            c->notifier(newActivityProvider).setStateFor(ticket, std::move(got));
    }(home, c, config->activityCode));
}

// ---- page -----------------------------------------------------------------------------------

UserPage::UserPage(QWidget *parent, ProviderContainer *container) : BaseStateWidget(parent, container)
{
    setAccessibleName(Localization::i18n(QStringLiteral("我的")));
}

double UserPage::userFileSizeProgress(const User &user, qint64 quota)
{
    // Dividing as doubles makes a quota of 0 harmless: 5 / 0 gives infinity and 0 / 0 gives NaN,
    // and both become 0 in the next line. An integer division would be undefined there.
    const double q = double(user.hasCloudFileSize) / double(quota);
    return std::isfinite(q) ? q : 0.0;
}

QString UserPage::helpAddress(const QString &faqUrl)
{
    if (!faqUrl.isEmpty())
        return faqUrl;
    return QStringLiteral("https://") + QString::fromUtf8(build::kWebHost) + QStringLiteral("/2024/01/22/faq/");
}

void UserPage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    const std::optional<User> user = ref.watch(userProvider);
    const std::optional<VipConfig> vip = ref.watch(vipConfigProvider);
    auto vm = ref.read(userViewModelProvider);
    auto delay = ref.read(userTabDelayProvider);
    // Only the periodic fetch is cancelled by the returned cleanup; the delayed work started here
    // is left to run. The handle is held in a shared_ptr because std::function needs a copyable
    // callable, which a captured unique_ptr would prevent.
    context.useEffect([vm, delay] {
        delay->start();
        std::shared_ptr<TimerHandle> tick(
            Platform<Clock>::get().periodic(kMessagePeriod, [vm] { spawn(vm->fetchMessage()); }));
        return std::function<void()>([tick] { tick->cancel(); });
    });

    auto *column = context.layout<QVBoxLayout>();
    column->setSpacing(0);
    auto *loading = context.child<LoadingWidget>(QStringLiteral("loading"), column);
    // The loading sign and the header with its scroll area are shown in turn, never together. Both
    // values are dereferenced or used for the quota further down, so that part must stay behind
    // the early return on !ready.
    const bool ready = user && vip;
    loading->setVisible(!ready);

    // Gets no layout here, as the app bar created below takes both buttons as its actions. They
    // therefore have to exist before it.
    auto *messages = context.child<QToolButton>(QStringLiteral("messagesButton"), nullptr, [&](QToolButton *b) {
        b->setAutoRaise(true);
        setThemedIcon(b, QStringLiteral("assets/svg/message.svg"), QSize(24, 24));
        b->setFixedSize(44, 44);
        auto *badge = new CountBadge(
            [](Ref &r) -> qint64 {
                const auto held = r.watch(myMessageProvider);
                // Messages that have not been loaded count as 0 unread. Once held, only those not
                // yet read count: three messages with one read give 2.
                if (!held)
                    return 0;
                return std::count_if(held->begin(), held->end(), [](const Message &m) { return !m.isRead; });
            },
            b);
        badge->setObjectName(QStringLiteral("messageBadge"));
        badge->move(24, 0);
        connect(b, &QToolButton::clicked, this,
                [this] { spawn(NavigationExt::to(this, new MyMessagePage(nullptr, &container()))); });
    });
    messages->setToolTip(Localization::i18n(QStringLiteral("我的信息")));
    messages->setAccessibleName(messages->toolTip());
    auto *settings = context.child<QToolButton>(QStringLiteral("settingsButton"), nullptr, [&](QToolButton *b) {
        b->setAutoRaise(true);
        setThemedIcon(b, QStringLiteral("assets/svg/settings.svg"), QSize(24, 24));
        connect(b, &QToolButton::clicked, this,
                [this] { spawn(NavigationExt::to(this, new UserSettingsPage(nullptr, &container()))); });
    });
    settings->setToolTip(Localization::i18n(QStringLiteral("settings")));
    settings->setAccessibleName(settings->toolTip());
    // The bar is made once and kept across builds. It goes in at index 0 because the loading sign
    // is already in the column and would otherwise stand above it.
    auto &header = context.useMemo<QPointer<QWidget>>([&] {
        QWidget *h = defaultAppbar(this, QStringLiteral("我的"), {.actions = {messages, settings}});
        column->insertWidget(0, h);
        return QPointer<QWidget>(h);
    });
    header->setVisible(ready);

    auto *scroll = context.child<QScrollArea>(QStringLiteral("scroll"), column, [](QScrollArea *a) {
        a->setWidgetResizable(true);
        a->setFrameShape(QFrame::NoFrame);
        auto *content = new QWidget(a);
        content->setObjectName(QStringLiteral("content"));
        auto *l = new QVBoxLayout(content);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        // The scroll area takes ownership of the content widget. Later builds fetch it back
        // through widget() and cast its layout to QVBoxLayout, so the layout type set up here must
        // not change alone.
        a->setWidget(content);
    });
    scroll->setVisible(ready);
    if (!ready)
        return;
    auto *content = scroll->widget();
    auto *list = static_cast<QVBoxLayout *>(content->layout());
    const bool isVip = user->isVip == 1;
    QWidget *userHeader = _buildUserHeader(context, ref, *user, isVip);
    // True only on the first build with both values, when the header is not yet in the list. The
    // tile, dividers and rows are added in that same step, which keeps later builds from adding
    // them twice.
    if (list->indexOf(userHeader) < 0) {
        list->addWidget(userHeader);
        auto *tile = new UserActivityTile(content);
        tile->setObjectName(QStringLiteral("activityTile"));
        list->addWidget(tile);
        struct Row {
            const char *name;
            // Holds the translation key, not the shown text. It is stored on the row as a property
            // and translated at each build by the loop at the end.
            const char *label;
            QStyle::StandardPixmap icon;
            std::function<void()> action;
        };
        const Row rows[] = {
            {"familyDiskRow", "家庭共享盘", QStyle::SP_DirHomeIcon,
             [] { pushLocation(QStringLiteral("/myFamilyDisk")); }},
            {"historyRow", "playHistory", QStyle::SP_MediaPlay, [] { pushLocation(QStringLiteral("/historyLog")); }},
            {"trashRow", "trashCan", QStyle::SP_TrashIcon, [this] { spawn(openTrash()); }},
            {"shareRow", "我的分享", QStyle::SP_DirLinkIcon, [] { pushLocation(QStringLiteral("/myShare")); }},
            {"albumRow", "我的广场分享", QStyle::SP_DirOpenIcon, [] { pushLocation(QStringLiteral("/myShareAlbum")); }},
            {"starRow", "myFavorites", QStyle::SP_DialogApplyButton, [] { pushLocation(QStringLiteral("/myStar")); }},
            {"helpRow", "FAQ&问题反馈", QStyle::SP_DialogHelpButton, [this] { openHelp(); }},
            {"discussionRow", "加入讨论", QStyle::SP_MessageBoxQuestion, [this] { openDiscussion(); }},
            {"reportRow", "jubaoLJ", QStyle::SP_MessageBoxWarning, [this] { spawn(report()); }},
        };
        for (const Row &r : rows) {
            list->addWidget(new CustomDivider(0.2, content));
            auto *b = new UserMenuRow(style()->standardIcon(r.icon), content);
            b->setObjectName(QString::fromLatin1(r.name));
            b->setProperty("label", QString::fromUtf8(r.label));
            // The connection keeps its own copy of the action, so the local array may go out of
            // scope.
            connect(b, &QAbstractButton::clicked, this, r.action);
            list->addWidget(b);
        }
        list->addStretch(1);
    }
    // Direct children only: the activity tile holds a UserMenuRow of its own without a "label"
    // property, and a recursive search would overwrite its title with an empty key's text.
    for (auto *b : content->findChildren<UserMenuRow *>(QString(), Qt::FindDirectChildrenOnly)) {
        b->setText(Localization::i18n(b->property("label").toString()));
        b->setAccessibleName(b->text());
    }
}

QWidget *UserPage::_buildUserHeader(BuildContext &, WidgetRef &ref, const User &user, bool isVip)
{
    // Found by object name on later builds. The block is created as a child of the page and moves
    // under the scroll content once added to the list; the search is recursive, so it finds it in
    // either place.
    auto *block = findChild<UserHeaderBlock *>(QStringLiteral("userHeader"));
    if (!block) {
        block = new UserHeaderBlock(this);
        block->setObjectName(QStringLiteral("userHeader"));
        block->setCursor(Qt::PointingHandCursor);
        block->onClick = [] { pushLocation(QStringLiteral("/myInfo")); };
        auto *row = new QHBoxLayout(block);
        row->setContentsMargins(16, 16, 16, 16);
        row->addWidget(new UserAvatar(block), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *nameLine = new QHBoxLayout;
        auto *crown = new SvgWidget(QStringLiteral("assets/svg/crown.svg"), QSize(18, 18), std::nullopt, block);
        crown->setObjectName(QStringLiteral("crown"));
        crown->setColorRole(QPalette::Highlight);
        nameLine->addWidget(crown, 0, Qt::AlignVCenter);
        auto *name = new QLabel(block);
        name->setObjectName(QStringLiteral("nickname"));
        // A nickname is typed by a user; as plain text, any markup in it is shown literally
        // instead of being interpreted.
        name->setTextFormat(Qt::PlainText);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        // Ignores the text's own width, so a long nickname cannot widen the block and with it the
        // page.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        nameLine->addWidget(name, 1);
        texts->addLayout(nameLine);
        auto *expiry = new QLabel(block);
        expiry->setObjectName(QStringLiteral("expiry"));
        expiry->setTextFormat(Qt::PlainText);
        texts->addWidget(expiry);
        auto *size = new QLabel(block);
        size->setObjectName(QStringLiteral("size"));
        size->setTextFormat(Qt::PlainText);
        size->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(size);
        auto *bar = new QProgressBar(block);
        bar->setObjectName(QStringLiteral("sizeBar"));
        bar->setFixedWidth(200);
        bar->setFixedHeight(6);
        bar->setTextVisible(false);
        // The bar counts in thousandths of the quota, finer than whole percents on its 200 px.
        bar->setRange(0, 1000);
        texts->addWidget(bar);
        row->addLayout(texts, 1);
    }
    // A plain read is enough, because buildWidget already watches this provider and calls here
    // again when it changes.
    const std::optional<VipConfig> vip = ref.read(vipConfigProvider);
    const qint64 quota = vip ? (isVip ? vip->userMaxHaveSize : vip->userMinHaveSize) : 0;
    block->findChild<UserAvatar *>()->setAddress(user.avatar);
    block->findChild<SvgWidget *>(QStringLiteral("crown"))->setVisible(isVip);
    auto *name = block->findChild<QLabel *>(QStringLiteral("nickname"));
    const QString shown = user.nickname.isEmpty() ? QStringLiteral("U_NewFriend") : boundedText(user.nickname);
    // One line, shrunk to fit down to size 12.
    QFont f = name->font();
    int px = 18;
    f.setPixelSize(px);
    // Shrinks one pixel at a time from 18 and stops at 12 even if the name is still too wide. On a
    // page 400 wide the name may take 260; on one 200 wide the lower limit of 120 applies instead
    // of 60. The width is the one at build time.
    while (px > 12 && QFontMetrics(f).horizontalAdvance(shown) > qMax(120, width() - 140)) {
        f.setPixelSize(--px);
    }
    name->setFont(f);
    name->setText(shown);
    auto *expiry = block->findChild<QLabel *>(QStringLiteral("expiry"));
    expiry->setVisible(isVip);
    expiry->setText(Localization::i18n(QStringLiteral("vipExpiryTime")) + QLatin1Char(' ')
                    + TimeUtils::timeToYYYYMMDD(user.vipTime));
    block->findChild<QLabel *>(QStringLiteral("size"))
        ->setText(FileUtils::filesize(user.hasCloudFileSize) + QStringLiteral(" / ") + FileUtils::filesize(quota));
    // Bounded before scaling, so an account over its quota shows a full bar: 3 of 4 gives 0.75 and
    // 750, while 15 of 10 gives 1.5, cut to 1 and 1000. The text above still shows the real sizes.
    const double progress = qBound(0.0, userFileSizeProgress(user, quota), 1.0);
    block->findChild<QProgressBar *>(QStringLiteral("sizeBar"))->setValue(int(std::lround(progress * 1000)));
    block->setAccessibleName(shown);
    return block;
}

QCoro::Task<> UserPage::openTrash()
{
    auto router = container().read(rootRouter);
    // Both objects are taken into locals before the wait. The page may be gone when the pushed
    // route returns, and from then on only vm is used, not this.
    auto vm = container().read(userViewModelProvider);
    QCoro::Task<std::any> pushed = router->push(QStringLiteral("/dirty"));
    co_await std::move(pushed);
    // Whatever happened there, the used size may have changed.
    co_await vm->userOperation(QString(), int(UserOperation::hasFileSize));
}

void UserPage::openHelp()
{
    // The address comes from the home data, so until that is loaded the row does nothing, not even
    // opening the fixed page. That page stands in only for an empty faqUrl.
    const std::optional<HomeData> home = container().read(homeDataProvider);
    if (!home)
        return;
    openWebAddress(helpAddress(home->config.faqUrl));
}

void UserPage::openDiscussion()
{
    const std::optional<HomeData> home = container().read(homeDataProvider);
    if (!home)
        return;
    openWebAddress(home->config.qunLink);
}

GuardedTask<> UserPage::report()
{
    TextInputOptions options;
    options.title = Localization::i18n(QStringLiteral("jubaoLJ"));
    options.okLabel = Localization::i18n(QStringLiteral("ok"));
    options.cancelLabel = Localization::i18n(QStringLiteral("cancel"));
    // The order matters: the first field comes back as answer 0, the reason, and the second as
    // answer 1, the link, and they are passed on by position below.
    options.textFields = {DialogTextField{.hintText = Localization::i18n(QStringLiteral("原因")),
                                          .initialText = Localization::i18n(QStringLiteral("举报链接"))},
                          DialogTextField{.hintText = Localization::i18n(QStringLiteral("链接"))}};
    QCoro::Task<std::optional<QStringList>> asking = showTextInputDialog(this, options);
    const std::optional<QStringList> answer = co_await std::move(asking);
    // A cancelled dialog gives no answer. The page is checked as well, since it may have been left
    // while the dialog was open, and the call below needs it as its context.
    if (!answer || !contextShown(QPointer<QWidget>(this)))
        co_return;
    const auto vm = container().read(userViewModelProvider);
    // value() yields an empty string for a missing entry, where at() would assert or read out of
    // range.
    co_await vm->jubao(QPointer<QWidget>(this), answer->value(0), answer->value(1));
}

} // namespace qv
