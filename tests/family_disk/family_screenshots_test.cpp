// Pictures of the family screens for a look: run under Xvfb with QV_SCREENSHOT_DIR set.
#include "family_fixture.h"

#include "i18n/my_i18n.h"
#include "ui/user/family_disk/family_disk_task_pages.h"
#include "ui/user/family_disk/family_disk_task_state.h"
#include "ui/user/family_disk/family_folder_pages.h"
#include "ui/user/family_disk/my_family_disk_page.h"

#include <QLineEdit>

using namespace qv;
using namespace qv::test;

using FamilyScreenshots = FamilyTest;

TEST_F(FamilyScreenshots, Gallery)
{
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "QV_SCREENSHOT_DIR not set";
    // Waits half a second of real time so that animations can end, then draws the window with its
    // child widgets. Whatever is to be in the picture must therefore be a child of the window;
    // "2_home_admin" becomes 2_home_admin.png in the given folder.
    auto shot = [&](const char *name) {
        turn(5);
        QTest::qWait(500);
        window->grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    };
    awaitTask(MyI18n::loadTranslationsFor(QStringLiteral("zh")));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // The create offer.
    spawn(router->push(QStringLiteral("/myFamilyDisk")));
    ASSERT_TRUE(waitButton(QStringLiteral("cancelButton")));
    shot("1_create_offer");
    // Cancelling leaves no disk behind, so createFamily() below starts from nothing and the second
    // visit shows the home page instead of the offer.
    waitButton(QStringLiteral("cancelButton"))->click();
    ASSERT_TRUE(waitFor([&] { return !topPage<MyFamilyDiskPage>(window.get()); }));

    const qint64 family = createFamily();
    addMember(family, "小明", 0);
    // The tags in this name let the picture show whether the list draws it as typed or takes it
    // for markup.
    addMember(family, "Grandma <b>Li</b>", 1);
    spawn(router->push(QStringLiteral("/myFamilyDisk")));
    MyFamilyDiskPage *page = nullptr;
    ASSERT_TRUE(waitFor([&] {
        page = topPage<MyFamilyDiskPage>(window.get());
        return page && page->disk() && page->disk()->members.size() == 3;
    }));
    shot("2_home_admin");
    spawn(page->_rename());
    QTest::qWait(400);
    shot("3_rename_sheet");
    // Escape closes the sheet without renaming, so the following pictures still show the disk's
    // first name.
    QTest::keyClick(visibleNamed<QLineEdit>(window.get(), QStringLiteral("name")), Qt::Key_Escape);
    turn(5);
    spawn(page->openMemberSheet(1));
    QTest::qWait(400);
    shot("4_member_sheet");
    QTest::keyClick(window.get(), Qt::Key_Escape);
    turn(5);
    signInAs(QStringLiteral("小明"));
    shot("5_home_member");
    // The administrator is signed in again, because the member's looks were wanted for one picture
    // only.
    signInAs(demoNickname);

    // Folder pages for each role, and one in selection.
    const qint64 folder = makeFolder("照片集", 6);
    for (const int role : {0, 1, 2}) {
        CloudFileData d;
        d.fileId = folder;
        d.title = QStringLiteral("家庭共享盘");
        d.type = 8;
        d.role = role;
        d.level = 5;
        // Created directly as a child of the window and not through the router, so it has to be
        // sized, shown and raised by hand. The filled background hides the screen beneath, and the
        // delete at the end of the loop keeps one role's page from covering the next.
        auto *p = new FamilyCloudFileChildsPage(makeFolderHandle(d), window.get());
        p->resize(window->size());
        p->setAutoFillBackground(true);
        p->show();
        p->raise();
        ASSERT_TRUE(waitFor([&] { return p->model()->rowCount() == 6; }));
        shot(role == 0 ? "6_folder_read" : role == 1 ? "7_folder_write" : "8_folder_admin");
        if (role == 2) {
            // The long tap has to come first: it starts the selection on row 0, to which the
            // toggle then adds row 2.
            p->selection()->longTap(0);
            p->selection()->toggle(2);
            shot("9_folder_admin_selecting");
        }
        delete p;
    }

    // Both task pages and the tile.
    CloudFileData tf;
    tf.title = QStringLiteral("家庭共享盘的云下载");
    tf.level = 5;
    tf.has = 2;
    CloudFileRow taskFolder = std::make_shared<const CloudFileData>(tf);
    auto *tasks = new FamilyDiskCloudDownloadTaskPage(taskFolder, true, window.get());
    QList<CloudDownloadFile> rows;
    // Four rows in different states: two are finished at 100, the second of them a folder with 12
    // children, and the others stand at 30 + 2 * 10 = 50 and 30 + 3 * 10 = 60.
    for (int i = 0; i < 4; ++i) {
        CloudFileData d;
        d.uploadId = i + 1;
        d.title = QStringLiteral("电影%1.mkv").arg(i);
        d.isFinish = i < 2 ? 1 : 0;
        d.progress = i < 2 ? 100 : 30 + i * 10;
        d.isFolder = i == 1 ? 1 : 0;
        d.childLength = i == 1 ? 12 : 0;
        d.type = i == 1 ? 8 : 0;
        d.star = i == 0 ? 1 : 0;
        d.length = 734003200;
        // At 50 percent this gives 734003200 * 50 / 100 = 367001600. The product goes past 32 bits
        // before the division.
        d.has = qint64(d.length * d.progress / 100);
        d.status = i < 2 ? 2 : i == 2 ? 1 : 3; // saved, saved, downloading, failed
        d.speed = i == 2 ? 3 << 20 : 0;
        rows.push_back(CloudDownloadFile(d));
    }
    tasks->resize(window->size());
    tasks->setAutoFillBackground(true);
    tasks->show();
    tasks->raise();
    // The page loads its own list when it opens. The sample rows go in only after that load has
    // ended, or its result would replace them.
    ASSERT_TRUE(waitFor([&] { return !c().notifier(_familyDiskCloudDownloadTaskProvider).loading; }));
    turn(5);
    c().notifier(_familyDiskCloudDownloadTaskProvider).setState(rows);
    shot("10_task_page");
    delete tasks;
    CloudFileData ft;
    ft.title = QStringLiteral("下载合集");
    ft.cloudDownloadId = 1;
    auto *child = new FamilyDiskCloudDownloadTaskChildPage(CloudDownloadFile(ft), false, window.get());
    child->resize(window->size());
    child->setAutoFillBackground(true);
    child->show();
    child->raise();
    shot("11_task_folder_page");
    delete child;
    auto *holder = new QWidget(window.get());
    holder->resize(window->size());
    holder->setAutoFillBackground(true);
    auto *tile = new FamilyDiskCloudDownloadFolderItem(taskFolder, true, holder);
    tile->resize(window->width(), 77);
    // taskFolder holds its own copy of the record, so changing tf here affects only the second
    // tile.
    tf.has = 0;
    auto *idle = new FamilyDiskCloudDownloadFolderItem(std::make_shared<const CloudFileData>(tf), false, holder);
    // The first tile is 77 high, so starting at 80 leaves a gap of 3 pixels between the two.
    idle->setGeometry(0, 80, window->width(), 77);
    holder->show();
    holder->raise();
    shot("12_tiles");
}
