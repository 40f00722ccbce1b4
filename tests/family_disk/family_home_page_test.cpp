// The family home page through the router, offscreen against devservice: its looks by who the
// user is, the create offer, rename, icon reset, deletion by exact name, leaving, the role menu
// and the removal of a member.
#include "family_fixture.h"

#include "framework/clock.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/pop_menu.h"
#include "ui/transfer/all_task_provider.h"
#include "ui/user/family_disk/my_family_disk_page.h"
#include "widget/image_loader.h"

#include "content_server.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>

using namespace qv;
using namespace qv::test;

namespace {

// Role 0 reads, 1 also writes and 2 administers, as the tables below use them. Fields other than
// name, role and id keep their defaults, so two members made from the same three values compare
// equal in the model test.
FamilyDiskMember member(const char *name, int role, qint64 id)
{
    FamilyDiskMember m;
    m.memberName = QString::fromUtf8(name);
    m.role = role;
    m.memberId = id;
    return m;
}

} // namespace

// The tests share one pattern: prepare the family at the service, open the page through the
// router, drive its widgets by object name, then compare the service's request log with what the
// page shows. The helpers return or record failures but do not end the test, so each test asserts
// on the page it gets.
class FamilyHomePageTest : public FamilyTest
{
protected:
    // Ties the look-up to the field below. A test can then assign a replacement while the page is
    // open, and a copy taken beforehand still calls the real look-up, so the field must hold that
    // one from the start.
    std::vector<Override> moreOverrides() override
    {
        std::vector<Override> o;
        o.push_back(swappable(familyTaskFolderSeam, lookup));
        return o;
    }
    // The task line's look-up as the page sees it.
    FamilyTaskFolderLookup lookup;

    // The push is spawned rather than awaited, and the page is then polled for. On a timeout this
    // returns null with a non-fatal failure, because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    MyFamilyDiskPage *open()
    {
        spawn(router->push(QStringLiteral("/myFamilyDisk")));
        MyFamilyDiskPage *page = nullptr;
        EXPECT_TRUE(waitFor([&] { return (page = topPage<MyFamilyDiskPage>(window.get())) != nullptr; }));
        return page;
    }
    // Needs a disk with at least one member at the service, otherwise the wait runs out. Tests of
    // the create offer use open() for that reason.
    MyFamilyDiskPage *openLoaded()
    {
        MyFamilyDiskPage *page = open();
        // The null check comes first because open() may have failed. Without it the polling would
        // dereference a null page instead of reporting the failure.
        EXPECT_TRUE(waitFor([&] { return page && page->disk().has_value() && !page->disk()->members.isEmpty(); }));
        turn();
        return page;
    }
    // Types text into the visible text-input dialog and presses its OK.
    void answerText(const QString &text)
    {
        // The dialog must already be on its way, so callers spawn the page's action first. An
        // ASSERT in here leaves only this helper, and the calling test goes on.
        QLineEdit *field = nullptr;
        ASSERT_TRUE(waitFor(
            [&] { return (field = visibleNamed<QLineEdit>(window.get(), QStringLiteral("field0"))) != nullptr; }));
        field->setText(text);
        QPushButton *ok = waitButton(QStringLiteral("okButton"));
        ASSERT_TRUE(ok);
        ok->click();
    }
    // Counts from the last clearLog(), so a test clears the log first when earlier requests must
    // not count. The cast to int lets the result be compared with plain literals without a
    // signedness warning.
    int operations() { return int(bodiesTo("/user/familyDisk/operation").size()); }
};

