// The user centre in the whole program (window_run.h), against devservice on the configured port
// with the token in the desktop keyring: the profile tab with its badge, a message read, feedback
// sent and its automatic reply opened, the download and network settings, the stream cache
// cleared (the engine's call recorded) and the sign-out; the download-folder chooser.
#include "window_run.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/pop_menu.h"
#include "platform/desktop_services.h"
#include "router/go_router.h"
#include "tessik/nativee_global.h"
#include "tessik/tessik_bindings.h"
#include "theme/theme_controller.h"
#include "ui/home/main_home_page.h"
#include "ui/user/feedback/user_feedback_page.h"
#include "ui/user/messages/my_message_page.h"
#include "ui/user/select_download_path_page.h"
#include "ui/user/user_page.h"
#include "ui/user/user_settings_page.h"
#include "widget/form_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

using namespace qv;
using namespace qv::test;

namespace {

// Pushes location with extra and keeps what the page is popped with.
QCoro::Task<> pushAndKeep(GoRouter *router, QString location, std::any extra,
                          std::shared_ptr<std::optional<std::any>> popped)
{
    // Location and extra are taken by value, so they stay in the coroutine's frame while it waits
    // for the page to close.
    QCoro::Task<std::any> pushing = router->push(location, std::move(extra));
    // popped stays empty until push() finishes, so has_value() tells the test that the page has
    // closed; being shared, the slot outlives whichever side ends first.
    std::any result = co_await std::move(pushing);
    *popped = std::move(result);
}

// The engine's cache call, recorded; every other call goes to the engine linked in.
std::vector<uint64_t> g_cleared;
// A plain function, because its address is handed out as an engine symbol; it can capture nothing,
// so the record is global. Nothing empties that record, so another test that clears the cache has
// to count from the size it finds.
void recordClear(uint64_t session)
{
    g_cleared.push_back(session);
}

// Each test gets its own fixture, and with it a WindowRun with a private home and its own
// services. The WindowRun constructor installs the desktop platform and SetUp runs after it, so
// the fakes put in there are not overwritten.
class UserCentreE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A run that is not ready may have no service, so this comes before run.service(). The
        // skip leaves SetUp, the test body is not run, and TearDown still is: run.stop() returns
        // at once there, as no window was made.
        if (!run.ready())
            GTEST_SKIP() << run.skipReason().toStdString();
        // The account must exist before a test signs in with it. Its name is what the profile
        // label is awaited to show, and its single message is the one row and the badge count of
        // 1.
        run.service().withDb([](QSqlDatabase &db) {
            const auto id = dev::createAccount(db, "", "e2e_centre", "Centre", "secret-1");
            dev::addMessage(db, id, "欢迎", "欢迎使用云盘。", 0, 0);
        });
        Platform<FilePicker>::set(picker);
        // The resolver maps a symbol name to an address: the cache call gets the recorder, and
        // other names are looked up among the symbols loaded in the process.
        Platform<TessikBindings>::set(std::make_shared<TessikBindings>([](const char *symbol) -> void * {
            if (std::strcmp(symbol, "zelt_session_clear_stream_cache") == 0)
                return reinterpret_cast<void *>(&recordClear);
            return ::dlsym(RTLD_DEFAULT, symbol);
        }));
    }
    void TearDown() override
    {
        // The program goes first, so it does not run on with its fakes already taken away. The
        // stop() in the WindowRun destructor then finds no window and does nothing.
        run.stop();
        Platform<TessikBindings>::set(nullptr);
        Platform<FilePicker>::set(nullptr);
    }

    template <class W = QWidget> W *find(const char *name) { return run.find<W>(QString::fromLatin1(name)); }

    WindowRun run;
    // Kept here as well as in Platform, so a test can set the folder to answer with after the fake
    // is installed.
    std::shared_ptr<FakeFilePicker> picker = std::make_shared<FakeFilePicker>();
};

