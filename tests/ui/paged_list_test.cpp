// Paging of the folder holders against devservice: bodies, the short-page and exactly-30 rules,
// where a page is merged, and the replies that must be dropped.
#include "file_fixture.h"

#include "framework/async.h"
#include "ui/file/folder_pages.h"
#include "ui/file/dirty_task_page.h"
#include "ui/album/album_providers.h"
#include "ui/file/paged_list_state.h"
#include "ui/providers/cloud_download_file_provider.h"
#include "ui/share/share_cloud_file_list.h"
#include "ui/user/family_disk/family_disk_task_state.h"

#include <functional>

using namespace qv;
using namespace qv::test;

namespace {

// Keeps the order of the rows, so comparing two results also compares the order of the lists.
QList<qint64> ids(const QList<CloudFileRow> &rows)
{
    QList<qint64> out;
    for (const CloudFileRow &r : rows)
        out.push_back(r->getFileId());
    return out;
}

// Lets a test start a refresh with spawn() and go on while it runs. The slot stays empty until the
// reply is handled, which is how the test sees the end. It is shared, so the coroutine and the
// test each keep it alive; the holder is a bare pointer and must outlive the task.
QCoro::Task<> refreshInto(FolderChildCloudFileListStateNotifierProvider *h, qint64 folder,
                          std::shared_ptr<std::optional<RefreshResult>> out)
{
    Json params{{"folderId", folder}};
    *out = co_await h->refresh(std::move(params));
}

// The same for the root list, whose refresh takes no parameters.
QCoro::Task<> rootRefreshInto(FolderFileListStateNotifierProvider *r, std::shared_ptr<std::optional<RefreshResult>> out)
{
    *out = co_await r->refresh();
}

} // namespace

// Gives the paging tests short calls on the folder children holder and a view of the bodies it
// sent. Each test makes folders of a chosen size, so that the number of rows on the last page
// decides which rule applies.
class PagedListTest : public FileTest
{
protected:
    FolderChildCloudFileListStateNotifierProvider &holder()
    {
        return container->notifier(folderChildCloudFileListStateNotifierProvider);
    }
    // Entries of extra are written after folderId and so replace a default of the same name. A
    // size given here goes into the request.
    RefreshResult refresh(qint64 folder, Json extra = Json::object())
    {
        Json params{{"folderId", folder}};
        for (auto &[k, v] : extra.items())
            params[k] = v;
        return awaitTask(holder().refresh(std::move(params)));
    }
    RefreshResult loadMore(qint64 folder) { return awaitTask(holder().loadMore(Json{{"folderId", folder}})); }
    // Returns the folder requests since the last clearLog, oldest first, cut down to the four keys
    // of the call. It also checks the key order itself, so each test that calls it tests that
    // order too.
    std::vector<Json> bodies()
    {
        std::vector<Json> out;
        for (const auto &r : service().requestsTo("/cloudFile/cloudFileFolder/getFolderCloudFileChild")) {
            // The keys of the call, in their order (the client adds its own after them).
            Json b = Json::object();
            // Putting the keys in by hand fixes their order, which lets the caller compare whole
            // bodies by their dumped text.
            for (const char *k : {"page", "size", "folderId", "condition"})
                b[k] = r.json()[k];
            const Json all = r.json();
            std::vector<std::string> order;
            for (auto it = all.begin(); it != all.end() && order.size() < 4; ++it)
                order.push_back(it.key());
            EXPECT_EQ(order, (std::vector<std::string>{"page", "size", "folderId", "condition"}));
            out.push_back(b);
        }
        return out;
    }
};

