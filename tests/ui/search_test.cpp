// The search page and the in-folder search, offscreen against devservice with the browser
// opener faked: history submissions, what may be opened, paging per owner, generations and the
// reports of the row sheet.
#include "file_pages_fixture.h"
#include "settle.h"

#include "platform/desktop_services.h"
#include "ui/file/dirty_task_page.h"
#include "ui/file/star_page.h"
#include "ui/search/folder_search_page.h"
#include "ui/file/file_operation_sheet.h"
#include "ui/search/search_page.h"
#include "ui/user/user_center_holders.h"

#include <QLineEdit>
#include <QToolButton>
#include <QUrlQuery>

using namespace qv;
using namespace qv::test;

namespace {

// Drives the search page, the folder search and the starred and bin pages through a real window,
// checking what the widgets show and what the service was asked. The fixture installs an opener
// that only records addresses and empties the stored history; openSearch() then navigates and
// waits for the page, and submit() sends one text and awaits its task. After that the tests read
// the page's model, the providers and the service's request log, which is cleared or counted
// before the step whose requests matter. The window, router and service come from the base
// fixture, so it is set up first and torn down last.
class SearchTest : public FilePagesTest
{
protected:
    // The history is emptied because the tests compare the whole list: one entry left from before
    // would already fail the first submission, which expects exactly "f0".
    void SetUp() override
    {
        FilePagesTest::SetUp();
        opener = std::make_shared<FakeUrlOpener>();
        Platform<UrlOpener>::set(opener);
        awaitTask(Settings::searchHistory(QStringList()));
    }
    // Takes the fake out of the static platform slot before the base fixture goes. The opener
    // member keeps its own reference until the fixture object is destroyed.
    void TearDown() override
    {
        Platform<UrlOpener>::set(nullptr);
        FilePagesTest::TearDown();
    }

    // Uses EXPECT, as ASSERT needs a function returning void; callers assert on the pointer
    // instead. The condition assigns page on each poll, so after a timeout the result is whatever
    // was looked at last: null, or a page that had not reached state 1.
    SearchPage *openSearch()
    {
        router->go(QStringLiteral("/search"));
        SearchPage *page = nullptr;
        EXPECT_TRUE(waitFor([&] { return (page = topPage<SearchPage>(window.get())) && page->pageState() == 1; }));
        turn();
        return page;
    }

    // The field's text submitted as Enter does, awaited to its end.
    void submit(SearchPage *page, const QString &text)
    {
        // The awaited task is the submission's own, not the search it starts. With a stalled reply
        // the page is still at resultsState() 0 when this returns, so callers wait for rows or for
        // a state themselves.
        page->field()->setText(text);
        awaitTask(page->submit());
        turn();
    }

    // Shared with the platform slot, so a test can read what the pages opened. The list grows with
    // each opening, hence the clear() before each counted step.
    std::shared_ptr<FakeUrlOpener> opener;
};

} // namespace