TEST_F(UserCentreE2e, ProfileMessagesFeedbackSettingsAndSignOut)
{
    run.start();
    run.signIn(QStringLiteral("e2e_centre"), QStringLiteral("secret-1"));

    // The profile tab: the account, then the badge once the messages are loaded.
    ASSERT_TRUE(run.go(QStringLiteral("/user")));
    // The page is looked up again on every poll, since it may not be shown yet, and the label
    // counts only once it is visible and filled.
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
    // Read before the message is opened: this is the starting point that gives the later wait for
    // the badge to drop its meaning.
    EXPECT_TRUE(badge->text() == QStringLiteral("1"));
    MyMessagePage *list = run.shown<MyMessagePage>();
    const QRect row = list->listView()->visualRect(list->model()->index(0));
    // visualRect() is in viewport coordinates, and an item view takes its mouse events there, so
    // the click goes to the viewport and not to the list.
    QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<MessageDetailsPage>() != nullptr; }));
    // isVisibleTo(page) asks whether the badge would show if the page did. isVisible() would also
    // be false when another page merely hides the profile, and the wait could end with the message
    // still unread.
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
    // Aims near the row's right end instead of its middle: for a row from x 0 and 400 wide,
    // right() is 399 and the click lands at x 379.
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
    // Entries count from 0, so index 2 is the third one, awaited below as the value 3. trigger()
    // fires the action without closing the menu, hence the hide().
    openIntPopmenu()->actions()[2]->trigger();
    openIntPopmenu()->hide();
    ASSERT_TRUE(WindowRun::waitFor([] { return Settings::simultaneousMaxDownload() == 3; }));
    picker->directory = run.home();
    QTest::mouseClick(download->findChild<QPushButton *>(QStringLiteral("folderRow")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return Settings::defaultFileSavePath() == run.home(); }));
    run.router().pop();
    // The settings page below is clicked next, so the pushed page has to be gone first.
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<DownloadConfig>() == nullptr; }));

    QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("networkRow")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<NetworkConfigPage>() != nullptr; }));
    NetworkConfigPage *network = run.shown<NetworkConfigPage>();
    // Empties the request log, so that a request to the history path from before the switch was
    // clicked cannot satisfy the check below.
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
    // The route alone does not prove the sign-out; the stored token must be gone too.
    EXPECT_TRUE(Settings::token().isEmpty());
}

