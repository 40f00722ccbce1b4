// Share links: the success sheet (one create per showing, the text copied before any tap, the
// share sheet), the operation sheet (copy again, cancel), the list of the user's links as a table
// of link counts, and the "我的分享" page.
#include "share_fixture.h"

#include "framework/async.h"
#include "framework/ui/loading_overlay_widget.h"
#include "ui/home/share_clipboard.h"
#include "ui/share/bottom_dialog_view_model.h"
#include "ui/share/my_share_page.h"
#include "ui/share/share_cloud_file_list.h"
#include "ui/share/share_dialogs.h"
#include "utils/share_utils.h"
#include "framework/ui/pull_to_refresh.h"
#include "widget/placeholder_widgets.h"

#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QPushButton>

using namespace qv;
using namespace qv::test;

namespace {

// A row as a file list would hand it over, built without a listing; callers pass the id that
// addFile() returned, so the row and the service speak of the same file.
CloudFileRow listRow(qint64 id, const QString &title)
{
    CloudFileData d;
    d.fileId = id;
    d.title = title;
    d.type = 5;
    return std::make_shared<const CloudFileData>(d);
}

// The two optionals tell two things apart: the outer one stays empty while the sheet is open, and
// the inner one is what the sheet closed with, which may itself be empty. The arguments are taken
// by value and the result slot is shared, because the coroutine outlives the call that starts it.
QCoro::Task<> openSuccess(QWidget *w, QList<CloudFileRow> rows, std::shared_ptr<std::optional<std::optional<bool>>> out)
{
    *out = co_await showBottomShareSuccessDialog(w, std::move(rows));
}

QCoro::Task<> openOperation(QWidget *w, ShareCloudFile share, std::shared_ptr<std::optional<std::optional<bool>>> out)
{
    *out = co_await showBottomShareOperationDialog(w, std::move(share));
}

} // namespace

class ShareLinksTest : public ShareTest
{
};

