#include "ui/notice/activity_dialogs.h"

#include "framework/async.h"
#include "framework/state.h"
#include "framework/ui/container_of.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/row_text.h"
#include "http/http_client_provider.h"
#include "i18n/localization.h"
#include "router/app_router.h"
#include "router/navigation_ext.h"
#include "services/public_service.h"
#include "ui/notice/md_page.h"
#include "widget/lottie_widget.h"
#include "widget/svg_widget.h"

#include <QApplication>
#include <QDebug>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

// The card over the window: inset 20 points left and right and 27 % of the height top and bottom.
class ActivityCard : public QWidget
{
public:
    explicit ActivityCard(const Activity &activity)
    {
        setObjectName(QStringLiteral("activityDialog"));
        setAttribute(Qt::WA_TranslucentBackground);
        m_animation = new LottieWidget(QStringLiteral("assets/json/activity_by.json"), this);
        m_title = new QLabel(boundedText(activity.title), this);
        m_title->setTextFormat(Qt::PlainText);
        m_title->setAlignment(Qt::AlignHCenter);
        QFont f = m_title->font();
        f.setPixelSize(40);
        f.setBold(true);
        m_title->setFont(f);
        m_title->setStyleSheet(QStringLiteral("color: #ffd600;"));
        auto *shadow = new QGraphicsDropShadowEffect(m_title);
        shadow->setColor(QColor(0, 0, 0, 200));
        shadow->setBlurRadius(8);
        shadow->setOffset(2, 2);
        m_title->setGraphicsEffect(shadow);
        m_join = new QPushButton(Localization::i18n(QStringLiteral("立即参加")), this);
        m_join->setLayoutDirection(Qt::RightToLeft); // the arrow after the label
        setThemedIcon(m_join, QStringLiteral("assets/svg/arrow_forward.svg"), QSize(16, 16));
        m_join->setObjectName(QStringLiteral("okButton"));
        m_join->setAccessibleName(Localization::i18n(QStringLiteral("立即参加")));
        // On the theme's error colour (the palette's bright text).
        m_join->setStyleSheet(QStringLiteral("QPushButton { background: palette(bright-text); color: white;"
                                             " border: 2px solid white; border-radius: 18px; padding: 6px 22px;"
                                             " font-weight: bold; }"));
        m_close = new QToolButton(this);
        m_close->setObjectName(QStringLiteral("cancelButton"));
        setThemedIcon(m_close, QStringLiteral("assets/svg/close.svg"), QSize(18, 18));
        m_close->setAccessibleName(Localization::i18n(QStringLiteral("关闭")));
        m_close->setStyleSheet(
            QStringLiteral("QToolButton { color: white; border: 2px solid white; border-radius: 18px;"
                           " min-width: 36px; min-height: 36px; }"));
        QObject::connect(m_close, &QToolButton::clicked, this, [this] { popRoute(this); });
        QObject::connect(m_join, &QPushButton::clicked, this, [this] { spawn(joinActivity(this)); });
    }

    QSize sizeHint() const override { return size(); }

    void fit(QSize window)
    {
        setFixedSize(qMax(0, window.width() - 40), qMax(0, window.height() - 2 * int(window.height() * 0.27)));
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_animation->setGeometry(rect());
        m_title->setGeometry(0, 50, width(), 56);
        m_join->adjustSize();
        m_join->move((width() - m_join->width()) / 2, 50 + 56 + 60);
        m_close->adjustSize();
        m_close->move((width() - m_close->width()) / 2, height() - m_close->height() - 4);
    }

private:
    LottieWidget *m_animation;
    QLabel *m_title;
    QPushButton *m_join;
    QToolButton *m_close;
};

int g_waiting = 0;
int g_pending = 0;

// Counts a notice from its request until its dialog is open or it came to nothing.
class Pending
{
public:
    Pending() { ++g_pending; }
    ~Pending() { done(); }
    void done()
    {
        if (m_counted)
            --g_pending;
        m_counted = false;
    }

private:
    bool m_counted = true;
};

// Whether a notice may come up over context's window now: its page is shown (no whole-window page
// over it, not on its way out), no dialog or sheet is up, and no mouse button is held (a press not
// yet released is a click on its way to the control under it).
bool windowFree(const QPointer<QWidget> &context)
{
    return context && context->isVisible() && QGuiApplication::mouseButtons() == Qt::NoButton
        && !OverlayLayer::topModal(context->window());
}