TEST(FamilyDiskSelfTest, TheFirstMemberNamedAsTheUserDecides)
{
    FamilyDiskData disk;
    // "bob" stands twice with different roles to tell first match from last: the row at index 1
    // has role 2 and gives an administrator, while a search from the end would find index 2 with
    // role 0 and give none.
    disk.members = {member("ann", 0, 1), member("bob", 2, 2), member("bob", 0, 3), member("cy", 1, 4)};
    struct Case {
        std::optional<QString> nickname;
        int index;
        bool admin;
    } const cases[] = {
        {std::nullopt, -1, false}, // nobody signed in
        {QStringLiteral("zed"), -1, false}, // no member of that name
        {QStringLiteral("ann"), 0, false}, // a reader
        {QStringLiteral("bob"), 1, true}, // two of the name: the first decides
        {QStringLiteral("Bob"), -1, false}, // names match exactly
    };
    for (const auto &c : cases) {
        const FamilyDiskSelf self = FamilyDiskSelf::of(disk, c.nickname);
        EXPECT_EQ(self.index, c.index) << c.nickname.value_or(QStringLiteral("-")).toStdString();
        EXPECT_EQ(self.admin, c.admin) << c.nickname.value_or(QStringLiteral("-")).toStdString();
    }
    // Both rows of the name carry the smile; neither offers its role.
    FamilyDiskMemberListModel model;
    // The model marks rows by name, whereas FamilyDiskSelf settles on one index. For "bob" the
    // latter gives 1, yet isSelf() holds for rows 1 and 2, even with the administrator flag set
    // here.
    model.setMembers(disk.members, QStringLiteral("bob"), true);
    EXPECT_TRUE(model.isSelf(1));
    EXPECT_TRUE(model.isSelf(2));
    EXPECT_FALSE(model.isSelf(0));
}

// A new member list changes only what differs, so the list keeps its scroll and current row:
// a member gone or come moves rows, a new role changes its row, who the user is changes all.
TEST(FamilyDiskMemberListModelTest, ChangesOnlyWhatDiffers)
{
    const QList<FamilyDiskMember> four = {member("ann", 0, 1), member("bob", 1, 2), member("cy", 1, 3),
                                          member("dee", 2, 4)};
    struct Case {
        const char *name;
        QList<FamilyDiskMember> next;
        QString nickname;
        int removed, inserted, changedRows; // rows removed, inserted, rows in dataChanged
    };
    // In the leaving case bob goes from row 1, and cy and dee only move up. A comparison by
    // position would report rows 1 and 2 as changed and the last row as removed; the expected
    // counts are one removal and no change.
    const Case cases[] = {
        {"the same list: nothing", four, QStringLiteral("ann"), 0, 0, 0},
        {"a member leaves", {four[0], four[2], four[3]}, QStringLiteral("ann"), 1, 0, 0},
        {"a member joins", four + QList<FamilyDiskMember>{member("eve", 0, 5)}, QStringLiteral("ann"), 0, 1, 0},
        {"a new role", {four[0], member("bob", 0, 2), four[2], four[3]}, QStringLiteral("ann"), 0, 0, 1},
        {"another user", four, QStringLiteral("bob"), 0, 0, 4},
    };
    for (const Case &c : cases) {
        FamilyDiskMemberListModel model;
        model.setMembers(four, QStringLiteral("ann"), false);
        // The counters are connected after the first setMembers(), so filling the empty model is
        // not counted. Each case gets a fresh model, which keeps the cases independent of their
        // order.
        int removed = 0, inserted = 0, changed = 0, resets = 0;
        // Both ends of the range are inclusive, hence the + 1: a single row arrives as f = 1, l =
        // 1 and counts as 1.
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [&](const QModelIndex &, int f, int l) { removed += l - f + 1; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex &, int f, int l) { inserted += l - f + 1; });
        // Adds up the span of every signal, so a row reported twice counts twice. One signal for
        // rows 0 to 3 gives 3 - 0 + 1 = 4, the number expected when the user changes.
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex &a, const QModelIndex &b) { changed += b.row() - a.row() + 1; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        model.setMembers(c.next, c.nickname, false);
        // A reset emits neither rowsRemoved nor rowsInserted, so it has to be checked on its own.
        // It would make a view lose its current row.
        EXPECT_EQ(resets, 0) << c.name;
        EXPECT_EQ(removed, c.removed) << c.name;
        EXPECT_EQ(inserted, c.inserted) << c.name;
        EXPECT_EQ(changed, c.changedRows) << c.name;
        // The sizes must agree before the loop, which indexes the expected list by the model's
        // row.
        ASSERT_EQ(model.rowCount(), c.next.size()) << c.name;
        for (int i = 0; i < model.rowCount(); ++i) {
            EXPECT_EQ(model.member(i), c.next[i]) << c.name;
            EXPECT_EQ(model.isSelf(i), c.next[i].memberName == c.nickname) << c.name;
        }
    }
}

