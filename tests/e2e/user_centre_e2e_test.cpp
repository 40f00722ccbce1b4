// The user centre end to end: the application's root with its own client against devservice on
// the configured port, the token in a keyring on a private D-Bus session, on an X display:
//   tests/keyring/run_with_keyring.sh xvfb-run -a build/ci/bin/test_user_centre_e2e
// The profile tab with its badge, a message read, feedback sent and its automatic reply opened,
// the download and network settings, the stream cache cleared (the engine's call recorded) and
// the sign-out.
#include "skipped_exit.h"
#include "dev_cert.h"
#include "dev_service.h"
#include "dev_state.h"

#include "await_task.h"
#include "build_config.h"

#include "application.h"
#include "databases/app_database.h"
#include "databases/settings.h"
#include "framework/state.h"
#include "framework/ui/loading_overlay_widget.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/overlay_layer.h"
#include "framework/ui/pop_menu.h"
#include "http/app_http.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"
#include "tessik/nativee_global.h"
#include "tessik/tessik_bindings.h"
#include "theme/theme_controller.h"
#include "ui/home/main_home_page.h"
#include "ui/user/feedback/user_feedback_page.h"
#include "ui/user/messages/my_message_page.h"
#include "ui/user/user_page.h"
#include "ui/user/user_settings_page.h"
#include "ui/user/user_view_model.h"
#include "widget/form_widgets.h"
#include "zo_database/database_manager.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstring>

using namespace qv;

namespace {

class E2eUserViewModel : public UserViewModel
{
public:
    using UserViewModel::UserViewModel;
    QString engineUserToken() const override { return QStringLiteral("e2e-engine-token"); }
};

bool waitFor(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, 15000);
}

// The engine's cache call, recorded.
std::vector<uint64_t> g_cleared;
void recordClear(uint64_t session)
{
    g_cleared.push_back(session);
}

struct Program {
    Program()
        : container({userViewModelProvider.overrideWith(
              [](Ref &ref) -> std::shared_ptr<UserViewModel> { return std::make_shared<E2eUserViewModel>(ref); })})
        , scope(container)
    {
        test::awaitTask(container.read(themeServerProvider)->init());
        container.read(themeControllerProvider);
        window.resize(1000, 760);
        auto *l = new QVBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
        setRootWindow(&window);
        installLoadingOverlay();
        root = new Application(nullptr, &container);
        l->addWidget(root);
        window.show();
        root->ensureBuilt();
        router = container.read(rootRouter);
    }
    ~Program() { setRootWindow(nullptr); }
    template <class W = QWidget>
    W *find(const char *name) { return window.findChild<W *>(QString::fromLatin1(name)); }
    template <class W>
    W *shown()
    {
        for (W *w : window.findChildren<W *>())
            if (w->isVisible())
                return w;
        return nullptr;
    }
    void closeModals()
    {
        while (ModalRoute *r = ModalRoute::top(&window))
            r->dismiss();
    }
    void go(const char *location)
    {
        closeModals();
        router->go(QString::fromLatin1(location));
        EXPECT_TRUE(waitFor([&] { return router->location() == QString::fromLatin1(location); })) << location;
    }

    ProviderContainer container;
    ProviderScope scope;
    QWidget window;
    Application *root = nullptr;
    std::shared_ptr<GoRouter> router;
};

} // namespace