TEST_F(ShareLinksTest, SuccessSheetMakesOneLinkPerShowingAndCopiesItBeforeAnyTap)
{
    const qint64 a = addFile(0, "a.txt", 1), b = addFile(0, "b.txt", 2), c3 = addFile(0, "c.txt", 3);
    auto out = std::make_shared<std::optional<std::optional<bool>>>();
    // The rows go in as b, a, c although the files were made as a, b, c, so the id check below can
    // tell the order of selection from the order of creation.
    spawn(openSuccess(window.get(),
                      {listRow(b, QStringLiteral("b.txt")), listRow(a, QStringLiteral("a.txt")),
                       listRow(c3, QStringLiteral("c.txt"))},
                      out));
    _ShowBottomShareSucessDialog *s = nullptr;
    // The sheet is on screen before the service has answered, so finding it is not enough; the
    // text exists only once the create has succeeded.
    ASSERT_TRUE(waitFor([&] {
        s = top<_ShowBottomShareSucessDialog>();
        return s && s->shareText();
    }));
    const auto reqs = sent("/cloudFile/shareCloudFile");
    ASSERT_EQ(reqs.size(), 1u);
    const dev::Json body = reqs[0].json();
    // The expected names are not in alphabetical order: the order in which the keys are sent is
    // part of the check, so a key added, dropped or moved fails here.
    EXPECT_EQ(keysOf(body),
              (std::vector<std::string>{"cloudFileIds", "shareTime", "password", "subTitle", "title", "img"}));
    EXPECT_EQ(body["cloudFileIds"], dev::Json::array({b, a, c3})) << "selection order";
    // The request must carry this exact constant whenever the test runs; the current time would
    // fail.
    EXPECT_EQ(body["shareTime"], 1707726953897LL);
    EXPECT_EQ(body["password"], "");
    EXPECT_EQ(body["subTitle"], "");
    // The link is titled after the first row selected, b.txt, although three files are shared and
    // a.txt was made first.
    EXPECT_EQ(body["title"], "b.txt");
    EXPECT_TRUE(body["img"].is_null());

    const QString text = *s->shareText();
    // Nothing has been clicked yet, so this single write can only come from the sheet itself.
    EXPECT_EQ(clipboard->value, text);
    EXPECT_EQ(clipboard->writes, 1);
    const QString code = ShareClipboard::shareCode(text);
    ASSERT_FALSE(code.isEmpty());
    EXPECT_TRUE(shareCodeList().contains(code)) << "the watcher must not offer the user's own link";
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nb.txt\r\n")));

    // Rebuilds (window size, a rebuild request) send nothing and copy nothing.
    window->resize(520, 700);
    // turn() and drain() give the rebuild, and any request it might start, the time to show;
    // without them the counts below would hold even if a rebuild created a second link.
    s->markNeedsBuild();
    turn();
    drain();
    EXPECT_EQ(sent("/cloudFile/shareCloudFile").size(), 1u);
    EXPECT_EQ(clipboard->writes, 1);
    EXPECT_EQ(shareCodeList().size(), 1);

    auto *share = s->findChild<QPushButton *>(QStringLiteral("shareButton"));
    ASSERT_TRUE(share);
    EXPECT_TRUE(share->isVisible());
    EXPECT_FALSE(s->findChild<LoadingWidget *>(QStringLiteral("loading"))->isVisible());
    const int toastsBeforeShare = toasts();
    QTest::mouseClick(share, Qt::LeftButton);
    EXPECT_EQ(sheet->shared, QStringList{text});
    EXPECT_GT(toasts(), toastsBeforeShare) << "the share is seen to happen";

    // The link copied is there to read, to copy again and to open.
    auto *link = s->findChild<QLineEdit *>(QStringLiteral("linkText"));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isVisible());
    EXPECT_EQ(link->text(), text);
    EXPECT_TRUE(link->isReadOnly());
    // The clipboard still holds the same text from the opening of the sheet; emptying it first
    // makes the next comparison prove that the button wrote it again.
    clipboard->value.clear();
    QTest::mouseClick(s->findChild<QPushButton *>(QStringLiteral("copyButton")), Qt::LeftButton);
    EXPECT_EQ(clipboard->value, text);
    auto opener = std::make_shared<FakeUrlOpener>();
    // The fake opener must be in place before the click, so that the address is recorded in a list
    // instead of being opened.
    Platform<UrlOpener>::set(opener);
    auto *open = s->findChild<QPushButton *>(QStringLiteral("openButton"));
    ASSERT_TRUE(open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_TRUE(opener->opened[0].scheme().startsWith(QStringLiteral("http")));
    // The address opened is only a piece of the copied text, which also has the title on a line of
    // its own, so this looks for containment and not equality.
    EXPECT_TRUE(text.contains(opener->opened[0].toString())) << opener->opened[0].toString().toStdString();
    Platform<UrlOpener>::set(nullptr);
    EXPECT_FALSE(out->has_value()) << "nothing closes the sheet";
}