TEST_F(SearchTest, SubmissionsFillTheHistoryAndSearchOrOpen)
{
    makeFolder("报告", 3);
    auto *page = openSearch();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->sections()->isVisible());
    EXPECT_TRUE(page->historyCards().isEmpty());
    EXPECT_EQ(page->siteCards().size(), 2);
    EXPECT_GE(page->hotCards().size(), 3);
    // One submission and what it leaves behind. The history has the newest entry first and holds a
    // text once: the third step submits "f0" over {"报告", "f0"} and gets {"f0", "报告"}, moved and
    // not added.
    struct Step {
        QString text;
        QStringList history;
        // A submission that is opened in the browser leaves the title alone, so the https step
        // still expects the "f0" of the step before it.
        QString title; // the submitted title afterwards
        QList<QUrl> opened;
    } steps[] = {
        {QStringLiteral("f0"), {QStringLiteral("f0")}, QStringLiteral("f0"), {}},
        {QStringLiteral("报告"), {QStringLiteral("报告"), QStringLiteral("f0")}, QStringLiteral("报告"), {}},
        {QStringLiteral("f0"), {QStringLiteral("f0"), QStringLiteral("报告")}, QStringLiteral("f0"), {}},
        {QStringLiteral("https://example.test/a?b=1"),
         {QStringLiteral("https://example.test/a?b=1"), QStringLiteral("f0"), QStringLiteral("报告")},
         QStringLiteral("f0"),
         {QUrl(QStringLiteral("https://example.test/a?b=1"))}},
        {QStringLiteral("HTTP://example.test"),
         {QStringLiteral("HTTP://example.test"), QStringLiteral("https://example.test/a?b=1"), QStringLiteral("f0"),
          QStringLiteral("报告")},
         QStringLiteral("HTTP://example.test"),
         {}},
        {QString(),
         {QString(), QStringLiteral("HTTP://example.test"), QStringLiteral("https://example.test/a?b=1"),
          QStringLiteral("f0"), QStringLiteral("报告")},
         QString(),
         {}},
    };
    // The steps build on each other through the stored history and the title, so their order is
    // part of the expected values.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.text.toStdString());
        // Without this, the addresses of earlier steps would be compared too, and the steps after
        // the https one would fail.
        opener->opened.clear();
        submit(page, s.text);
        EXPECT_EQ(Settings::searchHistory(), s.history);
        EXPECT_EQ(c().read(searchTitleProvider), s.title);
        EXPECT_EQ(opener->opened, s.opened);
    }
    // An empty submission empties the results; the field is empty, so the history shows again.
    EXPECT_EQ(page->resultsState(), 1);
    EXPECT_TRUE(page->sections()->isVisible());
    // One card for each different text submitted: "f0", "报告", the two addresses and the empty
    // text. Six submissions give five, because "f0" came twice.
    ASSERT_EQ(page->historyCards().size(), 5);
    // A history card searches its entry without changing the history.
    QPushButton *card = nullptr;
    // Found by its accessible name, since a card's place follows the history: "报告" is the last of
    // the five by now.
    for (QPushButton *b : page->historyCards())
        if (b->accessibleName() == QStringLiteral("报告"))
            card = b;
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton);
    // The result states as these tests meet them: 0 while the first page is on its way, 1 with
    // nothing to list, 2 with rows.
    ASSERT_TRUE(waitFor([&] { return page->resultsState() == 2; }));
    EXPECT_EQ(page->field()->text(), QStringLiteral("报告"));
    EXPECT_FALSE(page->sections()->isVisible());
    // Still five, and the click is therefore not handled as another submission, which would have
    // moved the entry to the front.
    EXPECT_EQ(Settings::searchHistory().size(), 5);
    // The clear icon empties the field and the title; "清空历史记录" empties the history.
    QTest::mouseClick(page->clearButton(), Qt::LeftButton);
    // The field and the title are read straight after the click: both are emptied within it.
    // Clearing the stored history takes longer and is waited for below, together with the cards
    // that follow it.
    EXPECT_TRUE(page->field()->text().isEmpty());
    EXPECT_TRUE(c().read(searchTitleProvider).isEmpty());
    QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("clearHistoryButton")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return Settings::searchHistory().isEmpty() && page->historyCards().isEmpty(); }));
}

