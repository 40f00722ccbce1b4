// The family disk in the whole program, driven as users do: the demo account creates the disk
// from its user page and invites a second account by the ID its account page shows; the second
// account accepts in its messages and finds the disk in its files tab, read-only; the demo account
// makes it "读写", adds a cloud-download task in the family folder, finds it from the home page and
// from the transfer tab's tile, and removes the member again.
#include "window_run.h"

#include "framework/ui/pop_menu.h"
#include "router/go_router.h"
#include "ui/file/cloud_file_list.h"
#include "ui/file/main_file_page.h"
#include "theme/theme_controller.h"
#include "ui/transfer/transfer_rows.h"
#include "ui/transfer/add_cloud_download_page.h"
#include "ui/user/family_disk/family_disk_task_pages.h"
#include "ui/user/family_disk/family_folder_pages.h"
#include "ui/user/family_disk/my_family_disk_page.h"
#include "ui/user/messages/my_message_page.h"
#include "ui/user/user_page.h"
#include "ui/user/user_settings_page.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

constexpr const char *kLink = "https://example.com/family/holiday.mp4";

class FamilyWindow
{
public:
    explicit FamilyWindow(WindowRun &run) : run(run) { }

    // The family home as a user reaches it: the user tab, then its family disk row.
    MyFamilyDiskPage *openHome()
    {
        EXPECT_TRUE(run.go(QStringLiteral("/user")));
        QAbstractButton *row = nullptr;
        EXPECT_TRUE(WindowRun::waitFor(
            [&] { return (row = run.shown<QAbstractButton>(QStringLiteral("familyDiskRow"))) != nullptr; }));
        settled();
        MyFamilyDiskPage *page = nullptr;
        // The rail's notice may still open over the tab after a sign-in: the user closes it and
        // clicks again.
        for (int i = 0; i < 3 && !page; ++i) {
            run.closeModals();
            WindowRun::click(row);
            WindowRun::waitFor([&] { return (page = run.shown<MyFamilyDiskPage>()) != nullptr; }, 5000);
        }
        if (!page) {
            run.screenshot(QStringLiteral("missing_home"));
            ADD_FAILURE() << "the family home did not open";
        }
        return page;
    }
    MyFamilyDiskPage *openLoadedHome(int members)
    {
        MyFamilyDiskPage *page = openHome();
        EXPECT_TRUE(WindowRun::waitFor([&] { return page && page->disk() && page->disk()->members.size() == members; }))
            << "the home page with " << members << " members";
        // The member list takes them a build later: a press lands only on a laid-out row.
        const auto laidOut = [&] {
            QListView *list = page ? page->memberList() : nullptr;
            return list && list->model()->rowCount() == members
                && list->visualRect(list->model()->index(members - 1, 0)).isValid();
        };
        EXPECT_TRUE(WindowRun::waitFor(laidOut)) << "the member list with " << members << " rows";
        settled();
        return page;
    }
    // The family folder from the files tab: its row of level 5.
    FamilyCloudFileChildPage *openFamilyFolder()
    {
        EXPECT_TRUE(run.go(QStringLiteral("/file")));
        MainFilePage *tab = nullptr;
        int row = -1;
        EXPECT_TRUE(WindowRun::waitFor([&] {
            tab = run.shown<MainFilePage>();
            row = -1;
            for (int i = 0; tab && i < tab->model()->rowCount(); ++i)
                if (tab->model()->rowAt(i)->getFileLevel() == qint64(FileLevel::familyDisk))
                    row = i;
            // A tab built with the row already held shows its list a build later.
            return row >= 0 && tab->list()->view()->isVisible();
        })) << "the family folder in the files tab";
        if (row < 0)
            return nullptr;
        settled();
        QListView *view = tab->list()->view();
        const QModelIndex index = tab->model()->index(row);
        view->scrollTo(index);
        // A press lands only on a laid-out row.
        EXPECT_TRUE(WindowRun::waitFor([&] {
            return view->viewport()->rect().contains(view->visualRect(index).center());
        })) << "the family folder's row on screen";
        WindowRun::click(view->viewport(), view->visualRect(index).center());
        FamilyCloudFileChildPage *page = nullptr;
        EXPECT_TRUE(WindowRun::waitFor([&] { return (page = run.shown<FamilyCloudFileChildPage>()) != nullptr; }))
            << run.router().location().toStdString();
        settled();
        return page;
    }
    // A new page slides in: a click lands where the widget will be only once it stops.
    void settled()
    {
        EXPECT_TRUE(WindowRun::waitFor([&] {
            for (QPropertyAnimation *a : run.window().findChildren<QPropertyAnimation *>())
                if (a->propertyName() == "pos" && a->state() == QAbstractAnimation::Running)
                    return false;
            return true;
        }));
    }
    template <class W = QPushButton> W *waitShown(const QString &name)
    {
        W *w = nullptr;
        if (!WindowRun::waitFor([&] { return (w = run.shown<W>(name)) != nullptr; })) {
            ADD_FAILURE() << "not shown: " << name.toStdString() << " at " << run.router().location().toStdString();
            run.screenshot(QStringLiteral("missing_") + name);
        }
        settled();
        return w;
    }
    // Signs out through the settings page's log-out row.
    void signOut()
    {
        EXPECT_TRUE(run.go(QStringLiteral("/user")));
        WindowRun::click(waitShown<QToolButton>(QStringLiteral("settingsButton")));
        WindowRun::click(waitShown(QStringLiteral("logoutRow")));
        WindowRun::click(waitShown(QStringLiteral("okButton")));
        EXPECT_TRUE(WindowRun::waitFor([&] { return run.router().location() == QStringLiteral("/login"); }));
    }
    int roleOf(std::int64_t userId)
    {
        int role = -1;
        run.service().withDb([&](QSqlDatabase &db) {
            dev::Sql q(db, "SELECT role FROM dev_family_members WHERE user_id = ?");
            q.bind(userId).exec();
            if (q.next())
                role = int(q.i(0));
        });
        return role;
    }

