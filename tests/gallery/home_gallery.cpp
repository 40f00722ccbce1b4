// A look at the home rail and its dialogs, saved as pictures (see CMakeLists.txt).
#include "databases/dao/dao_providers.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/state.h"
#include "framework/ui/dialogs.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/overlay_layer.h"
#include "i18n/my_i18n.h"
#include "router/app_router.h"
#include "theme/theme_apply.h"
#include "theme/theme_controller.h"
#include "ui/home/deep_link_source.h"
#include "ui/home/home_rail_seams.h"
#include "ui/home/main_home_page.h"
#include "ui/home/update_version_dialog.h"
#include "ui/notice/activity_dialogs.h"
#include "ui/notice/center_activity_dialog.h"
#include "ui/notice/md_page.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Builds the home window from the app's own route tree and takes it through a fixed series of
// themes, pages and dialogs, saving a numbered picture at each stop. main overrides the providers
// behind the rail, so the signed-in state and both transfer counts are constants, then calls
// makeWindow and spawns script. script is one coroutine that the event loop resumes after each
// delay, so layout and painting go on between its steps. Every step works on the same window,
// which is why a dialog or page is closed before the next one opens. The quit at the end of script
// makes app.exec() return.
class NoUserDAO final : public UserDAO
{
public:
    // Lookups find nobody and writes are dropped, so no user database is needed; the rail's
    // signed-in state comes from railWatchSignedInSeam instead.
    std::optional<User> findByUser() override { return std::nullopt; }
    qint64 insert(const User &) override { return 0; }
    int deleteAll() override { return 0; }
};

// The two counts differ, so a picture shows which one ended up on which rail entry.
const StateProvider<qint64> uploads{QStringLiteral("uploads"), [](Ref &) { return qint64(3); }};
const StateProvider<qint64> downloads{QStringLiteral("downloads"), [](Ref &) { return qint64(12); }};

void save(QWidget *window, const QString &dir, const QString &name)
{
    // Delivers pending layout, style and paint events first, so the picture shows the latest
    // state.
    QCoreApplication::processEvents();
    // QPixmap::save creates no folders, so main has to make dir beforehand.
    window->grab().save(dir + QLatin1Char('/') + name);
}

QWidget *makeWindow(std::shared_ptr<GoRouter> &router)
{
    // The root key goes both into the route tree and into the router's config below, so the two
    // refer to the same navigator.
    RouteKeys keys{std::make_shared<NavigatorKey>(QStringLiteral("root")),
                   std::make_shared<NavigatorKey>(QStringLiteral("shell"))};
    AreaRoutes home;
    home.shellFrame = [](Navigator *content) -> QWidget * {
        return new HomeShellFrame(content, std::make_shared<DeepLinkSource>());
    };
    AreaRoutes pages;
    // The builder copies only the pointer, which stays good after the loop because it points at a
    // string literal.
    for (const char *name : {"file", "myTransfer", "myDownload", "user"})
        pages.home.push_back(RouteNode::go(
            QString::fromLatin1(name),
            [name](const RouteState &) -> QWidget * {
                auto *l = new QLabel(QStringLiteral("/") + QString::fromLatin1(name));
                l->setAlignment(Qt::AlignCenter);
                return l;
            },
            {}, PageTransition::none));
    RouterConfig c;
    c.navigatorKey = keys.root;
    c.initialLocation = QStringLiteral("/file");
    c.routes = AppRouter::routes({home, pages}, keys);
    // Fills the caller's variable, the same one the rootRouter override captures by reference,
    // before view() is asked for.
    router = std::make_shared<GoRouter>(std::move(c));
    auto *window = new QWidget;
    window->resize(1100, 700);
    auto *l = new QVBoxLayout(window);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(router->view());
    return window;
}