TEST_F(SearchTest, OnlyWebAddressesOpenAndHotTitlesAreEncodedAsWd)
{
    struct Site {
        const char *url;
        bool opens;
    } sites[] = {{"http://a.test/x", true},
                 {"https://a.test/x", true},
                 {"HTTPS://a.test/", true},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},
                 {"qvapp://open", false},
                 {"https://", false},
                 {"", false}};
    for (const Site &s : sites) {
        opener->opened.clear();
        // The return value and the recorded openings are checked separately, so neither a true
        // without an opening nor an opening reported as false can pass.
        EXPECT_EQ(SearchPage::_openWeb(QString::fromLatin1(s.url)), s.opens) << s.url;
        EXPECT_EQ(opener->opened.size(), s.opens ? 1 : 0) << s.url;
    }
    // Each title holds a character that has a meaning in an address. Left as it is, "a&b=c" would
    // give the query wd=a&b=c, which is two parameters, and "x#y" would lose its end to the
    // fragment.
    for (const QString &title : {QStringLiteral("a&b=c"), QStringLiteral("x#y"), QStringLiteral("two words"),
                                 QStringLiteral("纪录片 + 音乐")}) {
        const QUrl url = SearchPage::hotSearchUrl(title);
        // Asks for full decoding because the default form of queryItemValue() can leave some
        // characters percent-encoded, which would not compare equal to the title.
        EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("wd"), QUrl::FullyDecoded), title);
        EXPECT_EQ(QUrlQuery(url).queryItems().size(), 1) << title.toStdString();
        EXPECT_TRUE(url.fragment().isEmpty());
    }
    // Cards open the same way.
    auto *page = openSearch();
    ASSERT_TRUE(page);
    // Opening the page is not part of the count; the two clicks that follow must account for both
    // entries, in the order of the clicks.
    opener->opened.clear();
    QTest::mouseClick(page->hotCards().value(0), Qt::LeftButton);
    QTest::mouseClick(page->siteCards().value(0), Qt::LeftButton);
    ASSERT_EQ(opener->opened.size(), 2);
    // The card's accessible name is its title, so the expected address is built with the same
    // function that the loop above has checked.
    EXPECT_EQ(opener->opened[0], SearchPage::hotSearchUrl(page->hotCards()[0]->accessibleName()));
    EXPECT_EQ(opener->opened[1].scheme(), QStringLiteral("https"));
}

// Walks one title through its pages, then puts a later title over a stalled earlier one, and ends
// with a request that gets no reply. The parts share one page, so the title of each part replaces
// that of the part before.
TEST_F(SearchTest, TitleSearchAppendsUntilAnEmptyPageAndDropsEarlierTitles)
{
    makeFolder("搜索夹", 65);
    auto *page = openSearch();
    ASSERT_TRUE(page);
    // Forgets the requests made while the page opened, so that the submission alone accounts for
    // the single title search expected below.
    service().clearLog();
    submit(page, QStringLiteral("f"));
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 30; }));
    // The page shows this notifier's state. Calling loadMore() on it fetches the next page without
    // scrolling the list.
    auto results = c().notifierPtr(searchCloudFilesProvider);
    const auto asked = service().requestsTo("/cloudFile/searchCloudFile/searchTitle");
    // Exactly one: the submission and the page that reacts to the new title must not both fetch
    // the first page.
    ASSERT_EQ(asked.size(), 1u);
    // The leading keys are compared as text, so their order counts as well as their values.
    EXPECT_EQ(leadingKeys(asked[0].json(), 4), R"({"page":0,"size":30,"title":"f","condition":0})");
    // Pages of 30, then a short one (which does not end the paging), then an empty one.
    const Json params{{"title", "f"}};
    EXPECT_EQ(awaitTask(results->loadMore(params)), RefreshResult::success);
    EXPECT_EQ(results->state()->size(), 60);
    EXPECT_EQ(awaitTask(results->loadMore(params)), RefreshResult::success);
    // The 65 files made above fill two pages of 30 and leave a rest. The bounds only ask that the
    // third page is neither empty nor full, which is what makes the next call the one that finds
    // the end.
    const qsizetype all = results->state()->size();
    EXPECT_GT(all, 60);
    EXPECT_LT(all, 90);
    EXPECT_EQ(awaitTask(results->loadMore(params)), RefreshResult::noMore);
    // The empty page added nothing and removed nothing, and the model shows the same rows as the
    // notifier holds.
    EXPECT_EQ(page->model()->rowCount(), all);
    // A file whose record changed between pages (starred) is not listed twice.
    const CloudFileRow first = results->state()->front();
    // Written straight to the database, so the client learns of the change only from the next
    // fetch and still holds the old row until then.
    service().withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE dev_files SET star = 1 WHERE id = ?"));
        q.addBindValue(qlonglong(first->getFileId()));
        q.exec();
    });
    // The refresh replaces the rows with the first page and loadMore() appends the second; the ids
    // of both are then compared as one list.
    awaitTask(results->refresh(params));
    awaitTask(results->loadMore(params));
    QList<qint64> ids;
    for (const CloudFileRow &r : *results->state())
        ids.push_back(r->getFileId());
    EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()).size(), ids.size());

    // A stalled page of an earlier title never reaches a later title's results.
    service().setFault({.kind = dev::Fault::Stall,
                        .stallMs = 5000,
                        .pathPrefix = "/cloudFile/searchCloudFile/searchTitle",
                        .times = 1});
    // The stall is used up by this one request. The next title's request passes at once and
    // overtakes it, which is the order of replies the check needs.
    submit(page, QStringLiteral("f00"));
    EXPECT_EQ(page->resultsState(), 0) << "progress while the first page comes";
    submit(page, QStringLiteral("f01"));
    // At this point the rows of "f01" are shown while the reply for "f00" may still be
    // outstanding.
    ASSERT_TRUE(waitFor([&] { return page->resultsState() == 2; }));
    // A real socket stall, which no fake clock shortens: wait until its reply has landed.
    ASSERT_TRUE(test::settle(harness->http()));
    // Guards the loop below, which would check nothing on an empty list.
    ASSERT_GE(page->model()->rowCount(), 1);
    for (int i = 0; i < page->model()->rowCount(); ++i)
        EXPECT_TRUE(page->model()->rowAt(i)->getFileTitle().contains(QStringLiteral("f01")));
    // A search without reply shows what a refused one shows, not endless progress.
    service().setFault({.kind = dev::Fault::Drop, .pathPrefix = "/cloudFile/searchCloudFile/searchTitle", .times = 1});
    submit(page, QStringLiteral("f02"));
    ASSERT_TRUE(waitFor([&] { return page->resultsState() == 1; }));
}