TEST_F(ShareLinksTest, RefusedOrUnansweredCreateKeepsTheSpinnerAndCopiesNothing)
{
    const qint64 a = addFile(0, "a.txt", 1);
    // Both failures leave the sheet in the same state and differ only in the toast: a refusal
    // raises one, while a request left without a reply stays silent.
    struct Case {
        const char *name;
        dev::Fault::Kind kind;
        bool toast;
    } const cases[] = {{"refused", dev::Fault::CodeInBody, true}, {"no reply", dev::Fault::Drop, false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // The log is emptied for each case because the wait below looks for exactly one create.
        service().clearLog();
        const int toastsBefore = toasts();
        // Set before the sheet opens, since the sheet sends the create by itself as it is shown.
        // It applies to one request only.
        service().setFault({.kind = k.kind, .code = 500, .pathPrefix = "/cloudFile/shareCloudFile", .times = 1});
        auto out = std::make_shared<std::optional<std::optional<bool>>>();
        spawn(openSuccess(window.get(), {listRow(a, QStringLiteral("a.txt"))}, out));
        // The log shows only that the request has reached the service. drain() follows so that the
        // outcome is in before the checks that nothing was copied.
        ASSERT_TRUE(waitFor([&] { return sent("/cloudFile/shareCloudFile").size() == 1; }));
        drain();
        auto *s = top<_ShowBottomShareSucessDialog>();
        ASSERT_TRUE(s);
        EXPECT_FALSE(s->shareText());
        EXPECT_TRUE(s->findChild<LoadingWidget *>(QStringLiteral("loading"))->isVisible());
        EXPECT_FALSE(s->findChild<QPushButton *>(QStringLiteral("shareButton"))->isVisible());
        EXPECT_EQ(clipboard->writes, 0);
        EXPECT_TRUE(shareCodeList().isEmpty());
        // Comparing the two booleans checks both directions: a missing toast fails the refused
        // case, and a stray one fails the case without reply.
        EXPECT_EQ(toasts() > toastsBefore, k.toast) << lastToast().toStdString();
        // The sheet does not close after a failed create, so it is popped by hand; otherwise the
        // next case could find this one on top.
        s->pop();
        turn();
        service().clearFault();
    }
}

TEST_F(ShareLinksTest, OperationSheetCopiesAgainAndClosesOnlyOnASuccessfulCancel)
{
    const qint64 a = addFile(0, "a.txt", 1);
    addLinks(1, a, "pw12");
    // The sheet gets its link from this struct and not from a listing; the url is what the cancel
    // later sends as its data.
    ShareCloudFile share;
    share.url = QStringLiteral("QV_T00");
    share.title = QStringLiteral("link00");
    share.password = QStringLiteral("pw12");
    // The present moment is what makes the date label read "今天" below.
    share.shareTime = QDateTime::currentMSecsSinceEpoch();

    // The cancel that succeeds comes last: the two failed ones leave the link in place for it, and
    // it is the one case in which the sheet closes by itself.
    struct Case {
        const char *name;
        dev::Fault::Kind fault;
        bool closes;
    } const cases[] = {{"refused", dev::Fault::CodeInBody, false},
                       {"no reply", dev::Fault::Drop, false},
                       {"cancelled", dev::Fault::None, true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        service().clearLog();
        const int toastsBefore = toasts();
        if (k.fault != dev::Fault::None)
            service().setFault(
                {.kind = k.fault, .code = 500, .pathPrefix = "/cloudFile/shareCloudFile/operation", .times = 1});
        auto out = std::make_shared<std::optional<std::optional<bool>>>();
        spawn(openOperation(window.get(), share, out));
        turn();
        auto *s = top<_ShowBottomShareOperationDialog>();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->findChild<QLabel *>(QStringLiteral("date"))->text(), QStringLiteral("今天"));
        QTest::mouseClick(s->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return sent("/cloudFile/shareCloudFile/operation").size() == 1; }));
        const dev::Json body = sent("/cloudFile/shareCloudFile/operation")[0].json();
        EXPECT_EQ(keysOf(body), (std::vector<std::string>{"operationType", "data", "other"}));
        EXPECT_EQ(body["operationType"], 1);
        EXPECT_EQ(body["data"], "QV_T00");
        EXPECT_EQ(body["other"], dev::Json::object());
        drain();
        EXPECT_FALSE(Platform<LoadingOverlay>::get().isShowing()) << "the overlay goes in every case";
        if (k.closes) {
            // Asserted first, because the next line reads the inner value, which needs a finished
            // sheet. That value is true, which tells the opener that the link was cancelled.
            ASSERT_TRUE(out->has_value());
            EXPECT_EQ(**out, std::optional<bool>(true));
        } else {
            EXPECT_FALSE(out->has_value());
            EXPECT_EQ(toasts(), toastsBefore) << "a failed cancel shows nothing";
            // "分享" copies the text again and leaves the sheet open.
            const int writes = clipboard->writes;
            // The counter runs on through all cases, so the check is for one write more than
            // before the click, not for a fixed number.
            QTest::mouseClick(s->findChild<QPushButton *>(QStringLiteral("shareButton")), Qt::LeftButton);
            EXPECT_EQ(clipboard->writes, writes + 1);
            EXPECT_TRUE(clipboard->value.startsWith(ShareUtils::shareLink(QStringLiteral("QV_T00"))));
            EXPECT_FALSE(clipboard->value.contains(QStringLiteral("pw12"))) << "the password is not in the text";
            EXPECT_EQ(lastToast(), QStringLiteral("分享链接已复制到剪贴板"));
            EXPECT_FALSE(out->has_value());
            s->pop();
            turn();
        }
        service().clearFault();
    }
}