// The coroutine outlives the call that starts it, so dir and router are held by value. container
// and window are bare pointers that have to stay valid until the quit.
QCoro::Task<> script(QString dir, ProviderContainer *container, std::shared_ptr<GoRouter> router, QWidget *window)
{
    ThemeController theme(nullptr);
    co_await Platform<Clock>::get().delay(500ms);
    save(window, dir, QStringLiteral("01_rail_light.png"));
    ThemeApply::apply(themeDataDark(theme));
    co_await Platform<Clock>::get().delay(500ms);
    save(window, dir, QStringLiteral("02_rail_dark.png"));
    ThemeApply::apply(themeDataLight(theme));
    co_await Platform<Clock>::get().delay(300ms);

    Activity activity;
    activity.title = QStringLiteral("双十二福利");
    activity.subtitle = QStringLiteral("限时活动");
    activity.message =
        QStringLiteral("# 双十二福利\n\n会员 **五折**，点 [复制口令](copy://%E4%BD%A0%E5%A5%BD) 或 [关闭](close)。\n\n"
                       "![笑脸](resource://assets/svg/smile.svg?width=60)\n\n- 一\n- 二\n");
    activity.code = QStringLiteral("1001");
    // Spawned, not awaited, because the script itself has to photograph and close the dialog
    // further down.
    spawn(showCenterActivityTransparentDialog(window, activity));
    co_await Platform<Clock>::get().delay(800ms);
    save(window, dir, QStringLiteral("03_activity_dialog.png"));
    // top() gives null when no route is open, and the script then simply goes on.
    if (auto *r = ModalRoute::top(window))
        r->close();
    co_await Platform<Clock>::get().delay(300ms);

    Activity plain;
    plain.title = QStringLiteral("系统通知");
    plain.subtitle = QStringLiteral("维护提醒");
    // The second line starts with # straight after a paragraph line, with no blank line between,
    // unlike the heading in the first message.
    plain.message = QStringLiteral("**服务** 将于今晚 23:00 维护一小时。\n# 请提前保存 [详情](https://example.invalid)");
    spawn(showCenterActivityDialog(window, plain));
    co_await Platform<Clock>::get().delay(300ms);
    save(window, dir, QStringLiteral("04_notice_dialog.png"));
    if (auto *r = ModalRoute::top(window))
        r->close();
    co_await Platform<Clock>::get().delay(300ms);

    // The Markdown page in light and dark, then the light theme again.
    for (const bool dark : {false, true}) {
        ThemeApply::apply(dark ? themeDataDark(theme) : themeDataLight(theme));
        auto *md = new MDPage(activity.message, activity.title);
        spawn(router->view()->pushRouted(md, PageTransition::none));
        co_await Platform<Clock>::get().delay(500ms);
        save(window, dir, dark ? QStringLiteral("05_markdown_page_dark.png") : QStringLiteral("05_markdown_page.png"));
        // Takes the page off again, so the next round pushes onto the home page and not onto an
        // older Markdown page.
        router->pop();
        co_await Platform<Clock>::get().delay(300ms);
    }
    ThemeApply::apply(themeDataLight(theme));

    Version v;
    v.isNeedUpdate = true;
    v.title = QStringLiteral("2.0.1");
    // 80 × 1024 × 1024 bytes, that is 80 MiB.
    v.packSize = 83'886'080;
    v.message = QStringLiteral("1. 修复 已知 问题\n2. 传输 更快");
    v.downloadUrl = QStringLiteral("http://127.0.0.1:9/none");
    // The update dialog in light and dark, then the light theme again.
    for (const bool dark : {false, true}) {
        ThemeApply::apply(dark ? themeDataDark(theme) : themeDataLight(theme));
        const QString tag = dark ? QStringLiteral("_dark.png") : QStringLiteral(".png");
        // Round 0 is the optional update, 1 the forced one, 2 an optional one that is started.
        // With i = 1 in the dark pass the file is 07_update_forced_dark.png.
        for (int i = 0; i < 3; ++i) {
            v.isForceUpdate = i == 1;
            spawn(showCenterUpdateVersionDialog(window, v));
            co_await Platform<Clock>::get().delay(400ms);
            // findChild returns the first match, so the dialog of the round before must be gone by
            // now; the wait after close() gives it time.
            auto *d = window->findChild<UpdateVersionDialog *>();
            if (i == 2 && d) {
                d->setProperty("qv_demo", true);
                // The dialog lives on this same thread, so the lambda runs at once, before the
                // wait below begins.
                QMetaObject::invokeMethod(d, [d] { d->startUpdate(); });
                co_await Platform<Clock>::get().delay(300ms);
            }
            save(window, dir,
                 QString::fromLatin1(i == 0       ? "06_update_optional"
                                         : i == 1 ? "07_update_forced"
                                                  : "08_update_downloading")
                     + tag);
            if (auto *r = ModalRoute::top(window))
                r->close();
            co_await Platform<Clock>::get().delay(300ms);
        }
    }
    ThemeApply::apply(themeDataLight(theme));

    TextInputOptions o;
    o.title = QStringLiteral("需要分享密码才能查看当前内容");
    o.message = QStringLiteral("请输入分享密码");
    o.barrierDismissible = false;
    o.textFields = {DialogTextField{QStringLiteral("分享密码"), QString(), false, 4}};
    spawn(showTextInputDialog(window, o));
    co_await Platform<Clock>::get().delay(300ms);
    save(window, dir, QStringLiteral("09_password_prompt.png"));
    Q_UNUSED(container);
    // The prompt is left open, since nothing is photographed after it.
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/home-gallery");
    QDir().mkpath(dir);
    MyI18n::translations().setLocale(QStringLiteral("zh"));
    ThemeController theme(nullptr);
    // Applied before the window exists: the first picture is taken without any theme call in
    // script.
    ThemeApply::apply(themeDataLight(theme));
    // Still empty when the override below captures it by reference; makeWindow assigns it, so
    // rootRouter must not be read before that.
    std::shared_ptr<GoRouter> router;
    ProviderContainer container(std::vector<Override>{
        userDaoProvider.overrideWith([](Ref &) -> std::shared_ptr<UserDAO> { return std::make_shared<NoUserDAO>(); }),
        rootRouter.overrideWith([&router](Ref &) { return router; }),
        railWatchSignedInSeam.overrideWithValue([](Ref &) { return true; }),
        railWatchUploadCountSeam.overrideWithValue([](Ref &ref) { return ref.watch(uploads); }),
        railWatchDownloadCountSeam.overrideWithValue([](Ref &ref) { return ref.watch(downloads); })});
    ProviderScope scope(container);
    QWidget *window = makeWindow(router);
    setRootWindow(window);
    window->show();
    // Runs script up to its first co_await and comes back; the rest is resumed from inside
    // app.exec(), so its quit finds a running loop.
    spawn(script(dir, &container, router, window));
    return app.exec();
}