TEST_F(SearchTest, ResultReportsOfTheSheetRemoveOnlyDeletes)
{
    makeFolder("删除夹", 3);
    // The page hands its callback to the sheet. Keeping it here lets the test report results as
    // the sheet would, without building one.
    std::function<void(CloudFileOperationAction, QString)> report;
    QList<CloudFileOperationAction> offered;
    // Stands in for the sheet and holds references to this test's locals, so it has to be taken
    // out again before they go.
    fileSheet = [&](QWidget *, CloudFileRow, QList<CloudFileOperationAction> ops, FileOperationSheet::Report r) {
        offered = ops;
        report = std::move(r);
    };
    auto *page = openSearch();
    ASSERT_TRUE(page);
    submit(page, QStringLiteral("f0"));
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 3; }));
    // The key is read before anything is removed, because row 1 is another file after the
    // deletion.
    const qint64 second = page->model()->keyAt(1);
    page->list()->moreRow(1, {});
    ASSERT_TRUE(report);
    EXPECT_EQ(offered,
              (QList<CloudFileOperationAction>{CloudFileOperationAction::delete_, CloudFileOperationAction::download}));
    // An error and a star report leave the rows as they are; of the three reports sent here, the
    // delete takes a row away, and it is the one the sheet was opened for.
    report(CloudFileOperationAction::error, QStringLiteral("失败"));
    report(CloudFileOperationAction::star, {});
    EXPECT_EQ(page->model()->rowCount(), 3);
    report(CloudFileOperationAction::delete_, {});
    EXPECT_EQ(page->model()->rowCount(), 2);
    EXPECT_EQ(page->model()->rowOfKey(second), -1);
    // The fixture outlives the locals this hook refers to.
    fileSheet = {};
}