TEST(UserCentreE2e, ProfileMessagesFeedbackSettingsAndSignOut)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs a private D-Bus session with a keyring (run_with_keyring.sh)";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const std::string cert = QString(work.path() + QStringLiteral("/cert.pem")).toStdString();
    const std::string key = QString(work.path() + QStringLiteral("/key.pem")).toStdString();
    std::string error;
    ASSERT_TRUE(dev::generateDevCertificate(cert, key, &error)) << error;
    ASSERT_TRUE(QDir().mkpath(work.path() + QStringLiteral("/service")));
    dev::DevService service(QString(work.path() + QStringLiteral("/service")).toStdString());
    service.setIdleConnectionTimeout(1); // the client keeps its connections: stop() waits that long
    const QUrl base(QString::fromUtf8(build::kApiBaseUrl));
    if (base.host() != QLatin1String("127.0.0.1") || !service.start(base.port(), cert, key))
        GTEST_SKIP() << "the configured API address is not a free loopback port";
    service.withDb([](QSqlDatabase &db) {
        const auto id = dev::createAccount(db, "", "e2e_centre", "Centre", "secret-1");
        dev::addMessage(db, id, "欢迎", "欢迎使用云盘。", 0, 0);
    });
    auto picker = std::make_shared<FakeFilePicker>();
    Platform<FilePicker>::set(picker);
    NativeeGlobal::setBindingsForTesting(std::make_unique<TessikBindings>([](const char *symbol) -> void * {
        return std::strcmp(symbol, "zelt_session_clear_stream_cache") == 0 ? reinterpret_cast<void *>(&recordClear) : nullptr;
    }));

    AppHttp *client = AppHttp::init();
    client->setExtraCaFile(QString::fromStdString(cert));
    test::awaitTask(Settings::initAppData());
    test::awaitTask(Settings::i18nString(QStringLiteral("zh")));
    DatabaseManager::instance().setFolder(work.path());
    AppDatabase::initSqlDatabase();
    {
        Program run;
        waitFor([&] { return ModalRoute::top(&run.window) != nullptr; });
        run.closeModals();
        const ResponseResult in = test::awaitTask(
            run.container.read(userViewModelProvider)->login(QStringLiteral("e2e_centre"), 1, QStringLiteral("secret-1")));
        ASSERT_TRUE(in.success) << in.messageText().toStdString();
        run.router->go(QStringLiteral("/"));
        ASSERT_TRUE(waitFor([&] { return run.router->location() == QStringLiteral("/file"); }));
        // The rail's notice of the day opens the activity dialog over everything (it eats clicks
        // while open): let it come, then close it.
        (void)QTest::qWaitFor([&] { return !service.requestsTo("/home/notice").empty(); }, 10000);
        (void)QTest::qWaitFor([&] { return ModalRoute::top(&run.window) != nullptr; }, 1500);
        run.closeModals();

        // The profile tab: the account, then the badge once the messages are loaded.
        run.go("/user");
        ASSERT_TRUE(waitFor([&] {
            auto *name = run.shown<UserPage>() ? run.shown<UserPage>()->findChild<QLabel *>(QStringLiteral("nickname")) : nullptr;
            return name && name->isVisible() && name->text() == QStringLiteral("Centre");
        }));
        UserPage *page = run.shown<UserPage>();
        auto *badge = page->findChild<CountBadge *>(QStringLiteral("messageBadge"));
        run.closeModals();
        QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("messagesButton")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.shown<MyMessagePage>() && run.shown<MyMessagePage>()->model()->rowCount() == 1; }));
        EXPECT_TRUE(badge->text() == QStringLiteral("1"));
        MyMessagePage *list = run.shown<MyMessagePage>();
        const QRect row = list->listView()->visualRect(list->model()->index(0));
        QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_TRUE(waitFor([&] { return run.shown<MessageDetailsPage>() != nullptr; }));
        ASSERT_TRUE(waitFor([&] { return !badge->isVisibleTo(page); })) << "the badge drops once read";

        // Feedback, reached by location; devservice answers at once.
        run.go("/myFeedback");
        ASSERT_TRUE(waitFor([&] { return run.shown<UserFeedbackPage>() != nullptr; }));
        UserFeedbackPage *feedback = run.shown<UserFeedbackPage>();
        QTest::mouseClick(feedback->findChild<QPushButton *>(QStringLiteral("createFeedback")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.find<QLineEdit>("field0") != nullptr; }));
        QTest::keyClicks(run.find<QLineEdit>("field0"), QStringLiteral("E2E feedback"));
        QTest::mouseClick(run.find<QPushButton>("okButton"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return feedback->model()->rowCount() == 1; }));
        EXPECT_TRUE(feedback->hasUnreadReply(0));
        const QRect entry = feedback->listView()->visualRect(feedback->model()->index(0));
        QTest::mouseClick(feedback->listView()->viewport(), Qt::LeftButton, {}, QPoint(entry.right() - 20, entry.center().y()));
        ASSERT_TRUE(waitFor([&] { return run.find<QLabel>("replyText") != nullptr; }));
        EXPECT_FALSE(run.find<QLabel>("replyText")->text().isEmpty());
        ASSERT_TRUE(waitFor([&] { return !feedback->hasUnreadReply(0); }));

        // Settings from the rail.
        run.go("/userSettings");
        ASSERT_TRUE(waitFor([&] { return run.shown<UserSettingsPage>() != nullptr; }));
        UserSettingsPage *settings = run.shown<UserSettingsPage>();
        QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("downloadRow")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.shown<DownloadConfig>() != nullptr; }));
        DownloadConfig *download = run.shown<DownloadConfig>();
        QTest::mouseClick(download->findChild<QPushButton *>(QStringLiteral("simultaneous")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([] { return openIntPopmenu() != nullptr; }));
        openIntPopmenu()->actions()[2]->trigger();
        openIntPopmenu()->hide();
        ASSERT_TRUE(waitFor([] { return Settings::simultaneousMaxDownload() == 3; }));
        picker->directory = work.path();
        QTest::mouseClick(download->findChild<QPushButton *>(QStringLiteral("folderRow")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return Settings::defaultFileSavePath() == work.path(); }));
        run.router->pop();
        ASSERT_TRUE(waitFor([&] { return run.shown<DownloadConfig>() == nullptr; }));

        QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("networkRow")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.shown<NetworkConfigPage>() != nullptr; }));
        NetworkConfigPage *network = run.shown<NetworkConfigPage>();
        service.clearLog();
        QTest::mouseClick(network->findChild<SwitchBox *>(QStringLiteral("upload")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return network->shownStatus() == NetworkConfigPage::SyncOutcome::done; }));
        EXPECT_FALSE(service.requestsTo("/cloudFile/openLogOperation").empty()) << "devservice got the history";
        EXPECT_TRUE(Settings::allowUploadOpenLog());
        run.router->pop();
        ASSERT_TRUE(waitFor([&] { return run.shown<NetworkConfigPage>() == nullptr; }));

        QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("cleanRow")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.find<QRadioButton>("choice0") != nullptr; }));
        run.find<QRadioButton>("choice0")->click();
        QTest::mouseClick(run.find<QPushButton>("okButton"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return g_cleared.size() == 1; })) << "the engine is told";
        EXPECT_EQ(g_cleared.front(), uint64_t(Settings::downloadEngineSession()));

        run.closeModals();
        QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("logoutRow")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.find<QPushButton>("okButton") != nullptr; }));
        QTest::mouseClick(run.find<QPushButton>("okButton"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return run.router->location() == QLatin1String("/login"); }));
        EXPECT_TRUE(Settings::token().isEmpty());
        QTest::qWait(300);
    }
    Settings::shutdown();
    DatabaseManager::instance().close();
    NativeeGlobal::setBindingsForTesting(nullptr);
    Platform<FilePicker>::set(nullptr);
    service.stop();
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return qv::test::runAllTestsForCtest();
}
