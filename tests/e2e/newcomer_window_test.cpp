// What a new user meets in the whole window: registering with an ordinary e-mail address (a dot
// in its local part), an upload that appears in the folder open at the time, and a screen
// reader that finds the file rows, their "more" button and the theme modes by name and operates
// them by their actions, through the accessibility interfaces the desktop's bridge reads
// (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exposes the same tree). No run may warn about a font size
// in points: the application font is set in pixels.
#include "window_run.h"

#include "databases/settings.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/pop_menu.h"
#include "i18n/localization.h"
#include "router/go_router.h"
#include "services/user_provider.h"
#include "theme/theme_controller.h"
#include "theme/theme_settings.h"
#include "ui/dialogs/bottom_task_entity_operation_dialog.h"
#include "ui/file/folder_pages.h"
#include "ui/file/main_file_page.h"
#include "ui/notice/center_activity_dialog.h"
#include "ui/user/user_pages.h"
#include "widget/form_widgets.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>

using namespace qv;
using namespace qv::test;

namespace {

std::atomic<int> g_pointSizeWarnings{0};
QtMessageHandler g_previous = nullptr;

void countPointSizeWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QLatin1String("Point size <= 0")))
        ++g_pointSizeWarnings;
    if (g_previous)
        g_previous(type, context, text);
}

// The interface under root (depth first) with this role whose name is name and that is shown.
QAccessibleInterface *findAccessible(QAccessibleInterface *root, QAccessible::Role role, const QString &name,
                                     int depth = 0)
{
    if (!root || depth > 60)
        return nullptr;
    if (root->role() == role && root->text(QAccessible::Name) == name && !root->state().invisible)
        return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface *found = findAccessible(root->child(i), role, name, depth + 1))
            return found;
    return nullptr;
}

// Whether the tree under root holds, anywhere, a list row with that name that reports showing.
bool showsNamed(QAccessibleInterface *root, const QString &name, int depth = 0)
{
    if (!root || depth > 60)
        return false;
    if (root->role() == QAccessible::ListItem && root->text(QAccessible::Name) == name && !root->state().invisible)
        return true;
    for (int i = 0; i < root->childCount(); ++i)
        if (showsNamed(root->child(i), name, depth + 1))
            return true;
    return false;
}

class NewcomerWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!run.ready())
            GTEST_SKIP() << run.skipReason().toStdString();
        g_pointSizeWarnings = 0;
        g_previous = qInstallMessageHandler(countPointSizeWarnings);
    }
    void TearDown() override
    {
        if (!run.ready())
            return;
        qInstallMessageHandler(g_previous);
        EXPECT_EQ(g_pointSizeWarnings.load(), 0) << "a font set in pixels was scaled in points";
    }

    QAccessibleInterface *windowTree() { return QAccessible::queryAccessibleInterface(&run.window()); }
    MainFilePage *files() const { return run.shown<MainFilePage>(); }
    static int rowOf(CloudFileList *list, const QString &title)
    {
        for (int i = 0; list && i < list->model()->rowCount(); ++i)
            if (list->model()->rowAt(i)->getFileTitle() == title)
                return i;
        return -1;
    }
    // A click on a row of the files tab; the folder page it opens.
    CloudFolderPage *openFolder(const QString &title)
    {
        int row = -1;
        EXPECT_TRUE(WindowRun::waitFor([&] { return files() && (row = rowOf(files()->list(), title)) >= 0; }))
            << title.toStdString() << " listed";
        if (row < 0)
            return nullptr;
        QListView *view = files()->list()->view();
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        QApplication::processEvents();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        CloudFolderPage *page = nullptr;
        EXPECT_TRUE(WindowRun::waitFor([&] {
            page = run.shown<CloudFolderPage>();
            return page && page->folder() && page->folder()->getFileTitle() == title && page->shownState() != 0;
        })) << "the page of "
            << title.toStdString();
        return page;
    }

    WindowRun run;
};

} // namespace