TEST_F(SearchTest, FolderSearchShowsHandedRowsUntilAResultAndPagesByTheReversedFlag)
{
    const qint64 folder = makeFolder("夹子", 45);
    // The tab's folder list is fetched again so that the folder just made can be opened from it.
    awaitTask(c().notifier(mianFolderCloudFileProvider).refresh());
    auto *routed = openFromTab(QStringLiteral("夹子"));
    ASSERT_TRUE(routed);
    std::function<void(CloudFileOperationAction, QString)> report;
    fileSheet = [&](QWidget *, CloudFileRow, QList<CloudFileOperationAction>, FileOperationSheet::Report r) {
        report = std::move(r);
    };
    // The requests made while the tab and the folder were loading are forgotten here; from now on
    // an empty log proves that the rows were handed over and not searched.
    service().clearLog();
    awaitTask(routed->menuChosen(int(CloudFileMenuAction::search)));
    CloudFileFolderSearchChildPage *page = nullptr;
    ASSERT_TRUE(waitFor([&] { return (page = topPage<CloudFileFolderSearchChildPage>(window.get())) != nullptr; }));
    turn();
    // The folder has 45 files and its page has loaded the first 30, so the search page starts with
    // those 30.
    EXPECT_EQ(page->model()->rowCount(), 30) << "the folder page's rows";
    EXPECT_FALSE(page->showsResults());
    EXPECT_FALSE(page->list()->options().showStar) << "result rows without the heart";
    EXPECT_EQ(page->field()->placeholderText(), QStringLiteral("搜索夹子中的内容"));
    EXPECT_TRUE(service().requestsTo("/cloudFile/searchCloudFile").empty());
    // The handed-over rows stand still: neither pull asks anything.
    PullToRefreshList *pull = page->list()->pull();
    pull->startRefresh();
    pull->startLoad();
    turn();
    // An inactive header shows that the pull was turned down at once and is not left waiting for a
    // reply.
    EXPECT_EQ(pull->headerMode(), IndicatorMode::inactive);
    EXPECT_TRUE(service().requestsTo("/cloudFile/searchCloudFile").empty());
    // A delete before any result removes the handed-over row here, never the folder page's.
    const qint64 handed = page->model()->keyAt(2);
    page->list()->moreRow(2, {});
    ASSERT_TRUE(report);
    report(CloudFileOperationAction::delete_, {});
    EXPECT_EQ(page->model()->rowCount(), 29);
    EXPECT_EQ(page->model()->rowOfKey(handed), -1);
    // Each page has a list of its own: 29 rows here and still 30 on the folder page underneath.
    EXPECT_EQ(routed->model()->rowCount(), 30);

    // The submission brings a full page of 30 and leaves noMore true. The next page brings the
    // remaining 15, a short page, and turns it false.
    struct Step {
        bool load;
        int shown;
        bool more; // the reversed flag: a further page may follow
    } steps[] = {{false, 30, true}, {true, 45, false}};
    page->field()->setText(QStringLiteral("f"));
    for (const Step &s : steps) {
        // The next page is asked for with the title and folder of the submission; in the first
        // step submit() takes the title from the field.
        if (s.load)
            awaitTask(c().notifierPtr(searchFolderChildProvider)->loadMore(Json{{"title", "f"}, {"folderId", folder}}));
        else
            awaitTask(page->submit());
        turn();
        EXPECT_EQ(page->model()->rowCount(), s.shown);
        EXPECT_EQ(c().notifier(searchFolderChildProvider).noMore, s.more);
    }
    const auto asked = service().requestsTo("/cloudFile/searchCloudFile");
    // The second page is in the log too, so only the first request, the one with page 0, is looked
    // at.
    ASSERT_GE(asked.size(), 1u);
    // (The transport puts "other" after the view model's keys.)
    EXPECT_EQ(leadingKeys(asked[0].json(), 2), R"({"page":0,"size":30})");
    // Compared as text: the folder id is sent as a number, without quotes, and stands before the
    // title.
    EXPECT_EQ(asked[0].json()["other"].dump(),
              std::string(R"({"folderId":)") + std::to_string(folder) + R"(,"title":"f"})");
    EXPECT_EQ(asked[0].json()["searchType"], 9);
    // Rename and star reports change the shown row; delete removes the file's row, whatever
    // its position is now.
    const CloudFileRow third = page->model()->rowAt(2);
    // Called directly with the row taken before the change, as a sheet that has been open for a
    // while would do.
    page->onSheetResult(third, CloudFileOperationAction::rename, QStringLiteral("新名.txt"));
    EXPECT_EQ(page->model()->rowAt(page->model()->rowOfKey(third->getFileId()))->getFileTitle(),
              QStringLiteral("新名.txt"));
    // The list now holds a renamed row in place of the one passed here, so the deletion has to
    // match by file id. 45 rows become 44.
    page->onSheetResult(third, CloudFileOperationAction::delete_, {});
    EXPECT_EQ(page->model()->rowCount(), 44);
    EXPECT_EQ(page->model()->rowOfKey(third->getFileId()), -1);
    // An empty submission searches an empty title; the clear icon keeps the results.
    page->field()->clear();
    // The cleared field alone changes nothing on the page; it is the submission that sends the
    // empty title.
    awaitTask(page->submit());
    EXPECT_TRUE(page->showsResults());
    // Results are pulled.
    const std::size_t searched = service().requestsTo("/cloudFile/searchCloudFile").size();
    // With results shown the pull is live: one more request than before, and a header that leaves
    // its processing state. The log was not cleared, hence the comparison with the earlier count.
    pull->startRefresh();
    EXPECT_TRUE(waitFor([&] {
        return service().requestsTo("/cloudFile/searchCloudFile").size() == searched + 1
            && pull->headerMode() != IndicatorMode::processing;
    }));
    // Released before the captured report goes out of scope.
    fileSheet = {};
}