TEST_F(ShareLinksTest, LinkListPagesAsATableOfLinkCounts)
{
    const qint64 a = addFile(0, "a.txt", 1);
    // A page holds 30 links. With 45, the refresh brings 30 and the next page the other 15. With
    // exactly 30 the page is full, so noMore stays false and only the empty second page reveals
    // the end. With 12 or none the short first page already sets noMore.
    struct Case {
        int links;
        int afterRefresh;
        bool noMore;
        int afterLoad;
        RefreshResult load;
        const char *firstAfterLoad;
    } const cases[] = {
        {45, 30, false, 45, RefreshResult::success, "link14"}, // page 1 goes above page 0
        {30, 30, false, 30, RefreshResult::noMore, "link29"},
        {12, 12, true, 12, RefreshResult::noMore, "link11"},
        {0, 0, true, 0, RefreshResult::noMore, ""},
    };
    auto &links = c().notifier(shareCloudFileStateProvider);
    for (const auto &k : cases) {
        SCOPED_TRACE(k.links);
        // The cases share one service, so the links of the case before are deleted; clear() below
        // does the same for the rows held by the client.
        service().withDb([](QSqlDatabase &db) { QSqlQuery(db).exec(QStringLiteral("DELETE FROM dev_shares")); });
        addLinks(k.links, a);
        links.clear();
        EXPECT_EQ(awaitTask(links.refresh()), RefreshResult::success);
        EXPECT_FALSE(links.loading);
        EXPECT_EQ(links.state().size(), k.afterRefresh);
        EXPECT_EQ(links.noMore, k.noMore);
        EXPECT_EQ(awaitTask(links.loadMore()), k.load);
        EXPECT_EQ(links.state().size(), k.afterLoad);
        // An empty list has no front(), so the case without links skips this check.
        if (k.afterLoad > 0) {
            EXPECT_EQ(links.state().front().title, QString::fromLatin1(k.firstAfterLoad));
        }
    }
    // The last request comes from the case without links. Its refresh asked for page 0, so page 1
    // here shows that loadMore() still asks the service when noMore is already set.
    const dev::Json body = sentBody(sent("/cloudFile/searchShareCloudFile").back().json());
    EXPECT_EQ(body, (dev::Json{{"searchType", 0}, {"page", 1}, {"size", 30}, {"condition", 0}}));

    // A refused listing is an empty page; a listing without reply keeps the rows and ends loading.
    service().withDb([](QSqlDatabase &db) { QSqlQuery(db).exec(QStringLiteral("DELETE FROM dev_shares")); });
    addLinks(12, a);
    awaitTask(links.refresh());
    service().setFault({.kind = dev::Fault::Drop, .pathPrefix = "/cloudFile/searchShareCloudFile", .times = 1});
    EXPECT_EQ(awaitTask(links.refresh()), RefreshResult::fail);
    EXPECT_FALSE(links.loading);
    EXPECT_EQ(links.state().size(), 12);
    // The body is sent as written here: a failing code next to a well-formed page with no rows.
    // The listing goes by the page, so the refresh counts as a success, the 12 rows go, and a page
    // shorter than 30 sets noMore.
    service().setFault({.kind = dev::Fault::NotJson,
                        .body = R"({"code":500,"msg":"refused","pagination":{"data":[],"total":0}})",
                        .pathPrefix = "/cloudFile/searchShareCloudFile",
                        .times = 1});
    EXPECT_EQ(awaitTask(links.refresh()), RefreshResult::success);
    EXPECT_TRUE(links.state().isEmpty());
    EXPECT_TRUE(links.noMore);
    service().clearFault();

    // Log-out empties the list, passwords with it.
    addLinks(0, a);
    // The refused listing left no rows, so they are fetched again to give clear() something to
    // remove.
    awaitTask(links.refresh());
    links.clear();
    EXPECT_TRUE(links.state().isEmpty());
    // clear() turns loading back on, so an emptied list reads as not fetched yet and not as known
    // to have no links.
    EXPECT_TRUE(links.loading);
}