// Walks folders of 0 to 70 files through refresh and load-more. A page with fewer than 30 rows
// sets noMore, so 42 files give 30 rows with more on offer, then 12 further rows and the end.
TEST_F(PagedListTest, RoutedHolderPagesByTheShortPageRule)
{
    // The three lists run in step: index 0 is the refresh, each later index one load-more. The
    // length of loads sets how many loads are made.
    struct Case {
        int files;
        std::vector<int> loads; // rows shown after refresh, then after each load
        std::vector<bool> noMore; // after refresh, then after each load
        std::vector<RefreshResult> results;
    };
    // With 0 files noMore is already true after the refresh, yet loadMore still sends a request:
    // the flag informs the caller and does not block the call. The answer noMore means an empty
    // page, which is not the same as the flag, as the case of 30 files shows.
    const Case cases[] = {
        {0, {0, 0}, {true, true}, {RefreshResult::success, RefreshResult::noMore}},
        {12, {12}, {true}, {RefreshResult::success}},
        // Exactly 30: more is offered, the empty next page keeps the rows and the flag.
        {30, {30, 30}, {false, false}, {RefreshResult::success, RefreshResult::noMore}},
        {42, {30, 42}, {false, true}, {RefreshResult::success, RefreshResult::success}},
        {70,
         {30, 60, 70},
         {false, false, true},
         {RefreshResult::success, RefreshResult::success, RefreshResult::success}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.files);
        const qint64 folder = makeFolder("p" + std::to_string(c.files), c.files);
        service().clearLog();
        EXPECT_EQ(refresh(folder), c.results[0]);
        EXPECT_EQ(holder().state().size(), c.loads[0]);
        EXPECT_EQ(holder().noMore, c.noMore[0]);
        EXPECT_FALSE(holder().loading);
        for (std::size_t i = 1; i < c.loads.size(); ++i) {
            const QList<qint64> before = ids(holder().state());
            EXPECT_EQ(loadMore(folder), c.results[i]);
            EXPECT_EQ(holder().state().size(), c.loads[i]);
            EXPECT_EQ(holder().noMore, c.noMore[i]);
            // The new page goes in front of the rows shown.
            EXPECT_EQ(ids(holder().state()).mid(holder().state().size() - before.size()), before);
        }
        const auto sent = bodies();
        ASSERT_EQ(sent.size(), c.loads.size());
        // One request per step, with pages counted from 0 and always 30 rows asked for.
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].dump(), (Json{{"page", i}, {"size", 30}, {"folderId", folder}, {"condition", 0}}).dump());
        }
        // An empty page counts as well: the folders of 0 and 30 files both end on page 1.
        EXPECT_EQ(holder().page, qint64(c.loads.size() - 1));
    }
}

// The 50 goes into the request, but the end of the list is still judged by 30. The 40 rows that
// come back are fewer than asked for and not fewer than 30, so noMore stays false.
TEST_F(PagedListTest, RefreshAsksTheSizeGivenButCountsAgainstThirty)
{
    const qint64 folder = makeFolder("big", 40);
    EXPECT_EQ(refresh(folder, Json{{"size", 50}}), RefreshResult::success);
    EXPECT_EQ(holder().state().size(), 40);
    EXPECT_FALSE(holder().noMore);
    EXPECT_EQ(bodies().back()["size"], 50);
}

// A reply that arrives with an error code in its body is treated like a page without rows. A
// load-more then keeps the rows and counts the page, while a refresh succeeds and leaves an empty
// list.
TEST_F(PagedListTest, RefusedRepliesAreEmptyPages)
{
    const qint64 folder = makeFolder("refused", 35);
    ASSERT_EQ(refresh(folder), RefreshResult::success);
    // With times = 1 the fault is used up by one request, so it has to be set again for the
    // refresh below.
    service().setFault(
        {.kind = dev::Fault::CodeInBody, .code = 500, .pathPrefix = "/cloudFile/cloudFileFolder", .times = 1});
    EXPECT_EQ(loadMore(folder), RefreshResult::noMore);
    EXPECT_EQ(holder().state().size(), 30) << "rows kept";
    // The page moves on although no rows came, unlike a load that gets no reply at all.
    EXPECT_EQ(holder().page, 1);
    service().setFault(
        {.kind = dev::Fault::CodeInBody, .code = 500, .pathPrefix = "/cloudFile/cloudFileFolder", .times = 1});
    EXPECT_EQ(refresh(folder), RefreshResult::success);
    EXPECT_TRUE(holder().state().isEmpty());
    EXPECT_TRUE(holder().noMore);
}