// The chooser routed with a folder as its extra: it lists the folder's visible subfolders, walks
// down and up, and stores the folder shown, which closes it with true and is what the download
// settings show. A folder that is missing, a file, or (for a user the system checks) read-only is
// refused with the toast naming it; the stored folder stays and the chooser stays open.
TEST_F(UserCentreE2e, DownloadFolderChooser)
{
    run.start();
    run.signIn(QStringLiteral("e2e_centre"), QStringLiteral("secret-1"));
    const QDir home(run.home());
    ASSERT_TRUE(home.mkpath(QStringLiteral("choice/inner")));
    ASSERT_TRUE(home.mkpath(QStringLiteral("choice/Another")));
    ASSERT_TRUE(home.mkpath(QStringLiteral("choice/.hidden")));
    QFile plain(home.filePath(QStringLiteral("plain.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_TRUE(home.mkpath(QStringLiteral("readOnly")));
    // Without the write bit the folder can still be entered and listed by its owner, but nothing
    // can be created in it.
    QFile::setPermissions(home.filePath(QStringLiteral("readOnly")), QFile::ReadOwner | QFile::ExeOwner);
    const QString before = Settings::defaultFileSavePath();
    ASSERT_FALSE(before.isEmpty()) << "start-up stores the default folder";
    ASSERT_TRUE(run.go(QStringLiteral("/userSettings")));
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<UserSettingsPage>() != nullptr; }));
    UserSettingsPage *settings = run.shown<UserSettingsPage>();
    auto controller = run.container().read(themeControllerProvider);
    // Pins the theme, so the light picture does not depend on the mode the program started in.
    controller->setThemeMode(ThemeMode::light);

    SnackBarHost *toasts = SnackBarHost::of(&run.window());
    // Hiding one toast may bring up the next queued one, so this repeats until none is left, with
    // 10 rounds as the limit so that a toast that stays cannot hang the test.
    auto clearToasts = [&] {
        for (int i = 0; i < 10 && (toasts->isShowing() || toasts->queued() > 0); ++i)
            toasts->hideCurrentSnackBar();
    };
    struct Refused {
        const char *name;
        QString folder;
    };
    std::vector<Refused> refused{{"missing", home.filePath(QStringLiteral("no/such/folder"))},
                                 {"a file", home.filePath(QStringLiteral("plain.txt"))}};
    if (::geteuid() != 0) // the superuser may write anywhere: the check lets it
        refused.push_back({"read-only", home.filePath(QStringLiteral("readOnly"))});
    for (const Refused &c : refused) {
        clearToasts();
        auto popped = std::make_shared<std::optional<std::any>>();
        // Not awaited: the push finishes only when the page closes, and the test has to work the
        // page meanwhile. Each round has its own slot, so an earlier close cannot count for this
        // one.
        spawn(pushAndKeep(&run.router(), QStringLiteral("/selectSaveDownloadPath"), QDir(c.folder), popped));
        ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<SelectDownloadPathPage>() != nullptr; })) << c.name;
        SelectDownloadPathPage *page = run.shown<SelectDownloadPathPage>();
        EXPECT_EQ(page->folder(), c.folder) << c.name;
        // None of the refused paths has subfolders to list: one does not exist, one is a file and
        // one is an empty folder.
        EXPECT_EQ(page->model()->rowCount(), 0) << c.name;
        QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("confirmButton")), Qt::LeftButton);
        ASSERT_TRUE(WindowRun::waitFor([&] { return toasts->currentText().contains(c.folder); }))
            << c.name << ": " << toasts->currentText().toStdString();
        EXPECT_EQ(Settings::defaultFileSavePath(), before) << c.name;
        // The same pointer as before the click, so the page was not replaced by a new one.
        EXPECT_EQ(run.shown<SelectDownloadPathPage>(), page) << c.name << ": the chooser stays";
        EXPECT_FALSE(popped->has_value()) << c.name;
        // has_value() looks at the optional alone, so it turns true even though this pop hands
        // over no result.
        run.router().pop();
        ASSERT_TRUE(WindowRun::waitFor([&] { return popped->has_value(); })) << c.name;
        ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<SelectDownloadPathPage>() == nullptr; })) << c.name;
    }

    // A good folder, reached through the list.
    auto popped = std::make_shared<std::optional<std::any>>();
    spawn(pushAndKeep(&run.router(), QStringLiteral("/selectSaveDownloadPath"),
                      QDir(home.filePath(QStringLiteral("choice"))), popped));
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<SelectDownloadPathPage>() != nullptr; }));
    SelectDownloadPathPage *page = run.shown<SelectDownloadPathPage>();
    ASSERT_TRUE(WindowRun::waitFor([&] { return page->model()->rowCount() == 2; }));
    EXPECT_EQ(page->model()->rows(), (QList<QString>{QStringLiteral("Another"), QStringLiteral("inner")}))
        << "by name, the hidden folder left out";
    for (const char *name : {"upButton", "folderList", "confirmButton"})
        EXPECT_FALSE(page->findChild<QWidget *>(QString::fromLatin1(name))->accessibleName().isEmpty()) << name;
    clearToasts();
    ASSERT_TRUE(WindowRun::waitFor([&] { return page->pos().x() == 0; })) << "slid in";
    run.screenshot(QStringLiteral("select_download_path_light"));
    // ASSERT_GE inside a lambda returns from the lambda only; the test goes on, and the wait after
    // the call is what stops it.
    auto clickRow = [&](const QString &name) {
        const int row = page->model()->rowOfKey(name);
        ASSERT_GE(row, 0) << name.toStdString();
        const QRect rect = page->listView()->visualRect(page->model()->index(row));
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, rect.center());
    };
    clickRow(QStringLiteral("inner"));
    ASSERT_TRUE(WindowRun::waitFor([&] { return page->folder() == home.filePath(QStringLiteral("choice/inner")); }));
    // The empty list is awaited before going up, or the wait for two rows could be met by the rows
    // from before the descent.
    ASSERT_TRUE(WindowRun::waitFor([&] { return page->model()->rowCount() == 0; }));
    QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("upButton")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return page->model()->rowCount() == 2; }));
    EXPECT_EQ(page->folder(), home.filePath(QStringLiteral("choice")));
    controller->setThemeMode(ThemeMode::dark);
    // Lightness runs from 0 to 255, so below 128 is the darker half; the picture is taken only
    // after the page has changed over.
    ASSERT_TRUE(WindowRun::waitFor([&] { return page->palette().color(QPalette::Window).lightness() < 128; }));
    run.screenshot(QStringLiteral("select_download_path_dark"));
    controller->setThemeMode(ThemeMode::light);
    clickRow(QStringLiteral("inner"));
    ASSERT_TRUE(WindowRun::waitFor([&] { return page->folder() == home.filePath(QStringLiteral("choice/inner")); }));
    QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("confirmButton")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return popped->has_value(); }));
    // popped leads to the optional and that to the any, whose address is passed: the pointer form
    // of any_cast gives null for another type, where the reference form would throw.
    const auto *closedWith = std::any_cast<bool>(&**popped);
    ASSERT_TRUE(closedWith);
    EXPECT_TRUE(*closedWith);
    EXPECT_EQ(Settings::defaultFileSavePath(), home.filePath(QStringLiteral("choice/inner")));
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<SelectDownloadPathPage>() == nullptr; }));

    // The download settings show what was stored.
    QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("downloadRow")), Qt::LeftButton);
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<DownloadConfig>() != nullptr; }));
    auto *folderRow = run.shown<DownloadConfig>()->findChild<QPushButton *>(QStringLiteral("folderRow"));
    EXPECT_EQ(folderRow->findChild<QLabel *>(QStringLiteral("subtitle"))->text(),
              home.filePath(QStringLiteral("choice/inner")));
}

} // namespace