TEST_F(ShareLinksTest, MySharePageShowsLinksAndReloadsAfterACancel)
{
    const qint64 a = addFile(0, "a.txt", 1);
    addLinks(3, a, "ab12");
    showRouter();
    MySharePage *page = nullptr;
    ASSERT_TRUE(waitFor([&] {
        page = top<MySharePage>();
        return page && page->model() && page->model()->rowCount() == 3;
    }));
    turn();
    EXPECT_TRUE(page->list()->isVisible());
    // Read through the view's own model, so this also fails if the page's model was never attached
    // to the view.
    EXPECT_FALSE(page->list()->view()->model()->index(0, 0).data(Qt::DisplayRole).toString().isEmpty());
    EXPECT_EQ(page->model()->at(0).title, QStringLiteral("link02")) << "the service's order";
    // The expected date goes through the same local-time conversion instead of being a literal,
    // which could be a day off in another time zone.
    EXPECT_EQ(ShareCloudFileWidget::expiryText(page->model()->at(0).shareTime),
              QStringLiteral("到期:")
                  + QDateTime::fromMSecsSinceEpoch(4'000'000'000'000).toString(QStringLiteral("yyyy-MM-dd")));

    QListView *v = page->list()->view();
    // An item view receives its mouse events through the viewport, and visualRect() is in viewport
    // coordinates, so the click goes there.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(page->model()->index(0)).center());
    _ShowBottomShareOperationDialog *s = nullptr;
    ASSERT_TRUE(waitFor([&] { return (s = top<_ShowBottomShareOperationDialog>()) != nullptr; }));
    // Counted before the cancel, so that the later check finds exactly one reload caused by it.
    const auto before = sent("/cloudFile/searchShareCloudFile").size();
    QTest::mouseClick(s->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 2; }));
    EXPECT_EQ(sent("/cloudFile/searchShareCloudFile").size(), before + 1);
    EXPECT_EQ(sent("/cloudFile/searchShareCloudFile").back().json()["page"], 0);
    // The first row, link02, was the one clicked and cancelled, so link01 moves up.
    EXPECT_EQ(page->model()->at(0).title, QStringLiteral("link01"));
}

TEST_F(ShareLinksTest, MySharePageWithoutLinksShowsTheEmptyPlaceholder)
{
    showRouter();
    MySharePage *page = nullptr;
    // Before the first reply the list is empty as well; only loading turned off tells that there
    // really are no links.
    ASSERT_TRUE(waitFor([&] {
        page = top<MySharePage>();
        return page && !c().notifier(shareCloudFileStateProvider).loading;
    }));
    turn();
    EXPECT_TRUE(page->findChild<EmptyDataWidget *>(QStringLiteral("empty"))->isVisible());
    EXPECT_FALSE(page->list()->view()->isVisible()) << "the placeholder stands in the rows' place";
}