TEST_F(PagedListTest, ALoadWithoutReplyKeepsThePageAndTheRows)
{
    const qint64 folder = makeFolder("dropped", 70);
    ASSERT_EQ(refresh(folder), RefreshResult::success);
    // A dropped connection and a 502 status must look the same to the holder: fail, with page and
    // rows as they were.
    for (const dev::Fault::Kind kind : {dev::Fault::Drop, dev::Fault::HttpStatus}) {
        service().setFault({.kind = kind, .code = 502, .pathPrefix = "/cloudFile/cloudFileFolder", .times = 1});
        EXPECT_EQ(loadMore(folder), RefreshResult::fail);
        EXPECT_EQ(holder().page, 0) << "the failed page is asked again";
        EXPECT_EQ(holder().state().size(), 30);
    }
    // Both faults are spent by now, and their requests are cleared away, so the first body seen is
    // that of the retry.
    service().clearLog();
    EXPECT_EQ(loadMore(folder), RefreshResult::success);
    EXPECT_EQ(bodies().at(0)["page"], 1);
    // A refresh without reply leaves the loading state and keeps the rows.
    service().setFault({.kind = dev::Fault::Drop, .pathPrefix = "/cloudFile/cloudFileFolder", .times = 1});
    EXPECT_EQ(refresh(folder), RefreshResult::fail);
    EXPECT_FALSE(holder().loading);
    // 30 rows from the first refresh and 30 from the retry; the failed refresh must not empty the
    // list.
    EXPECT_EQ(holder().state().size(), 60);
}

// Every holder that pages keeps its page when a load-more gets no reply: the next load asks for
// the same page instead of skipping 30 rows.
TEST_F(PagedListTest, EveryPagingHolderAsksAgainForAPageThatGotNoReply)
{
    const qint64 folder = makeFolder("again", 70);
    const Json inFolder{{"folderId", folder}};
    // An unknown cloud-download folder answers empty pages: enough to see which page is asked.
    const Json inTaskFolder{{"folderId", 987654}};
    // These are references to the notifiers themselves, since the lambdas in the table capture
    // them and run later in the loop.
    auto &children = container->notifier(folderChildCloudFileListStateNotifierProvider);
    auto &taskChildren = container->notifier(cloudDownloadFolderChildStateProvider);
    auto &familyTasks = container->notifier(_familyDiskCloudDownloadTaskProvider);
    auto &bin = container->notifier(dirtyCloudListStateNotifierProvider);
    auto &shareLinks = container->notifier(shareCloudFileStateProvider);
    auto &plaza = container->notifier(albumItemProviders);
    const auto topPage = [](const Json &body) { return body["page"]; };
    // Some calls wrap their parameters in "other", so the page sits one level deeper there.
    const auto otherPage = [](const Json &body) { return body["other"]["page"]; };
    // The holders differ in type and parameters, so their calls are wrapped in functions. What
    // they share is the base PullRefreshFamily, through which the loop reads page.
    struct Case {
        const char *name;
        std::string path;
        std::function<QCoro::Task<RefreshResult>()> refresh;
        std::function<QCoro::Task<RefreshResult>()> loadMore;
        const PullRefreshFamily *paging;
        std::function<Json(const Json &)> pageOf; // the page a request body asks for
    } const cases[] = {
        {"folder children", "/cloudFile/cloudFileFolder/getFolderCloudFileChild",
         [&] { return children.refresh(inFolder); }, [&] { return children.loadMore(inFolder); }, &children, topPage},
        {"cloud-download children", "/cloudFile/cloudDownload/operation",
         [&] { return taskChildren.refresh(inTaskFolder); }, [&] { return taskChildren.loadMore(inTaskFolder); },
         &taskChildren, otherPage},
        {"family tasks", "/user/familyDisk/operation", [&] { return familyTasks.refresh(); },
         [&] { return familyTasks.loadMore(); }, &familyTasks, otherPage},
        {"bin", "/cloudFile/searchCloudFile", [&] { return bin.refresh(); }, [&] { return bin.loadMore(); }, &bin,
         topPage},
        {"share links", "/cloudFile/searchShareCloudFile", [&] { return shareLinks.refresh(); },
         [&] { return shareLinks.loadMore(); }, &shareLinks, topPage},
        {"plaza", "/user/cloudFileAlbum/list", [&] { return plaza.refresh(Json{{"type", 0}}); },
         [&] { return plaza.loadMore(Json{{"type", 0}}); }, &plaza, topPage},
    };
    // For each holder: refresh to page 0, lose the reply to page 1, then load again. A holder that
    // counted the lost page would ask for page 2 here.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        awaitTask(k.refresh());
        ASSERT_EQ(k.paging->page, 0);
        // Set after the refresh, so that the load-more is the request that meets the fault.
        service().setFault({.kind = dev::Fault::Drop, .pathPrefix = k.path, .times = 1});
        EXPECT_EQ(awaitTask(k.loadMore()), RefreshResult::fail);
        EXPECT_EQ(k.paging->page, 0) << "the page without a reply is not counted";
        service().clearLog();
        // The result is left open, because a holder may get an empty page here, as the
        // cloud-download children do. Such a page is counted too, so page must be 1 in each case.
        awaitTask(k.loadMore());
        const auto asked = service().requestsTo(k.path);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(k.pageOf(asked[0].json()), 1) << "the same page is asked again";
        EXPECT_EQ(k.paging->page, 1);
    }
}

