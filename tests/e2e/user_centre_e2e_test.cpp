// The user centre in the whole program (window_run.h), against devservice on the configured port
// with the token in the desktop keyring: the profile tab with its badge, a message read, feedback
// sent and its automatic reply opened, the download and network settings, the stream cache
// cleared (the engine's call recorded) and the sign-out.
#include "window_run.h"

#include "databases/settings.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/pop_menu.h"
#include "platform/desktop_services.h"
#include "router/go_router.h"
#include "tessik/nativee_global.h"
#include "tessik/tessik_bindings.h"
#include "ui/home/main_home_page.h"
#include "ui/user/feedback/user_feedback_page.h"
#include "ui/user/messages/my_message_page.h"
#include "ui/user/user_page.h"
#include "ui/user/user_settings_page.h"
#include "widget/form_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>

using namespace qv;
using namespace qv::test;

namespace {

// The engine's cache call, recorded; every other call goes to the engine linked in.
std::vector<uint64_t> g_cleared;
void recordClear(uint64_t session)
{
    g_cleared.push_back(session);
}

class UserCentreE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!run.ready())
            GTEST_SKIP() << run.skipReason().toStdString();
        run.service().withDb([](QSqlDatabase &db) {
            const auto id = dev::createAccount(db, "", "e2e_centre", "Centre", "secret-1");
            dev::addMessage(db, id, "欢迎", "欢迎使用云盘。", 0, 0);
        });
        Platform<FilePicker>::set(picker);
        Platform<TessikBindings>::set(std::make_shared<TessikBindings>([](const char *symbol) -> void * {
            if (std::strcmp(symbol, "zelt_session_clear_stream_cache") == 0)
                return reinterpret_cast<void *>(&recordClear);
            return ::dlsym(RTLD_DEFAULT, symbol);
        }));
    }
    void TearDown() override
    {
        run.stop();
        Platform<TessikBindings>::set(nullptr);
        Platform<FilePicker>::set(nullptr);
    }

    template <class W = QWidget> W *find(const char *name) { return run.find<W>(QString::fromLatin1(name)); }

    WindowRun run;
    std::shared_ptr<FakeFilePicker> picker = std::make_shared<FakeFilePicker>();
};

TEST_F(UserCentreE2e, ProfileMessagesFeedbackSettingsAndSignOut)
{
    run.start();
    run.signIn(QStringLiteral("e2e_centre"), QStringLiteral("secret-1"));

    // The profile tab: the account, then the badge once the messages are loaded.
    ASSERT_TRUE(run.go(QStringLiteral("/user")));
    ASSERT_TRUE(WindowRun::waitFor([&] {
        auto *name =
            run.shown<UserPage>() ? run.shown<UserPage>()->findChild<QLabel *>(QStringLiteral("nickname")) : nullptr;
        return name && name->isVisible() && name->text() == QStringLiteral("Centre");
    }));
    UserPage *page = run.shown<UserPage>();
    auto *badge = page->findChild<CountBadge *>(QStringLiteral("messageBadge"));
    run.closeModals();
    QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("messagesButton")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor(
        [&] { return run.shown<MyMessagePage>() && run.shown<MyMessagePage>()->model()->rowCount() == 1; }));
    EXPECT_TRUE(badge->text() == QStringLiteral("1"));
    MyMessagePage *list = run.shown<MyMessagePage>();
    const QRect row = list->listView()->visualRect(list->model()->index(0));
    QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<MessageDetailsPage>() != nullptr; }));
    ASSERT_TRUE(WindowRun::waitFor([&] { return !badge->isVisibleTo(page); })) << "the badge drops once read";

    // Feedback, reached by location; devservice answers at once.
    ASSERT_TRUE(run.go(QStringLiteral("/myFeedback")));
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<UserFeedbackPage>() != nullptr; }));
    UserFeedbackPage *feedback = run.shown<UserFeedbackPage>();
    QTest::mouseClick(feedback->findChild<QPushButton *>(QStringLiteral("createFeedback")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return find<QLineEdit>("field0") != nullptr; }));
    QTest::keyClicks(find<QLineEdit>("field0"), QStringLiteral("E2E feedback"));
    QTest::mouseClick(find<QPushButton>("okButton"), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return feedback->model()->rowCount() == 1; }));
    EXPECT_TRUE(feedback->hasUnreadReply(0));
    const QRect entry = feedback->listView()->visualRect(feedback->model()->index(0));
    QTest::mouseClick(feedback->listView()->viewport(), Qt::LeftButton, {},
                      QPoint(entry.right() - 20, entry.center().y()));
    ASSERT_TRUE(WindowRun::waitFor([&] { return find<QLabel>("replyText") != nullptr; }));
    EXPECT_FALSE(find<QLabel>("replyText")->text().isEmpty());
    ASSERT_TRUE(WindowRun::waitFor([&] { return !feedback->hasUnreadReply(0); }));

    // Settings from the rail.
    ASSERT_TRUE(run.go(QStringLiteral("/userSettings")));
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<UserSettingsPage>() != nullptr; }));
    UserSettingsPage *settings = run.shown<UserSettingsPage>();
    QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("downloadRow")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<DownloadConfig>() != nullptr; }));
    DownloadConfig *download = run.shown<DownloadConfig>();
    QTest::mouseClick(download->findChild<QPushButton *>(QStringLiteral("simultaneous")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([] { return openIntPopmenu() != nullptr; }));
    openIntPopmenu()->actions()[2]->trigger();
    openIntPopmenu()->hide();
    ASSERT_TRUE(WindowRun::waitFor([] { return Settings::simultaneousMaxDownload() == 3; }));
    picker->directory = run.home();
    QTest::mouseClick(download->findChild<QPushButton *>(QStringLiteral("folderRow")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return Settings::defaultFileSavePath() == run.home(); }));
    run.router().pop();
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<DownloadConfig>() == nullptr; }));

    QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("networkRow")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<NetworkConfigPage>() != nullptr; }));
    NetworkConfigPage *network = run.shown<NetworkConfigPage>();
    run.service().clearLog();
    QTest::mouseClick(network->findChild<SwitchBox *>(QStringLiteral("upload")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return network->shownStatus() == NetworkConfigPage::SyncOutcome::done; }));
    EXPECT_FALSE(run.service().requestsTo("/cloudFile/openLogOperation").empty()) << "devservice got the history";
    EXPECT_TRUE(Settings::allowUploadOpenLog());
    run.router().pop();
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<NetworkConfigPage>() == nullptr; }));

    QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("cleanRow")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return find<QRadioButton>("choice0") != nullptr; }));
    find<QRadioButton>("choice0")->click();
    QTest::mouseClick(find<QPushButton>("okButton"), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return g_cleared.size() == 1; })) << "the engine is told";
    EXPECT_EQ(g_cleared.front(), uint64_t(Settings::downloadEngineSession()));

    run.closeModals();
    QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("logoutRow")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<QPushButton>(QStringLiteral("okButton")) != nullptr; }));
    QTest::mouseClick(run.shown<QPushButton>(QStringLiteral("okButton")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.router().location() == QLatin1String("/login"); }));
    EXPECT_TRUE(Settings::token().isEmpty());
}

} // namespace