TEST_F(FamilyHomePageTest, AdministratorAndMemberLooks)
{
    const qint64 family = createFamily();
    addMember(family, "reader", 0);
    addMember(family, "writer", 1);
    struct Case {
        QString nickname;
        bool admin;
    } const cases[] = {{demoNickname, true},
                       {QStringLiteral("reader"), false},
                       {QStringLiteral("writer"), false},
                       {QStringLiteral("nobody"), false}};
    // The page is opened once and the nickname changes underneath it, so the loop checks that a
    // page already on screen follows the user, not just that it opens with the right looks.
    MyFamilyDiskPage *page = openLoaded();
    ASSERT_TRUE(page);
    for (const auto &c : cases) {
        signInAs(c.nickname);
        turn();
        const std::string who = c.nickname.toStdString();
        EXPECT_EQ(page->isAdmin(), c.admin) << who;
        // Two kinds of difference are checked: the invite and name buttons stay but are disabled
        // for a member, while the delete and exit buttons take each other's place. A nickname that
        // is not in the list gets the member's looks too.
        EXPECT_EQ(page->findChild<QToolButton *>(QStringLiteral("invite"))->isEnabled(), c.admin) << who;
        EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("diskName"))->isEnabled(), c.admin) << who;
        EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("deleteDisk"))->isVisible(), c.admin) << who;
        EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("exitDisk"))->isVisible(), !c.admin) << who;
        EXPECT_EQ(page->memberList()->members()->admin(), c.admin) << who;
    }
    // Three rows are the creator, "reader" and "writer". Signing in under other names changes the
    // looks but adds no row.
    EXPECT_EQ(page->memberList()->model()->rowCount(), 3);
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("taskLine"))->text(),
              QStringLiteral("当前没有任务在执行【查看】"));
    // A member's tap on the icon does nothing.
    service().clearLog();
    // This click relies on the loop's last case, which leaves "nobody" signed in. If the
    // administrator's case were moved to the end, the tap would be made with other rights.
    page->findChild<QPushButton *>(QStringLiteral("diskIcon"))->click();
    turn();
    EXPECT_FALSE(visibleNamed<QWidget>(window.get(), QStringLiteral("actionSheet")));
}

TEST_F(FamilyHomePageTest, TheCreateOfferCreatesOnOkAndClosesOnCancel)
{
    // Cancel has to come first. Once OK has created the disk, a later open would find it and there
    // would be nothing left to offer.
    for (const bool ok : {false, true}) {
        service().clearLog();
        MyFamilyDiskPage *page = open();
        ASSERT_TRUE(page);
        QPushButton *b = waitButton(ok ? QStringLiteral("okButton") : QStringLiteral("cancelButton"));
        ASSERT_TRUE(b);
        b->click();
        ASSERT_TRUE(waitFor([&] { return !topPage<MyFamilyDiskPage>(window.get()); })) << "the page closes either way";
        // The count is read as soon as the page is gone, so the create request must already be in
        // the log by then. After Cancel the log must hold no operation at all.
        EXPECT_EQ(operations(), ok ? 1 : 0);
        if (ok) {
            EXPECT_EQ(bodiesTo("/user/familyDisk/operation")[0]["operation"], 0);
            // The message is waited for separately because it may appear after the page has
            // closed.
            ASSERT_TRUE(waitFor([&] { return !toast().isEmpty(); }));
        }
    }
    EXPECT_TRUE(awaitTask(vm()->myFamilyDisk())) << "the disk now exists";
}