// Two refreshes overlap on one holder, and the later one must win even though the earlier reply
// comes last. The outdated refresh ends with none and touches neither rows nor folder.
TEST_F(PagedListTest, RepliesOfAnOlderRefreshOrAnotherFolderAreDropped)
{
    const qint64 a = makeFolder("A", 35);
    const qint64 b = makeFolder("B", 3);
    // A's reply stalls; B is refreshed meanwhile and answers first.
    service().setFault(
        {.kind = dev::Fault::Stall, .stallMs = 5000, .pathPrefix = "/cloudFile/cloudFileFolder", .times = 1});
    auto late = std::make_shared<std::optional<RefreshResult>>();
    auto &h = holder();
    service().clearLog();
    // Started without waiting, because awaitTask would block until the stalled reply came and B
    // could not be refreshed in between.
    spawn(refreshInto(&h, a, late));
    // The stall applies to one request only. Without this wait B's request could arrive first and
    // take it, and A would no longer be the late one.
    ASSERT_TRUE(waitFor([&] { return service().requestCount() == 1; })) << "A's request has arrived (and stalls)";
    EXPECT_EQ(refresh(b), RefreshResult::success);
    EXPECT_EQ(h.state().size(), 3);
    // Runs the event loop until A's task has finished; checking sooner would miss rows that a late
    // reply put in.
    while (!late->has_value())
        turn(1);
    EXPECT_EQ(**late, RefreshResult::none);
    EXPECT_EQ(h.state().size(), 3) << "B's rows stay";
    EXPECT_EQ(h.folderId(), b);
    // A page of A while B is shown belongs to no list.
    EXPECT_EQ(loadMore(a), RefreshResult::none);
    EXPECT_EQ(h.state().size(), 3);
    EXPECT_EQ(h.page, 0);
}

// Pages are cut by position, so a file added between two loads moves a row that is already shown
// onto the next page. The merge has to leave it out.
TEST_F(PagedListTest, AMergeNeverRepeatsAFileWhenPagesShift)
{
    const qint64 folder = makeFolder("shift", 40);
    ASSERT_EQ(refresh(folder), RefreshResult::success);
    // A newer file pushes every row one place down: page 1 starts with the last row of page 0.
    addFile(folder, "new.txt", 1'700'000'000'000);
    ASSERT_EQ(loadMore(folder), RefreshResult::success);
    const QList<qint64> shown = ids(holder().state());
    EXPECT_EQ(QSet<qint64>(shown.begin(), shown.end()).size(), shown.size());
    // Of the 41 files now present, page 1 holds 11, and one of them is already shown: 30 + 10 =
    // 40. The new file itself sits on page 0 and is not seen until a refresh.
    EXPECT_EQ(shown.size(), 40);
}