// Lives while a notice waits: says over once, when the window may be free (it is looked at again
// after each release, hide and show, once that event has done its work) or when context goes.
class FreeWindowWatch : public QObject
{
    Q_OBJECT
public:
    explicit FreeWindowWatch(QWidget *context) : m_context(context)
    {
        qApp->installEventFilter(this);
        connect(context, &QObject::destroyed, this, [this] { finish(); });
    }

Q_SIGNALS:
    void over();

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::Hide:
        case QEvent::Show:
            if (!m_checkQueued) {
                m_checkQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_checkQueued = false;
                        if (windowFree(m_context))
                            finish();
                    },
                    Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // One emission only: the awaiter resumes once per delivered signal.
    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        Q_EMIT over();
    }

    QPointer<QWidget> m_context;
    bool m_checkQueued = false;
    bool m_done = false;
};

// Waits until context's window is free for a notice; false when context went meanwhile. The
// resumption is queued, so what happened in between (a click's own work) is looked at again.
QCoro::Task<bool> untilWindowFree(QPointer<QWidget> context)
{
    ++g_waiting;
    while (context && !windowFree(context)) {
        FreeWindowWatch watch(context);
        auto over = qCoro(&watch, &FreeWindowWatch::over);
        co_await over;
    }
    --g_waiting;
    co_return context != nullptr;
}

} // namespace

int NoticeFlow::waitingForWindow()
{
    return g_waiting;
}

int NoticeFlow::pending()
{
    return g_pending;
}

QCoro::Task<void> NoticeFlow::notice(QWidget *contextArg)
{
    QPointer<QWidget> context(contextArg);
    Pending pending;
    AppHttp *http = ProviderContainer::global()->read(httpClientProvider);
    const auto plain = containerOf(contextArg).read(noticePlainDialogSeam);
    BaseResp<Activity> reply;
    try {
        QCoro::Task<BaseResp<Activity>> request = PublicService(http).notice(Json::object());
        reply = co_await std::move(request);
    } catch (const std::exception &e) {
        qDebug() << "notice" << e.what();
        co_return;
    }
    if (reply.code != 200 || !reply.data || !context)
        co_return;
    const Activity activity = *reply.data;
    // A notice never comes over a dialog or in the way of a click.
    QCoro::Task<bool> waiting = untilWindowFree(context);
    const bool free = co_await std::move(waiting);
    if (!free || !context)
        co_return;
    if (activity.code.startsWith(QLatin1Char('1'))) {
        spawn(showCenterActivityTransparentDialog(context, activity));
        pending.done();
    } else if (plain) {
        QCoro::Task<void> shown = plain(context, activity);
        pending.done(); // the dialog opens before the task first waits
        co_await std::move(shown);
    }
    Json body = Json::object();
    body["code"] = activity.code.toStdString();
    // Nothing waits for it and its reply is not read.
    spawn([](AppHttp *http, Json body) -> QCoro::Task<void> {
        try {
            QCoro::Task<BaseResp<QString>> sent = PublicService(http).noticeCancel(std::move(body));
            co_await std::move(sent);
        } catch (const std::exception &e) {
            qDebug() << "noticeCancel" << e.what();
        }
    }(http, std::move(body)));
}

QCoro::Task<void> showCenterActivityTransparentDialog(QWidget *context, Activity activity)
{
    auto *card = new ActivityCard(activity);
    if (context && context->window())
        card->fit(context->window()->size());
    ModalRoute *route = openModalRoute(context, card, ModalRoute::Placement::centre, QColor(0, 0, 0, 138), false);
    // A tap beside the card does not close it; Escape and the mouse's back button do.
    if (route)
        route->setEscapeDismissible(true);
    QCoro::Task<std::optional<bool>> shown = awaitRoute<bool>(route);
    co_await std::move(shown);
}

QCoro::Task<void> joinActivity(QWidget *dialogArg)
{
    QPointer<QWidget> dialog(dialogArg);
    ProviderContainer &c = containerOf(dialogArg);
    const auto newActivity = c.read(noticeNewActivitySeam);
    const auto setNewActivity = c.read(noticeSetNewActivitySeam);
    const auto activityCode = c.read(noticeActivityCodeSeam);
    const auto pullNewActivity = c.read(noticePullNewActivitySeam);
    const auto router = ProviderContainer::global()->read(rootRouter);
    const auto open = [router](const Activity &a) {
        auto *page = new MDPage(a.message, a.title);
        spawn(router->view()->pushRouted(page, PageTransition::standard));
    };
    if (const std::optional<Activity> held = newActivity ? newActivity() : std::nullopt) {
        if (dialog)
            popRoute(dialog);
        open(*held);
        co_return;
    }
    const std::optional<QString> code = activityCode ? activityCode() : std::nullopt;
    if (!code || !pullNewActivity)
        co_return;
    QCoro::Task<std::optional<Activity>> pulling = pullNewActivity(*code);
    const std::optional<Activity> pulled = co_await std::move(pulling);
    if (setNewActivity)
        setNewActivity(pulled);
    if (dialog)
        popRoute(dialog);
    if (pulled)
        open(*pulled);
}

} // namespace qv

#include "activity_dialogs.moc"