    WindowRun &run;
};

} // namespace

TEST(FamilyWindow, CreateInviteAcceptRoleTaskAndRemoval)
{
    WindowRun run;
    if (!run.ready())
        GTEST_SKIP() << run.skipReason().toStdString();
    run.start();
    run.signInDemo();
    FamilyWindow ui(run);

    // The second account, and the ID its account page would show.
    std::int64_t kinId = 0;
    std::string kinUid;
    run.service().withDb([&](QSqlDatabase &db) {
        kinId = dev::createAccount(db, "kin@example.com", "kin", "Kin", "kin-pass-42");
        kinUid = dev::userById(db, kinId)->uid;
        dev::Sql(db, "UPDATE dev_users SET avatar = ? WHERE id = ?")
            .bind(run.content().avatarUrl("kin"))
            .bind(kinId)
            .exec();
    });

    // No disk yet: the home page offers one; OK creates it and the page closes.
    ASSERT_TRUE(ui.openHome());
    WindowRun::click(ui.waitShown(QStringLiteral("okButton")));
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<MyFamilyDiskPage>() == nullptr; }));
    MyFamilyDiskPage *home = ui.openLoadedHome(1);
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->isAdmin());

    // The invitation by the account page's ID.
    WindowRun::click(ui.waitShown<QToolButton>(QStringLiteral("invite")));
    QLineEdit *field = ui.waitShown<QLineEdit>(QStringLiteral("field0"));
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QString::fromStdString(kinUid));
    WindowRun::click(ui.waitShown(QStringLiteral("okButton")));
    ASSERT_TRUE(WindowRun::waitFor([&] {
        int invitations = 0;
        run.service().withDb([&](QSqlDatabase &db) {
            dev::Sql q(db, "SELECT COUNT(*) FROM dev_messages WHERE user_id = ? AND message_type = 1");
            q.bind(kinId).exec();
            invitations = q.next() ? int(q.i(0)) : 0;
        });
        return invitations == 1;
    })) << "the invitation reached the second account";

    // The second account accepts in its messages and finds the disk in its files tab, read-only.
    ui.signOut();
    run.signIn(QStringLiteral("kin"), QStringLiteral("kin-pass-42"));
    ASSERT_TRUE(run.go(QStringLiteral("/user")));
    WindowRun::click(ui.waitShown<QToolButton>(QStringLiteral("messagesButton")));
    MyMessagePage *messages = nullptr;
    ASSERT_TRUE(WindowRun::waitFor(
        [&] { return (messages = run.shown<MyMessagePage>()) && messages->model()->rowCount() > 0; }));
    int invitation = 0;
    for (int i = 0; i < messages->model()->rowCount(); ++i)
        if (messages->model()->at(i).title == QStringLiteral("家庭盘邀请"))
            invitation = i;
    ui.settled();
    QListView *list = messages->listView();
    WindowRun::click(list->viewport(), list->visualRect(messages->model()->index(invitation)).center());
    WindowRun::click(ui.waitShown(QStringLiteral("accept")));
    ASSERT_TRUE(WindowRun::waitFor([&] { return ui.roleOf(kinId) == 0; })) << "joined as a reader";
    FamilyCloudFileChildPage *readOnly = ui.openFamilyFolder();
    ASSERT_TRUE(readOnly);
    EXPECT_EQ(readOnly->operations(), QList<SelectionOperation>{SelectionOperation::download});
    EXPECT_EQ(readOnly->addButton(), nullptr);

    // Back as the demo account: the member becomes "读写" through the role menu.
    ui.signOut();
    run.signInDemo();
    home = ui.openLoadedHome(2);
    ASSERT_TRUE(home);
    FamilyDiskMemberList *members = home->memberList();
    const int other = members->members()->isSelf(0) ? 1 : 0;
    const QRect otherRow = members->visualRect(members->model()->index(other, 0));
    WindowRun::click(members->viewport(), FamilyDiskMemberDelegate::roleRect(otherRow).center());
    ASSERT_TRUE(WindowRun::waitFor([] { return openIntPopmenu() != nullptr && openIntPopmenu()->isVisible(); }));
    QMenu *menu = openIntPopmenu();
    ASSERT_EQ(menu->actions().size(), 2);
    WindowRun::click(menu, menu->actionGeometry(menu->actions()[1]).center());
    ASSERT_TRUE(WindowRun::waitFor([&] { return ui.roleOf(kinId) == 1; }));
    ASSERT_TRUE(WindowRun::waitFor([&] { return home->disk() && home->disk()->members.value(other).role == 1; }));
    run.screenshot(QStringLiteral("family_home"));

    // A cloud-download task added in the family folder through "+".
    FamilyCloudFileChildPage *folder = ui.openFamilyFolder();
    ASSERT_TRUE(folder);
    ASSERT_TRUE(folder->addButton());
    ui.settled();
    run.screenshot(QStringLiteral("family_folder"));
    WindowRun::click(folder->addButton());
    WindowRun::click(ui.waitShown(QStringLiteral("cloudDownload")));
    AddCloudDownloadPage *add = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] { return (add = run.shown<AddCloudDownloadPage>()) != nullptr; }));
    ui.settled();
    add->field()->clear();
    QTest::keyClicks(add->field(), QString::fromLatin1(kLink));
    WindowRun::click(add->findChild<QPushButton *>(QStringLiteral("createButton")));
    ASSERT_TRUE(WindowRun::waitFor([&] {
        bool made = false;
        run.service().withDb([&](QSqlDatabase &db) {
            dev::Sql q(db, "SELECT COUNT(*) FROM dev_tasks WHERE title = 'holiday.mp4' AND family_id <> 0");
            q.exec();
            made = q.next() && q.i(0) == 1;
        });
        return made;
    })) << "a family task";

    // It shows on the task page from the home page's task line...
    auto showsTask = [&] {
        auto *page = run.shown<FamilyDiskCloudDownloadTaskPage>();
        if (!page)
            return false;
        for (const CloudFileRow &t : page->model()->rows())
            if (t->getFileTitle() == QStringLiteral("holiday.mp4"))
                return true;
        return false;
    };
    home = ui.openLoadedHome(2);
    ASSERT_TRUE(home);
    WindowRun::click(ui.waitShown(QStringLiteral("taskLine")));
    if (!WindowRun::waitFor(showsTask)) {
        run.screenshot(QStringLiteral("missing_tasks"));
        auto *page = run.shown<FamilyDiskCloudDownloadTaskPage>();
        FAIL() << "the task page from the home page: " << run.router().location().toStdString() << ", rows "
               << (page ? page->model()->rowCount() : -1);
    }
    FamilyDiskCloudDownloadTaskPage *taskPage = run.shown<FamilyDiskCloudDownloadTaskPage>();
    EXPECT_TRUE(taskPage->isAdmin());
    ui.settled();
    // The row is the transfer tab's task row: sizes and the task's state, as a screen reader hears it.
    EXPECT_TRUE(qobject_cast<CloudDownloadCloudFileWidget *>(taskPage->view()->itemDelegate()));
    QString said;
    if (QAccessibleInterface *list = QAccessible::queryAccessibleInterface(taskPage->view()))
        for (int i = 0; i < list->childCount(); ++i)
            if (QAccessibleInterface *cell = list->child(i);
                cell && cell->text(QAccessible::Name).startsWith(QStringLiteral("holiday.mp4, ")))
                said = cell->text(QAccessible::Name);
    const QStringList states{QStringLiteral("云下载队列中"), QStringLiteral("云下载中"), QStringLiteral("已保存至云盘"),
                             QStringLiteral("云下载失败")};
    EXPECT_TRUE(said.split(QStringLiteral(", ")).size() >= 3 && states.contains(said.section(QStringLiteral(", "), -1)))
        << said.toStdString();
    run.screenshot(QStringLiteral("family_tasks"));
    auto theme = run.container().read(themeControllerProvider);
    theme->setThemeMode(ThemeMode::dark);
    run.screenshot(QStringLiteral("family_tasks_dark"));
    theme->setThemeMode(ThemeMode::light);

    // ...and from the transfer tab's family tile.
    ASSERT_TRUE(run.go(QStringLiteral("/myTransfer")));
    FamilyDiskCloudDownloadFolderItem *tile = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] { return (tile = run.shown<FamilyDiskCloudDownloadFolderItem>()) != nullptr; }));
    ui.settled();
    EXPECT_TRUE(tile->accessibleName().contains(QStringLiteral("执行【1】个云下载任务中")))
        << tile->accessibleName().toStdString();
    run.screenshots(QStringLiteral("family_transfer_tile"));
    WindowRun::click(tile);
    ASSERT_TRUE(WindowRun::waitFor(showsTask)) << "the task page from the tile";

    // The member leaves by the administrator's press-and-hold on its row, then the sheet's delete.
    home = ui.openLoadedHome(2);
    ASSERT_TRUE(home);
    members = home->memberList();
    const QPoint at = members->visualRect(members->model()->index(other, 0)).topLeft() + QPoint(60, 20);
    QTest::mousePress(members->viewport(), Qt::LeftButton, {}, at);
    QPushButton *remove = ui.waitShown(QStringLiteral("deleteMember"));
    QTest::mouseRelease(members->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(remove);
    WindowRun::click(remove);
    WindowRun::click(ui.waitShown(QStringLiteral("okButton")));
    ASSERT_TRUE(WindowRun::waitFor([&] { return ui.roleOf(kinId) == -1; })) << "the member is gone";
    EXPECT_TRUE(WindowRun::waitFor([&] { return members->model()->rowCount() == 1; }));
}