TEST_F(FamilyHomePageTest, RenameSendsOnlyANewNonEmptyName)
{
    createFamily();
    MyFamilyDiskPage *page = openLoaded();
    ASSERT_TRUE(page);
    const QString name = page->disk()->name;
    // Each call opens a new sheet and expects the field to start with the present name. That holds
    // for all three calls because none of them changes the name.
    auto renameWith = [&](const QString &text, bool close) {
        spawn(page->_rename());
        QLineEdit *field = nullptr;
        ASSERT_TRUE(waitFor(
            [&] { return (field = visibleNamed<QLineEdit>(window.get(), QStringLiteral("name"))) != nullptr; }));
        EXPECT_EQ(field->text(), name);
        field->setText(text);
        if (close)
            visibleNamed<QToolButton>(window.get(), QStringLiteral("close"))->click();
        else
            visibleNamed<QToolButton>(window.get(), QStringLiteral("done"))->click();
        // Gives a request that should not be sent the time to show up in the log; without it a
        // count of zero would prove little.
        turn(5);
    };
    service().clearLog();
    renameWith(name, false);
    renameWith(QStringLiteral("other"), true);
    EXPECT_EQ(operations(), 0) << "the same name, or a closed sheet, sends nothing";
    // This call leaves the sheet open, so the steps after it type into the same sheet and do not
    // start another rename. They depend on the empty name having been refused.
    renameWith(QString(), false);
    EXPECT_EQ(toast(), QStringLiteral("内容不能为空"));
    ASSERT_TRUE(visibleNamed<QLineEdit>(window.get(), QStringLiteral("name"))) << "the sheet stays open";
    visibleNamed<QLineEdit>(window.get(), QStringLiteral("name"))->setText(QStringLiteral("新家 "));
    visibleNamed<QToolButton>(window.get(), QStringLiteral("done"))->click();
    ASSERT_TRUE(waitFor([&] { return page->disk() && page->disk()->name == QStringLiteral("新家 "); })) << "untrimmed";
    // The log has not been cleared since the first attempt, so the count of 1 also proves that the
    // empty name sent nothing.
    EXPECT_EQ(operations(), 1);
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("diskName"))->text(), QStringLiteral("新家 "));
}

TEST_F(FamilyHomePageTest, IconResetShowsTheDefaultBeforeTheReply)
{
    createFamily();
    MyFamilyDiskPage *page = openLoaded();
    ASSERT_TRUE(page);
    // The icon is put into the holder only, not at the service. It gives the reset something to
    // remove, so the empty icon waited for below can come only from the reset.
    auto &holder = c().notifier(myFamilyDiskProvider);
    holder.setState(
        holder.state()->copyWith([](FamilyDiskData &d) { d.icon = QStringLiteral("https://127.0.0.1/icon.png"); }));
    // The request hangs; the icon is the default at once all the same.
    dev::Fault fault;
    fault.kind = dev::Fault::Stall;
    fault.stallMs = 3000;
    fault.pathPrefix = "/user/familyDisk/operation";
    // Set only after the page has loaded, and limited to the operation path, so the stall holds
    // back the reset's reply and not the loading of the disk.
    service().setFault(fault);
    spawn(page->_changeIcon());
    QPushButton *reset = waitButton(QStringLiteral("action0"));
    ASSERT_TRUE(reset);
    EXPECT_EQ(visibleNamed<QPushButton>(window.get(), QStringLiteral("action1"))->text(), QStringLiteral("上传图片"));
    reset->click();
    ASSERT_TRUE(waitFor([&] { return holder.state() && holder.state()->icon.isEmpty(); }));
    EXPECT_EQ(holder.state()->members.size(), 1) << "a copy keeps every other field";
    service().clearFault();
}