// Through the real pages: search a folder from the files tab and open it from the results, page
// down, un-star a file on "/myStar", delete two files, restore one on "/dirty" and find it back
// in its folder; devservice's state is checked after each step. Starring itself joins through
// the row's sheet, which another area builds: the file is starred on the service here.
TEST_F(SearchTest, EndToEndSearchStarAndBin)
{
    // 45 files are more than one page of 30, so opening the folder and paging down are separate
    // steps below.
    const qint64 folder = makeFolder("旅行相册", 45);
    awaitTask(c().notifier(mianFolderCloudFileProvider).refresh());
    // Key presses are sent to the field and the list further down, so the window is brought up and
    // given a chance to become active first.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    (void)QTest::qWaitForWindowActive(window.get(), 2000);
    auto *tab = topPage<MainFilePage>(window.get());
    ASSERT_TRUE(tab);
    QTest::mouseClick(tab->findChild<QToolButton *>(QStringLiteral("searchButton")), Qt::LeftButton);
    SearchPage *search = nullptr;
    ASSERT_TRUE(waitFor([&] { return (search = topPage<SearchPage>(window.get())) && search->pageState() == 1; }));
    EXPECT_EQ(router->location(), QStringLiteral("/search"));
    search->field()->setFocus();
    search->field()->insert(QStringLiteral("旅行")); // typed (key events carry ASCII only)
    QTest::keyClick(search->field(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return search->resultsState() == 2; }));
    EXPECT_EQ(Settings::searchHistory().value(0), QStringLiteral("旅行"));
    // rowOfKey() gives -1 for a file that is not listed, so this also checks that the folder
    // itself was found and not just its files.
    const int found = search->model()->rowOfKey(folder);
    ASSERT_GE(found, 0);
    QListView *rv = search->list()->view();
    // The event goes to the viewport because visualRect() is given in the viewport's coordinates.
    QTest::mouseClick(rv->viewport(), Qt::LeftButton, {}, rv->visualRect(search->model()->index(found)).center());
    CloudFileChildPage *page = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // The folder id is checked along with the row count, so that a different folder page on
        // top cannot satisfy the wait.
        page = topPage<CloudFileChildPage>(window.get());
        return page && page->folder()->getFileId() == folder && page->model()->rowCount() == 30;
    }));
    QListView *v = page->list()->view();
    v->setFocus();
    // End moves to the last loaded row, and reaching it makes the list fetch the rest: 30 rows
    // become 45.
    QTest::keyClick(v, Qt::Key_End);
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 45; }));

    // Un-star on "/myStar".
    const qint64 starred = page->model()->keyAt(5);
    // The star is written to the database only; the starred page fetches its list afterwards and
    // finds it there.
    service().withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE dev_files SET star = 1 WHERE id = ?"));
        q.addBindValue(qlonglong(starred));
        q.exec();
    });
    router->go(QStringLiteral("/myStar"));
    StarPage *stars = nullptr;
    ASSERT_TRUE(waitFor([&] { return (stars = topPage<StarPage>(window.get())) && stars->shownState() == 2; }));
    const int row = stars->model()->rowOfKey(starred);
    ASSERT_GE(row, 0);
    QListView *sv = stars->list()->view();
    // With Control held, a click starts the selection and does not open the file.
    QTest::mouseClick(sv->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      sv->visualRect(stars->model()->index(row)).center());
    ASSERT_TRUE(stars->selection()->mode());
    QTest::mouseClick(stars->selectionHeader()->button(SelectionOperation::star), Qt::LeftButton);
    // Waits for both sides, the record on the service and the row on the page, as either may
    // change first.
    ASSERT_TRUE(waitFor([&] { return fileRow(starred)->star == 0 && stars->model()->rowOfKey(starred) < 0; }));

    // Delete two files of the folder, restore one on "/dirty".
    router->go(QStringLiteral("/file"));
    // page and v are taken anew: the earlier pointers belong to the visit before "/myStar".
    page = openFromTab(QStringLiteral("旅行相册"));
    ASSERT_TRUE(page);
    v = page->list()->view();
    // Both ids are kept before the deletion, since rows 0 and 1 are other files afterwards. They
    // are what the bin and the folder are searched for.
    const qint64 a = page->model()->keyAt(0), b = page->model()->keyAt(1);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      v->visualRect(page->model()->index(0)).center());
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      v->visualRect(page->model()->index(1)).center());
    QTest::mouseClick(page->selectionHeader()->button(SelectionOperation::delete_), Qt::LeftButton);
    QPushButton *ok = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // Every button of that name in the window is looked at, and only one that is visible is
        // taken, because a hidden one would not answer the question being asked.
        for (QPushButton *btn : window->findChildren<QPushButton *>(QStringLiteral("okButton")))
            if (btn->isVisible())
                ok = btn;
        return ok != nullptr;
    }));
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return fileRow(a)->dirty == 1 && fileRow(b)->dirty == 1; }));
    router->go(QStringLiteral("/dirty"));
    DirtyTaskPage *bin = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // A page that has rows is not enough; the wait lasts until the deleted file is among them.
        return (bin = topPage<DirtyTaskPage>(window.get())) && bin->shownState() == 2 && bin->model()->rowOfKey(a) >= 0;
    }));
    QListView *bv = bin->list()->view();
    QTest::mouseClick(bv->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      bv->visualRect(bin->model()->index(bin->model()->rowOfKey(a))).center());
    // Exactly one id, so that the restore cannot take the second file along.
    ASSERT_EQ(bin->selection()->selectedIds(), (QList<qint64>{a}));
    QTest::mouseClick(bin->selectionHeader()->button(SelectionOperation::resume), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return fileRow(a)->dirty == 0 && bin->model()->rowOfKey(a) < 0; }));
    // The second file stays deleted in the database and listed in the bin, which shows that the
    // restore followed the selection.
    EXPECT_EQ(fileRow(b)->dirty, 1);
    EXPECT_GE(bin->model()->rowOfKey(b), 0);

    // The restored file is back in its folder.
    router->go(QStringLiteral("/file"));
    page = openFromTab(QStringLiteral("旅行相册"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return page->model()->rowOfKey(a) >= 0; }));
    // The folder lists the restored file and still leaves out the one that remains in the bin.
    EXPECT_EQ(page->model()->rowOfKey(b), -1);
}