// Registration by e-mail with "probe.user7749@example.com": the code is sent, the account made,
// and the new user is signed in with that address.
TEST_F(NewcomerWindowTest, RegistersWithAnAddressThatHasADotBeforeTheAt)
{
    const QString address = QStringLiteral("probe.user7749@example.com");
    run.start();
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<UserLoginPage>() != nullptr; }));
    // The first-entry activity covers the form until it is closed.
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.find<CenterActivityDialog>(QString()) != nullptr; }));
    run.closeModals();
    ASSERT_TRUE(WindowRun::waitFor([&] { return ModalRoute::top(&run.window()) == nullptr; }));
    auto *login = run.shown<UserLoginPage>();
    ASSERT_TRUE(
        WindowRun::waitFor([&] { return login->findChild<QPushButton *>(QStringLiteral("toRegister")) != nullptr; }));
    run.click(login->findChild<QPushButton *>(QStringLiteral("toRegister")));
    // The sign-in form comes before the configuration; this page shows its buttons once it came.
    ASSERT_TRUE(WindowRun::waitFor([&] {
        auto *choice = run.shown<UserAccountRegisterPage>();
        return choice && choice->findChild<QAbstractButton *>(QStringLiteral("register"));
    }));
    run.closeModals();
    run.click(run.shown<UserAccountRegisterPage>()->findChild<QAbstractButton *>(QStringLiteral("register")));
    UserRegisterPage *page = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] { return (page = run.shown<UserRegisterPage>()) && page->emailField(); }))
        << "the e-mail registration page";
    run.closeModals();

    page->findChild<PrivacyAgreementWidget *>()->checkBox()->click();
    QTest::keyClicks(page->emailField(), address);
    run.click(page->codeButton());
    ASSERT_TRUE(WindowRun::waitFor([&] { return page->codeButton()->counting(); })) << "the code is sent";
    ASSERT_EQ(run.service().requestsTo("/user/register/verifyCodeSend").size(), 1u);
    QString code;
    run.service().withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT code FROM dev_verify_codes WHERE email = ? AND type = 0"));
        q.addBindValue(address);
        if (q.exec() && q.next())
            code = q.value(0).toString();
    });
    ASSERT_EQ(code.size(), 6);
    QTest::keyClicks(page->passwordField(), QStringLiteral("probe-secret-1"));
    QTest::keyClicks(page->codeField(), code);
    run.screenshot(QStringLiteral("newcomer_register_dotted_address"));
    run.click(page->findChild<QPushButton *>(QStringLiteral("submit")));

    ASSERT_TRUE(WindowRun::waitFor([&] {
        const auto user = run.container().read(userProvider);
        return user && user->email == address;
    })) << "signed in as the new account";
    EXPECT_TRUE(WindowRun::waitFor([&] { return run.router().location().startsWith(QLatin1String("/file")); }));
}

// With "我的上传" open, a file uploaded into it appears there once the service has it, without
// leaving and entering the folder.
TEST_F(NewcomerWindowTest, AFinishedUploadAppearsInTheFolderThatIsOpen)
{
    QByteArray bytes(200 * 1024 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 31) ^ (i >> 5));
    const QString local = run.home() + QStringLiteral("/上传到打开的文件夹.bin");
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    run.start();
    run.signInDemo();
    CloudFolderPage *page = openFolder(QStringLiteral("我的上传"));
    ASSERT_TRUE(page);
    const QString title = QStringLiteral("上传到打开的文件夹.bin");
    ASSERT_LT(rowOf(page->list(), title), 0);
    const std::size_t listings = run.service().requestsTo("/cloudFile/cloudFileFolder/getFolderCloudFileChild").size();

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(local)});
    const QPointF at = QRectF(page->rect()).center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &drop);

    ASSERT_TRUE(WindowRun::waitFor(
        [&] { return !run.service().requestsTo("/cloudFile/uploadCloudFile/uploadCloudFileSuccess").empty(); }, 60000))
        << "the upload is confirmed to the service";
    EXPECT_TRUE(WindowRun::waitFor([&] { return rowOf(page->list(), title) >= 0; }))
        << "the open folder lists the new file";
    EXPECT_EQ(run.shown<CloudFolderPage>(), page) << "the same page, not entered again";
    EXPECT_GT(run.service().requestsTo("/cloudFile/cloudFileFolder/getFolderCloudFileChild").size(), listings);
    run.screenshot(QStringLiteral("newcomer_upload_in_open_folder"));
}