TEST_F(FamilyHomePageTest, DeletionNeedsTheExactName)
{
    const qint64 family = createFamily();
    // The name is written straight to the database before the page opens, because the page reads
    // it while loading. It has a capital and no spaces, which the wrong entries below depend on.
    service().withDb([&](QSqlDatabase &db) {
        // qint64 is long long, while std::int64_t is long on 64-bit Linux. The cast gives bind()
        // the exact type.
        dev::Sql(db, "UPDATE dev_families SET name = 'Home' WHERE id = ?").bind(std::int64_t(family)).exec();
    });
    MyFamilyDiskPage *page = openLoaded();
    ASSERT_TRUE(page);
    const QString name = page->disk()->name;
    ASSERT_EQ(name, QStringLiteral("Home"));
    service().clearLog();
    // Each entry misses "Home" in one way: the case of a letter, a space after it, a space before
    // it, or nothing typed. Neither trimming nor ignoring case may let one through.
    const QStringList wrong{QStringLiteral("home"), QStringLiteral("Home "), QStringLiteral(" Home"), QString()};
    for (const QString &typed : wrong) {
        spawn(page->_deleteFamilyDisk());
        answerText(typed);
        // The dialog has to be gone before the next round. The field is looked up by name, so a
        // leftover dialog could take the next answer.
        turn(5);
    }
    EXPECT_EQ(operations(), 0);
    spawn(page->_deleteFamilyDisk());
    answerText(name);
    ASSERT_TRUE(waitFor([&] { return !topPage<MyFamilyDiskPage>(window.get()); }));
    EXPECT_EQ(operations(), 1);
    // Both sides must have forgotten the disk: the holder the page reads from, and the service,
    // which the next line asks directly.
    EXPECT_FALSE(c().notifier(myFamilyDiskProvider).state());
    EXPECT_FALSE(awaitTask(vm()->myFamilyDisk()));
}

TEST_F(FamilyHomePageTest, AMemberLeaves)
{
    const qint64 family = createFamily();
    addMember(family, "reader", 0);
    signInAs(QStringLiteral("reader"));
    qint64 readerId = 0;
    service().withDb([&](QSqlDatabase &db) { readerId = dev::userByLogin(db, "reader", false)->id; });
    // The nickname decides the page's looks, but the service goes by the session's token. Both
    // have to name the reader before the page opens, or the leave request would be made as the
    // creator.
    harness->session.token = QString::fromStdString(dev::issueToken(service(), readerId));
    MyFamilyDiskPage *page = openLoaded();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isAdmin());
    page->findChild<QPushButton *>(QStringLiteral("exitDisk"))->click();
    QPushButton *ok = waitButton(QStringLiteral("okButton"));
    ASSERT_TRUE(ok);
    ok->click();
    ASSERT_TRUE(waitFor([&] { return !topPage<MyFamilyDiskPage>(window.get()); }));
    EXPECT_FALSE(c().notifier(myFamilyDiskProvider).state());
    EXPECT_FALSE(awaitTask(vm()->myFamilyDisk()));
}