// Pictures of the search, starred and bin screens (run under Xvfb with QV_SCREENSHOT_DIR set).
TEST_F(SearchTest, Screenshots)
{
    // GTEST_SKIP leaves the test at once, so without the variable nothing below runs and no folder
    // is made.
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "QV_SCREENSHOT_DIR not set";
    // Handles pending events before the grab, so the picture has the latest layout. The directory
    // must exist already, as saving a pixmap does not create it.
    auto shot = [&](const char *name) {
        turn(5);
        window->grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    };
    awaitTask(MyI18n::loadTranslationsFor(QStringLiteral("zh")));
    makeFolder("季度报告", 12);
    awaitTask(c().notifier(mianFolderCloudFileProvider).refresh());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const char *h : {"季度", "发票 2024", "https://example.test", "旅行照片", "合同"})
        awaitTask(Settings::addSearchHistory(QString::fromUtf8(h)));
    auto *search = openSearch();
    ASSERT_TRUE(search);
    QTest::qWait(600);
    shot("s1_search_page");
    submit(search, QStringLiteral("f0"));
    ASSERT_TRUE(waitFor([&] { return search->resultsState() == 2; }));
    QTest::qWait(600);
    shot("s2_search_results");
    router->go(QStringLiteral("/file"));
    auto *page = openFromTab(QStringLiteral("季度报告"));
    ASSERT_TRUE(page);
    // Opens the folder search with the page's rows directly, without going through the menu.
    showCloudFileFolderChildSearchPage(page, page->folder(), page->model()->rows());
    QTest::qWait(800);
    shot("s3_folder_search_handed_rows");
    service().withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // The two patterns share no title: files starting with "f0" are starred and those starting
        // with "f1" are deleted, which gives both the starred page and the bin something to show.
        q.prepare(QStringLiteral("UPDATE dev_files SET star = 1 WHERE owner = ? AND title LIKE 'f0%'"));
        q.addBindValue(qlonglong(demoId));
        q.exec();
        q.prepare(QStringLiteral("UPDATE dev_files SET dirty = 1 WHERE owner = ? AND title LIKE 'f1%'"));
        q.addBindValue(qlonglong(demoId));
        q.exec();
    });
    router->go(QStringLiteral("/myStar"));
    StarPage *stars = nullptr;
    ASSERT_TRUE(waitFor([&] { return (stars = topPage<StarPage>(window.get())) && stars->shownState() == 2; }));
    // Starts the selection at row 0 and adds row 2, leaving an unselected row between them in the
    // picture.
    stars->selection()->longTap(0);
    stars->selection()->toggle(2);
    QTest::qWait(800); // past the folder rows' 666 ms fade
    shot("s4_starred_selection");
    router->go(QStringLiteral("/dirty"));
    DirtyTaskPage *bin = nullptr;
    ASSERT_TRUE(waitFor([&] { return (bin = topPage<DirtyTaskPage>(window.get())) && bin->shownState() == 2; }));
    QTest::qWait(600);
    shot("s5_bin");
    bin->selection()->longTap(0);
    QTest::qWait(400);
    shot("s5_bin_selection");
    bin->selection()->setMode(false);
    // Not awaited, because it waits for the answer to its question. The question is photographed
    // first and then cancelled, so the bin keeps its files.
    spawn(bin->cleanDirty());
    QTest::qWait(600);
    shot("s6_bin_empty_question");
    for (QPushButton *b : window->findChildren<QPushButton *>(QStringLiteral("cancelButton")))
        if (b->isVisible())
            b->click();
    QTest::qWait(300);
}