// A screen reader's walk: the files tab's rows carry their date and size, "Press" opens a folder,
// the row's "更多" button opens its sheet, and while the sheet is up the pages under it are out of
// the tree; on the theme page "Toggle" on "深色" applies the dark mode and leaves one mode
// checked; the language menu is reachable while open.
TEST_F(NewcomerWindowTest, AScreenReaderFindsAndOperatesRowsTheirMoreButtonAndTheThemeModes)
{
    run.start();
    run.signInDemo();
    ASSERT_TRUE(WindowRun::waitFor([&] { return files() && rowOf(files()->list(), QStringLiteral("照片")) >= 0; }));
    const QString photos = QStringLiteral("照片");

    QAccessibleInterface *row = findAccessible(windowTree(), QAccessible::ListItem, photos);
    ASSERT_TRUE(row) << "the row of a folder by its name";
    EXPECT_FALSE(row->state().invisible);
    const QString description = row->text(QAccessible::Description);
    EXPECT_FALSE(description.isEmpty()) << "date and size are said";
    QAccessibleActionInterface *actions = row->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
        << actions->actionNames().join(QLatin1Char(',')).toStdString();

    // The row's "more" is a button of its own.
    QAccessibleInterface *more = row->childCount() > 0 ? row->child(0) : nullptr;
    ASSERT_TRUE(more) << "the more button is in the tree";
    EXPECT_EQ(more->role(), QAccessible::Button);
    EXPECT_FALSE(more->text(QAccessible::Name).isEmpty());
    ASSERT_TRUE(more->actionInterface());
    more->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<_ShowBottomTaskEntityOperationDialog>() != nullptr; }))
        << "the row's sheet opens";
    EXPECT_FALSE(showsNamed(windowTree(), photos)) << "the list under the sheet is out of the tree";
    run.closeModals();
    ASSERT_TRUE(WindowRun::waitFor([&] { return ModalRoute::top(&run.window()) == nullptr; }));
    EXPECT_TRUE(showsNamed(windowTree(), photos));

    // "Press" opens the folder; the tab's rows under it no longer show.
    row = findAccessible(windowTree(), QAccessible::ListItem, photos);
    ASSERT_TRUE(row && row->actionInterface());
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(WindowRun::waitFor([&] {
        CloudFolderPage *page = run.shown<CloudFolderPage>();
        return page && page->folder() && page->folder()->getFileTitle() == photos;
    })) << "Press opens the folder";
    EXPECT_FALSE(showsNamed(windowTree(), QStringLiteral("我的上传"))) << "the covered tab's rows do not show";

    // The theme modes.
    ASSERT_TRUE(run.go(QStringLiteral("/userSettings")));
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<QAbstractButton>(QStringLiteral("themeRow")) != nullptr; }));
    run.click(run.shown<QAbstractButton>(QStringLiteral("themeRow")));
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<ThemeSettings>() != nullptr; }));
    const QString darkName = Localization::i18n(QStringLiteral("dark")); // "深色"
    QAccessibleInterface *dark = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] {
        // One of three, so radio buttons.
        dark = findAccessible(windowTree(), QAccessible::RadioButton, darkName);
        return dark != nullptr;
    })) << "the dark mode option by its name";
    ASSERT_TRUE(dark->actionInterface());
    ASSERT_TRUE(dark->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    dark->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    ThemeSettings *theme = run.shown<ThemeSettings>();
    ASSERT_TRUE(theme);
    EXPECT_TRUE(WindowRun::waitFor([&] {
        return run.container().read(themeControllerProvider)->themeMode() == ThemeMode::dark;
    })) << "the toggle applies the mode";
    ASSERT_TRUE(WindowRun::waitFor([&] {
        int checked = 0;
        bool darkChecked = false;
        for (ThemeModeOption *o : theme->findChildren<ThemeModeOption *>()) {
            checked += o->isChecked();
            darkChecked = darkChecked || (o->isChecked() && o->mode() == ThemeMode::dark);
        }
        return checked == 1 && darkChecked;
    })) << "one mode checked: the dark one";
    run.screenshot(QStringLiteral("newcomer_theme_dark_by_screen_reader"));

    // The language menu, while open, is a child of the window.
    auto *language = theme->findChild<QPushButton *>(QStringLiteral("language"));
    ASSERT_TRUE(language);
    run.click(language);
    ASSERT_TRUE(WindowRun::waitFor([&] { return openIntPopmenu() && openIntPopmenu()->isVisible(); }));
    QAccessibleInterface *menu = nullptr;
    QAccessibleInterface *tree = windowTree();
    for (int i = 0; tree && i < tree->childCount(); ++i)
        if (tree->child(i) && tree->child(i)->role() == QAccessible::PopupMenu)
            menu = tree->child(i);
    ASSERT_TRUE(menu) << "the open menu is in the window's tree";
    EXPECT_GE(menu->childCount(), 2) << "its languages";
    openIntPopmenu()->close();
    // Back to light for the next run in this process.
    run.container().read(themeControllerProvider)->setThemeMode(ThemeMode::light);
}