TEST_F(FamilyHomePageTest, RoleMenuOnOtherRowsAndRemovalByLongPress)
{
    const qint64 family = createFamily();
    const qint64 reader = addMember(family, "reader", 0);
    MyFamilyDiskPage *page = openLoaded();
    ASSERT_TRUE(page);
    FamilyDiskMemberList *list = page->memberList();
    ASSERT_EQ(list->model()->rowCount(), 2);
    // The order of the rows is not assumed. With two rows, 1 - own is the other one: own 1 gives
    // other 0.
    const int own = list->members()->isSelf(0) ? 0 : 1;
    const int other = 1 - own;
    // The own row is inert: no menu, no sheet.
    awaitTask(page->_changeRole(own, QRect()));
    EXPECT_EQ(openIntPopmenu(), nullptr);
    const QPoint ownAt = list->visualRect(list->model()->index(own, 0)).center();
    // The event is sent straight to the viewport, so it carries a position in viewport coordinates
    // for finding the row and a global one as well.
    QContextMenuEvent onOwn(QContextMenuEvent::Mouse, ownAt, list->viewport()->mapToGlobal(ownAt));
    QCoreApplication::sendEvent(list->viewport(), &onOwn);
    turn();
    EXPECT_FALSE(visibleNamed<QPushButton>(window.get(), QStringLiteral("deleteMember")));

    // "读写" on the other row sends "1" with the member id as a number, and reloads the disk.
    service().clearLog();
    spawn(page->_changeRole(other, QRect()));
    ASSERT_TRUE(waitFor([] { return openIntPopmenu() != nullptr; }));
    ASSERT_EQ(openIntPopmenu()->actions().size(), 2) << "the administrator role is never offered";
    // The entry at index 1 is the one that sends role 1; index 0 is the reading role. The size
    // check above keeps this access within range.
    openIntPopmenu()->actions()[1]->trigger();
    // A model row and the disk's member share the same index, because the model keeps the order of
    // the list it is given.
    ASSERT_TRUE(waitFor([&] { return page->disk()->members[other].role == 1; }));
    const auto bodies = bodiesTo("/user/familyDisk/operation");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["data"], "1");
    EXPECT_EQ(bodies[0]["other"]["memberId"], reader);

    // Press-and-hold on the other row opens the member sheet; its delete removes the member.
    FakeClock clock;
    // The fake clock must be in place before the press, so that the press and the release are
    // timed by the same clock. Advancing it by exactly kHoldTime makes a hold without real
    // waiting, and shows that the limit itself already counts as one.
    ClockOverride keep(clock);
    const QPoint at = list->visualRect(list->model()->index(other, 0)).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    clock.advance(FamilyDiskMemberList::kHoldTime);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QPushButton *remove = waitButton(QStringLiteral("deleteMember"));
    ASSERT_TRUE(remove);
    remove->click();
    QPushButton *ok = waitButton(QStringLiteral("okButton"));
    ASSERT_TRUE(ok);
    ok->click();
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 1; }));
    EXPECT_TRUE(list->members()->isSelf(0));
    // Removal sends the member id as a string in "data", whereas the role change sends it as a
    // number under "other". JSON treats the two as different values, so the comparison is with
    // std::to_string().
    EXPECT_EQ(bodiesTo("/user/familyDisk/operation").back()["data"], std::to_string(reader));
}

TEST_F(FamilyHomePageTest, TheTaskLineOpensTheFamilyTaskFolderWhenThereIsOne)
{
    createFamily();
    MyFamilyDiskPage *page = openLoaded();
    ASSERT_TRUE(page);
    // Without a family task folder in the task list, nothing happens.
    const FamilyTaskFolderLookup real = lookup;
    lookup = [](ProviderContainer *) -> QCoro::Task<std::optional<CloudFileData>> { co_return std::nullopt; };
    // openTasks() has to finish even when there is no folder, so it can be awaited here.
    awaitTask(page->openTasks());
    turn(5);
    EXPECT_EQ(router->location(), QStringLiteral("/myFamilyDisk"));
    lookup = real;
    // The transfer tab's list answers when it shows the family folder: the service is not asked.
    CloudFileData shown;
    shown.title = QStringLiteral("shown family folder");
    shown.level = qint64(FileLevel::familyDisk);
    shown.status = qint64(FileStatus::cloudDownload);
    c().notifier(allTaskStateNotifierProvider).setState(QList<CloudFileRow>{wrapTaskRecord(shown)});
    service().clearLog();
    // The title set above tells this row from the service's own folder, so a match proves which
    // source answered.
    const std::optional<CloudFileData> fromList = awaitTask(real(&c()));
    ASSERT_TRUE(fromList);
    EXPECT_EQ(fromList->title, shown.title);
    EXPECT_TRUE(service().requestsTo("/cloudFile/searchCloudFile").empty());
    // Otherwise the service's first page does, and the tab's rows stay as they were.
    c().notifier(allTaskStateNotifierProvider).setState(QList<CloudFileRow>{});
    const std::optional<CloudFileData> fromService = awaitTask(real(&c()));
    ASSERT_TRUE(fromService);
    EXPECT_EQ(fromService->level, qint64(FileLevel::familyDisk));
    EXPECT_EQ(service().requestsTo("/cloudFile/searchCloudFile").size(), 1u);
    EXPECT_TRUE(c().notifier(allTaskStateNotifierProvider).state().isEmpty());
    page->findChild<QPushButton *>(QStringLiteral("taskLine"))->click();
    ASSERT_TRUE(waitFor([&] { return router->location() == QStringLiteral("/myFamilyDiskTask?isAdmin=true"); }))
        << router->location().toStdString();
}