// An update replaces the row with the same fileId in its place, and an id that is not listed is
// ignored, not added.
TEST_F(PagedListTest, UpdatesAndRemovesGoByFileId)
{
    const qint64 folder = makeFolder("edit", 5);
    ASSERT_EQ(refresh(folder), RefreshResult::success);
    // A copy of the list as it was before the edits, used below both to choose rows and to work
    // out what must remain.
    const QList<CloudFileRow> rows = holder().state();
    CloudFileData renamed = recordOf(*rows[1]);
    renamed.title = QStringLiteral("renamed");
    CloudFileData stranger;
    stranger.fileId = 999999;
    holder().updates({std::make_shared<const CloudFileData>(renamed), std::make_shared<const CloudFileData>(stranger)});
    EXPECT_EQ(holder().state()[1]->getFileTitle(), QStringLiteral("renamed"));
    EXPECT_EQ(holder().state().size(), 5);
    // Removing the first and fourth of five rows leaves the second, third and fifth in their old
    // order.
    holder().remove({rows[0], rows[3]});
    EXPECT_EQ(ids(holder().state()), (QList<qint64>{rows[1]->getFileId(), rows[2]->getFileId(), rows[4]->getFileId()}));
}

// The root list changes its folders in place, so a handle taken earlier shows the new star and
// name. The second half checks that clear() also shuts out a refresh that is still running.
TEST_F(PagedListTest, RootListKeepsHandlesAndDropsRepliesAfterClear)
{
    auto &root = container->notifier(mianFolderCloudFileProvider);
    ASSERT_EQ(awaitTask(root.refresh()), RefreshResult::success);
    const QList<FolderHandle> rows = root.state();
    ASSERT_FALSE(rows.isEmpty());
    int system = 0;
    // Entries of level 1 are the system ones; the others need no subtitle.
    for (const FolderHandle &h : rows)
        if (h->getFileLevel() == 1) {
            ++system;
            EXPECT_FALSE(h->record().sutitle.isEmpty()) << "a system entry carries its message";
        }
    EXPECT_EQ(system, 2) << "the demo account's system entries";
    EXPECT_TRUE(root.noMore);
    const FolderHandle folder = rows.back();
    const bool star = folder->getStar();
    // The call takes no value: it flips the star, so the second call below brings back the first
    // state.
    root.updatesStar({folder->getFileId()});
    EXPECT_EQ(root.state().back().get(), folder.get()) << "the handle keeps its identity";
    EXPECT_NE(folder->getStar(), star);
    root.updatesStar({folder->getFileId()});
    EXPECT_EQ(folder->getStar(), star);
    root.updateName(folder->getFileId(), QStringLiteral("新名字"));
    EXPECT_EQ(folder->getFileTitle(), QStringLiteral("新名字"));
    root.remove(folder);
    EXPECT_EQ(root.state().size(), rows.size() - 1);
    // Log-out while a reply is on its way: the list stays empty.
    auto result = std::make_shared<std::optional<RefreshResult>>();
    auto *r = &root;
    spawn(rootRefreshInto(r, result));
    // Called once the refresh has been started but not waited for, so the reply has to find that
    // its list was cleared.
    root.clear();
    // Without waiting for the end of the refresh, the list would be empty simply because no reply
    // had come yet.
    while (!result->has_value())
        turn(1);
    EXPECT_TRUE(root.state().isEmpty());
}

// A pushed page keeps its own paging state. It differs from the routed holder in one point: after
// exactly 30 rows, the empty next page sets noMore, where the holder leaves it false.
TEST_F(PagedListTest, PushedPageUsesTheExactlyThirtyRuleAndAppends)
{
    const qint64 folder = makeFolder("pushed", 30);
    CloudFileData record;
    record.fileId = folder;
    record.title = QStringLiteral("pushed");
    record.type = 8;
    auto *page = new CloudFileChildsPage(makeFolderHandle(record), window.get());
    page->show();
    page->ensureBuilt();
    // Building the page starts its first load, and there is no task to wait on, so the loop turns
    // until loading is reset.
    while (page->loading)
        turn(1);
    EXPECT_EQ(page->model()->rowCount(), 30);
    EXPECT_FALSE(page->noMore);
    EXPECT_EQ(awaitTask(page->loadMore()), RefreshResult::noMore);
    EXPECT_TRUE(page->noMore) << "an empty page sets it here";
    EXPECT_EQ(page->page, 1);
    EXPECT_EQ(DataConfig::instance().currentFolder, page->folder());
    // Deleted by hand although it was given the window, because the check after it needs the page
    // gone: its end must also clear the current folder in DataConfig.
    delete page;
    EXPECT_FALSE(DataConfig::instance().currentFolder);
}