TEST_F(FamilyHomePageTest, AServedAvatarReplacesTheInitials)
{
    QTemporaryDir images;
    // The loader is shared by the whole process. An empty folder and a cleared memory cache make
    // sure no picture from an earlier test answers instead of the server.
    ImageLoader::instance().setCacheFolder(images.path() + QStringLiteral("/cache"));
    ImageLoader::instance().clearMemoryCache();
    dev::ContentServer pictures(QString(images.path() + QStringLiteral("/store")).toStdString());
    ASSERT_TRUE(pictures.start());
    const qint64 family = createFamily();
    const qint64 reader = addMember(family, "reader", 0);
    const qint64 writer = addMember(family, "writer", 1);
    const std::string served = pictures.avatarUrl("reader");
    const std::string missing = pictures.baseUrl() + "avatar/none.gif";
    // The addresses must be stored before the page opens, since it reads them together with the
    // member list. One leads to a picture and the other to a file the server does not have.
    service().withDb([&](QSqlDatabase &db) {
        for (const auto &[id, link] : {std::pair{reader, served}, std::pair{writer, missing}})
            dev::Sql(db, "UPDATE dev_users SET avatar = ? WHERE id = ?").bind(link).bind(std::int64_t(id)).exec();
    });
    QSet<QString> settled;
    // Uses open() and not openLoaded(), so that the signal is connected as early as possible.
    // Waiting for the members first could let an avatar settle unnoticed, and the wait for two
    // addresses would then never end in success.
    MyFamilyDiskPage *page = open();
    ASSERT_TRUE(page);
    QObject::connect(page->memberList()->members(), &FamilyDiskMemberListModel::avatarSettled,
                     [&](const QString &address) { settled.insert(address); });
    // Failure settles an address as well, so two distinct entries mean that both the served and
    // the missing picture have been dealt with.
    ASSERT_TRUE(waitFor([&] { return settled.size() == 2; }));
    FamilyDiskMemberList *list = page->memberList();
    FamilyDiskMemberListModel *model = list->members();
    auto rowOf = [&](const QString &name) {
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->member(i).memberName == name)
                return i;
        return -1;
    };
    // What the row shows inside its avatar square, away from the letter.
    auto avatarPixel = [&](int row) {
        turn();
        const QImage shot = list->viewport()->grab().toImage();
        const QRect r = list->visualRect(model->index(row, 0));
        const int top = r.top() + (r.height() - FamilyDiskMemberListModel::kAvatarSize) / 2;
        return shot.pixelColor(r.left() + 12 + 3, top + FamilyDiskMemberListModel::kAvatarSize / 2);
    };
    // The own row has no address: its initials' square is the colour to compare with.
    const int own = rowOf(demoNickname);
    ASSERT_GE(own, 0);
    EXPECT_TRUE(model->index(own).data(FamilyDiskMemberListModel::AvatarRole).value<QImage>().isNull());
    const QColor initials = avatarPixel(own);
    const QColor picture(0xd8, 0x1b, 0x60);
    // If the two colours were equal, the checks below could not tell a picture from initials.
    ASSERT_NE(initials, picture);
    struct Case {
        const char *name;
        bool loaded;
        QColor shown;
    } const cases[] = {
        {"reader", true, picture}, // served: the picture replaces the initials
        {"writer", false, initials}, // the address fails: the initials stay
    };
    for (const auto &c : cases) {
        const int row = rowOf(QString::fromUtf8(c.name));
        ASSERT_GE(row, 0) << c.name;
        EXPECT_EQ(!model->index(row).data(FamilyDiskMemberListModel::AvatarRole).value<QImage>().isNull(), c.loaded)
            << c.name;
        EXPECT_EQ(avatarPixel(row), c.shown) << c.name;
    }
    // A rebuild with the same addresses asks for neither again.
    const int asked = ImageLoader::instance().networkRequests();
    signInAs(QStringLiteral("reader"));
    turn(5);
    EXPECT_EQ(ImageLoader::instance().networkRequests(), asked);
    pictures.stop();
}
