// Received shares: the dialog's icon by kind, the page's selection rules, the size text, the
// save body and its outcomes, the empty listing and the shared-folder page; the album lists as
// tables of album counts, stale replies, and the album pages' order.
#include "share_fixture.h"

#include "databases/settings.h"
#include "file_helper/file_utils.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/pull_to_refresh.h"
#include "ui/album/album_pages.h"
#include "ui/album/album_providers.h"
#include "ui/home/share_clipboard.h"
#include "ui/share/share_info_page.h"
#include "ui/user/user_info_page.h"
#include "widget/placeholder_widgets.h"
#include "widget/svg_widget.h"

#include <QLabel>
#include <QListView>
#include <QTextDocument>
#include <QPushButton>

using namespace qv;
using namespace qv::test;

namespace {

// The router and the share are taken by value because openPage() spawns this coroutine and goes
// on; the copies in the coroutine frame stay valid across the co_await, whatever happens to the
// caller's locals.
QCoro::Task<> pushShare(std::shared_ptr<GoRouter> router, ShareCloudFile share)
{
    co_await router->push(QStringLiteral("/myShareInfo"), share);
}

// Lets a test start a refresh without waiting for it. `out` is shared between test and coroutine
// and stays empty until the refresh has finished, so has_value() doubles as the "done" flag.
// `holder` is a raw pointer and must outlive the refresh.
QCoro::Task<> refreshInto(albums::AlbumChildInChildsListStateNotifierProvider *holder, qint64 folderId,
                          std::shared_ptr<std::optional<RefreshResult>> out)
{
    Json params{{"folderId", folderId}};
    *out = co_await holder->refresh(std::move(params));
}

// Spawned by the tests rather than awaited, so that they can look up the dialog in the window
// while it is open and close it with popRoute().
QCoro::Task<> showDialog(QWidget *w, ShareCloudFile share)
{
    co_await showCenterShareFileDialog(w, std::move(share));
}

} // namespace

class ReceivedShareTest : public ShareTest
{
protected:
    // A share of the demo account over ids, made through the service.
    ShareCloudFile share(const QList<qint64> &ids, const std::string &password = "")
    {
        // The ids keep the caller's order. The ticking test relies on it: row i of the page stands
        // for the i-th id passed here.
        dev::Json list = dev::Json::array();
        for (qint64 id : ids)
            list.push_back(id);
        const dev::Json reply = awaitTask(harness->http().post(QStringLiteral("cloudFile/shareCloudFile"),
                                                               Json{{"cloudFileIds", list},
                                                                    {"shareTime", 0},
                                                                    {"password", password},
                                                                    {"subTitle", ""},
                                                                    {"title", ""},
                                                                    {"img", nullptr}}))
                                    .data;
        ShareCloudFile s = ShareCloudFile::fromJson(reply["data"]);
        // EXPECT rather than ASSERT, because a fatal GoogleTest assertion returns void and would
        // not compile in a function that returns a value. The same holds for the wait in
        // openPage().
        EXPECT_FALSE(s.url.isEmpty()) << reply.dump();
        return s;
    }
    // Pushes the share page and returns once its listing has ended either way, with rows or with
    // the empty placeholder. If the wait times out the result may be null, so callers assert it
    // before use.
    ShareInfoDetailsPage *openPage(const ShareCloudFile &s)
    {
        showRouter();
        spawn(pushShare(router, s));
        ShareInfoDetailsPage *page = nullptr;
        // The page is looked up again on each poll because the push is not awaited and the page
        // may not exist at first. Waiting for rows alone would time out for a listing that fails.
        EXPECT_TRUE(waitFor([&] {
            page = top<ShareInfoDetailsPage>();
            return page
                && (page->listView()->model()->rowCount() > 0
                    || page->findChild<NotShareDataWidget *>(QStringLiteral("empty"))->isVisible());
        }));
        turn();
        return page;
    }
};

TEST_F(ReceivedShareTest, TickingOrderDecidesTheSavedIdsAndTheTargetIsThePickersFolder)
{
    const qint64 target = makeFolder("target", 0);
    const qint64 a = addFile(0, "a.txt", 1), b = addFile(0, "b.txt", 2), d = addFile(0, "d.txt", 3);
    // Has to be stored before the save: the folderId in the save body is expected to be this
    // setting, not the root folder the shared files lie in.
    awaitTask(Settings::selectFolderId(std::optional<qint64>(target)));
    ShareInfoDetailsPage *page = openPage(share({a, b, d}));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->listView()->model()->rowCount(), 3);
    EXPECT_EQ(page->selection(), (QList<int>{0, 1, 2})) << "every row ticked when they first arrive";
    // Unticking and ticking again moves a row to the front: {0, 1, 2} becomes {0, 2}, then {1, 0,
    // 2}.
    page->toggle(1);
    page->toggle(1);
    EXPECT_EQ(page->selection(), (QList<int>{1, 0, 2}));
    // Forces a rebuild with the rows already present. Were the initial ticking repeated on each
    // build, the selection would fall back to {0, 1, 2}.
    page->markNeedsBuild();
    turn();
    EXPECT_EQ(page->selection(), (QList<int>{1, 0, 2})) << "a later build keeps the user's choice";
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("sizeButton"))->text(), QStringLiteral("30 B"));

    QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return top<ShareInfoDetailsPage>() == nullptr; })) << "success pops the page";
    // The page's listing uses the same path as the save, so the log holds more than one request
    // and the save is the last of them.
    const auto saves = sent("/cloudFile/shareCloudFile/operation");
    ASSERT_FALSE(saves.empty());
    const dev::Json body = saves.back().json();
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"operationType", "data", "other"}));
    EXPECT_EQ(body["operationType"], 5);
    const qint64 ids[] = {a, b, d};
    // The ids follow the selection {1, 0, 2}, not the row order, which gives b, a, d.
    EXPECT_EQ(body["data"], dev::Json::array({ids[1], ids[0], ids[2]}));
    EXPECT_EQ(keysOf(body["other"]), (std::vector<std::string>{"password", "url", "folderId"}));
    EXPECT_EQ(body["other"]["folderId"], target);
    EXPECT_EQ(fileRow(target).has_value(), true);
}

TEST_F(ReceivedShareTest, NothingTickedToastsAndSendsNothingRefusalKeepsThePage)
{
    const qint64 a = addFile(0, "a.txt", 1), b = addFile(0, "b.txt", 2);
    ShareInfoDetailsPage *page = openPage(share({a, b}));
    ASSERT_TRUE(page);
    page->toggle(0);
    page->toggle(1);
    turn();
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("sizeButton"))->text(), QStringLiteral("没有选择内容"));
    // The listing has already been logged under this path, so the check compares counts before and
    // after instead of expecting none.
    const auto before = sent("/cloudFile/shareCloudFile/operation").size();
    awaitTask(page->save());
    EXPECT_EQ(lastToast(), QStringLiteral("没有选择内容"));
    EXPECT_EQ(sent("/cloudFile/shareCloudFile/operation").size(), before);

    page->toggle(0);
    // The fault is used up by one matching request, and the listing matches too. It must therefore
    // be set after openPage() has returned, or the listing would fail in place of the save.
    service().setFault(
        {.kind = dev::Fault::CodeInBody, .code = 500, .pathPrefix = "/cloudFile/shareCloudFile/operation", .times = 1});
    // toasts() counts the queued messages plus the one on display. The earlier "没有选择内容" toast may
    // still be among them, hence the difference of one rather than an absolute number.
    const int toastsBefore = toasts();
    awaitTask(page->save());
    EXPECT_EQ(toasts(), toastsBefore + 1) << "the service's message";
    EXPECT_EQ(top<ShareInfoDetailsPage>(), page);
    EXPECT_EQ(page->selection(), QList<int>{0});
}

TEST_F(ReceivedShareTest, SizeTextAndToggleRules)
{
    CloudFileData f0, f1, f2;
    f0.length = 0;
    f1.length = 2048;
    f2.length = 0;
    const QList<CloudFileData> rows{f0, f1, f2};
    struct Case {
        QList<int> selection;
        QString text;
    } const cases[] = {{{}, QStringLiteral("没有选择内容")},
                       {{0, 2}, QStringLiteral("没有选择内容")}, // empty folders still sum to 0
                       {{1}, FileUtils::filesize(2048)},
                       {{7}, QStringLiteral("没有选择内容")}};
    // The text depends on the sum of the ticked lengths, so a selection that sums to 0 reads like
    // no selection. Row 7 does not exist in a list of three and must add nothing instead of being
    // read out of range.
    for (const auto &k : cases)
        EXPECT_EQ(ShareInfoDetailsPage::sizeText(rows, k.selection), k.text);
    // Removing a row keeps the order of the others, and adding one puts it first, which is why
    // toggling twice does not restore {0, 1, 2}.
    EXPECT_EQ(ShareInfoDetailsPage::toggled({0, 1, 2}, 1), (QList<int>{0, 2}));
    EXPECT_EQ(ShareInfoDetailsPage::toggled({0, 2}, 1), (QList<int>{1, 0, 2}));
}

TEST_F(ReceivedShareTest, AFolderShareShowsTheFolderIconAndItsRowOpensTheFolder)
{
    // The second argument is the number of files put in the folder; the child page is expected to
    // list the same 3 further down.
    const qint64 folder = makeFolder("trip", 3);
    const ShareCloudFile s = share({folder});
    EXPECT_EQ(s.fileType, 8);
    spawn(showDialog(window.get(), s));
    turn();
    auto *dialog = window->findChild<QWidget *>(QStringLiteral("shareFileDialog"));
    ASSERT_TRUE(dialog);
    // The dialog may hold several SVG widgets, so it is enough that one of them shows the folder
    // asset.
    bool folderIcon = false;
    for (auto *svg : dialog->findChildren<SvgWidget *>())
        folderIcon = folderIcon || svg->assetPath() == QStringLiteral("assets/svg/File_1.svg");
    EXPECT_TRUE(folderIcon);
    popRoute(dialog);
    turn();

    ShareInfoDetailsPage *page = openPage(s);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->listView()->model()->rowCount(), 1);
    page->rowClicked(0, 10);
    ShareCloudFileChildPage *child = nullptr;
    // The child page can be visible before it has a model, so the model is checked before its rows
    // are counted.
    ASSERT_TRUE(waitFor([&] {
        child = top<ShareCloudFileChildPage>();
        return child && child->model() && child->model()->rowCount() == 3;
    }));
    EXPECT_EQ(page->selection(), QList<int>{0}) << "a folder tap does not toggle";
}

// What a tooltip or label shows of text: Qt reads it as rich text when it looks like markup.
QString shownAs(const QString &text, Qt::TextFormat format = Qt::AutoText)
{
    // Plain text comes back untouched, and so does automatic text that Qt does not take for
    // markup. Anything else is rendered below, which drops tags and decodes entities: an unescaped
    // "<b>title</b>" comes back as "title" and fails a comparison with the original.
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

TEST_F(ReceivedShareTest, NamesFromTheServiceShowAsWrittenInTextsAndTooltips)
{
    // Another account chooses its nickname and the share's title.
    const QString nickname = QStringLiteral("<h1>Big</h1><img src=\"/tmp/qv_probe.png\">&amp;");
    // Filled in by hand, since the dialog needs just the fields it displays. The nickname combines
    // a tag, an image and an entity, each of which would be altered or lost if read as rich text.
    ShareCloudFile s;
    s.nickname = nickname;
    s.title = QStringLiteral("<b>title</b>");
    spawn(showDialog(window.get(), s));
    turn();
    auto *dialog = window->findChild<QWidget *>(QStringLiteral("shareFileDialog"));
    ASSERT_TRUE(dialog);
    int tooltips = 0;
    for (auto *w : dialog->findChildren<QWidget *>()) {
        if (w->toolTip().isEmpty())
            continue;
        // Counted because the loop checks nothing when no widget has a tooltip; the total of 1
        // afterwards keeps the test from passing that way.
        ++tooltips;
        EXPECT_TRUE(shownAs(w->toolTip()).contains(nickname)) << w->toolTip().toStdString();
    }
    EXPECT_EQ(tooltips, 1) << "the sharer's line";
    bool titleShown = false;
    for (auto *l : dialog->findChildren<QLabel *>()) {
        // The label's own format is taken into account, so either a plain-text format or escaped
        // text would satisfy this, as long as the visible result equals what the label holds.
        if (l->text().contains(u'<')) {
            EXPECT_EQ(shownAs(l->text(), l->textFormat()), l->text()) << "shown as written";
        }
        titleShown = titleShown || shownAs(l->text(), l->textFormat()) == s.title;
    }
    EXPECT_TRUE(titleShown);
    popRoute(dialog);
    turn();

    // A value of the account page: elided in the row, whole in its tooltip.
    UserInfoRow row(QStringLiteral("nickname"), false);
    row.setTexts(QStringLiteral("昵称"), nickname);
    auto *value = row.findChild<QLabel *>(QStringLiteral("value"));
    ASSERT_TRUE(value);
    EXPECT_EQ(shownAs(value->toolTip()), nickname);
    EXPECT_EQ(shownAs(AppUtils::plainToolTip(QStringLiteral("a\nb <i>c</i>"))), QStringLiteral("a\nb <i>c</i>"));
    // An empty text must stay empty, as Qt shows no tooltip for an empty string but would show one
    // for a wrapper around nothing.
    EXPECT_EQ(AppUtils::plainToolTip(QString()), QString());
}

TEST_F(ReceivedShareTest, AFailedListingShowsTheCancelledPlaceholder)
{
    const qint64 a = addFile(0, "a.txt", 1);
    const ShareCloudFile s = share({a});
    // Set after the share has been made and before the page opens, so the single failure falls on
    // the listing. openPage() then returns through its placeholder branch.
    service().setFault(
        {.kind = dev::Fault::CodeInBody, .code = 500, .pathPrefix = "/cloudFile/shareCloudFile/operation", .times = 1});
    ShareInfoDetailsPage *page = openPage(s);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->findChild<NotShareDataWidget *>(QStringLiteral("empty"))->isVisible());
    EXPECT_FALSE(page->findChild<QPushButton *>(QStringLiteral("saveButton"))->isVisible());
}

// ---- album lists ----------------------------------------------------------------------------

TEST_F(ReceivedShareTest, AlbumListsPageAsTablesOfAlbumCounts)
{
    const qint64 a = addFile(0, "a.txt", 1);
    // A page holds 30 rows and a shorter one ends the list. With 45 albums the refresh brings
    // album44 to album15 and the load album14 to album00, so album14 is row 30 when appended and
    // row 0 when prepended. With exactly 30 the first page is full, so the end shows only when the
    // next load comes back empty; with 29 it is known after the refresh.
    struct Case {
        int albums;
        int afterRefresh;
        bool noMore;
        int afterLoad;
        RefreshResult load;
        const char *plazaRow30; // the plaza appends: row 30 after the load
        const char *mineRow0; // own albums prepend: row 0 after the load
    } const cases[] = {
        {45, 30, false, 45, RefreshResult::success, "album14", "album14"},
        {30, 30, false, 30, RefreshResult::noMore, "", "album29"},
        {29, 29, true, 29, RefreshResult::noMore, "", "album28"},
        {12, 12, true, 12, RefreshResult::noMore, "", "album11"},
        {0, 0, true, 0, RefreshResult::noMore, "", ""},
    };
    auto &plaza = c().notifier(albumItemProviders);
    auto &mine = c().notifier(shareAlbumCloudFileStateProvider);
    for (const auto &k : cases) {
        SCOPED_TRACE(k.albums);
        // addAlbums() numbers its titles from album00 on each call, so albums left from the
        // previous case would upset both the counts and the expected titles.
        service().withDb([](QSqlDatabase &db) {
            QSqlQuery(db).exec(QStringLiteral("DELETE FROM dev_album_files"));
            QSqlQuery(db).exec(QStringLiteral("DELETE FROM dev_albums"));
        });
        addAlbums(k.albums, a);
        // Both lists share the paging base class, so one body can drive them; the pointer
        // comparison tells which end receives the loaded page.
        for (auto *list : {static_cast<albums::PagedRows<AlbumData> *>(&plaza),
                           static_cast<albums::PagedRows<AlbumData> *>(&mine)}) {
            const bool isPlaza = list == &plaza;
            SCOPED_TRACE(isPlaza ? "plaza" : "mine");
            // The notifiers live on from case to case, so rows and paging state of the previous
            // one have to go first.
            list->clear();
            EXPECT_EQ(awaitTask(list->refresh(Json{{"type", 1}})), RefreshResult::success);
            EXPECT_FALSE(list->loading);
            EXPECT_EQ(list->state().size(), k.afterRefresh);
            EXPECT_EQ(list->noMore, k.noMore);
            EXPECT_EQ(awaitTask(list->loadMore(Json{{"type", 1}})), k.load);
            EXPECT_FALSE(list->loading);
            EXPECT_EQ(list->state().size(), k.afterLoad);
            if (isPlaza && k.afterLoad > 30) {
                EXPECT_EQ(list->state().at(30).title, QString::fromLatin1(k.plazaRow30));
            }
            if (!isPlaza && k.afterLoad > 0) {
                EXPECT_EQ(list->state().front().title, QString::fromLatin1(k.mineRow0));
            }
        }
    }
    const dev::Json body = sent("/user/cloudFileAlbum/list").back().json();
    // The callers above pass just "type"; the list itself supplies page and size, ahead of it.
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"page", "size", "type"}));

    // update: the row of the id, or nothing.
    addAlbums(2, a);
    awaitTask(plaza.refresh(Json{{"type", 1}}));
    const QList<AlbumData> before = plaza.state();
    // The copy differs in its count as well as its id, so a row replaced by position instead of by
    // id would show up as a changed state.
    plaza.update(before.front().copyWith([](AlbumData &d) {
        d.id = 999999;
        d.recommendNum = 77;
    }));
    EXPECT_EQ(plaza.state(), before);
    plaza.update(before.front().copyWith([](AlbumData &d) { d.recommendNum = 77; }));
    EXPECT_EQ(plaza.state().front().recommendNum, 77);
}

TEST_F(ReceivedShareTest, AReplyForAnOlderRefreshIsDropped)
{
    // The folders differ in size, 2 against 5 rows, so the length of the state tells whose reply
    // was applied.
    const qint64 one = makeFolder("one", 2), two = makeFolder("two", 5);
    addAlbums(1, one);
    addAlbums(1, two);
    auto &folder = c().notifier(albumChildsInChildsProvider);
    // The first refresh is answered late (and empty); the second, of another folder, first.
    service().setFault(
        {.kind = dev::Fault::Stall, .stallMs = 5000, .pathPrefix = "/user/cloudFileAlbum/childInChild", .times = 1});
    auto first = std::make_shared<std::optional<RefreshResult>>();
    spawn(refreshInto(&folder, one, first));
    // The second refresh may start only after the service has received the first request;
    // otherwise the one-time stall could hit the wrong one.
    ASSERT_TRUE(waitFor([&] { return sent("/user/cloudFileAlbum/childInChild").size() == 1; }));
    EXPECT_EQ(awaitTask(folder.refresh(Json{{"folderId", two}})), RefreshResult::success);
    EXPECT_EQ(folder.state().size(), 5);
    // The first refresh has to finish before the state is checked again, since until then its
    // reply had no chance to overwrite the five rows.
    ASSERT_TRUE(waitFor([&] { return first->has_value(); }));
    EXPECT_EQ(folder.state().size(), 5) << "the late reply of folder one is dropped";
    EXPECT_EQ(folder.scope(), two);
    EXPECT_EQ(awaitTask(folder.loadMore(Json{{"folderId", one}})), RefreshResult::fail) << "another folder's page";
}

TEST_F(ReceivedShareTest, AlbumPageShowsRowsInTitleOrderAndFolderPagesOnlyTheirOwnFolder)
{
    const qint64 pics = makeFolder("pics", 0);
    for (const char *t : {"c.jpg", "a.jpg", "b.jpg"})
        addFile(pics, t, 5);
    addAlbums(1, pics);
    AlbumData data;
    data.title = QStringLiteral("album00");
    // addAlbums() does not return ids, so the album just inserted is found as the one with the
    // highest id.
    service().withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT id FROM dev_albums ORDER BY id DESC LIMIT 1"));
        q.next();
        data.id = q.value(0).toLongLong();
    });
    // The album also holds three loose files; the service lists the folder first, newest first.
    for (const char *t : {"z.jpg", "b2.jpg", "a2.jpg"}) {
        const qint64 id = addFile(0, t, 5);
        service().withDb([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO dev_album_files (album_id, file_id) VALUES (?, ?)"));
            q.addBindValue(data.id);
            q.addBindValue(id);
            q.exec();
        });
    }
    auto *page = new AlbumDetailsPage(data, window.get());
    page->resize(window->size());
    page->show();
    // Four rows are the folder "pics" and the three loose files; the files inside the folder are
    // not listed at this level.
    ASSERT_TRUE(waitFor([&] { return page->model() && page->model()->rowCount() == 4; }));
    QStringList titles;
    for (int i = 0; i < 4; ++i)
        titles << page->model()->at(i).getFileTitle();
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("a2.jpg"), QStringLiteral("b2.jpg"), QStringLiteral("pics"),
                           QStringLiteral("z.jpg")}));
    // The first page is number 0. sentBody() leaves out what the interceptor adds, so the whole
    // body can be compared.
    EXPECT_EQ(sentBody(sent("/user/cloudFileAlbum/childs").back().json()),
              (dev::Json{{"page", 0}, {"size", 30}, {"type", 0}, {"album_id", data.id}}));
    delete page;

    // A folder page shows only its folder's rows and loads them again when shown again.
    CloudFileData folder;
    folder.fileId = pics;
    folder.title = QStringLiteral("pics");
    folder.type = 8;
    auto *folderPage = new AlbumCloudFileChildPage(makeFolderHandle(folder), window.get());
    folderPage->resize(window->size());
    folderPage->show();
    ASSERT_TRUE(waitFor([&] { return folderPage->model() && folderPage->model()->rowCount() == 3; }));
    const qint64 other = makeFolder("other", 2);
    addAlbums(1, other);
    // The folder page reads its rows from this same notifier, which holds one folder at a time.
    // Refreshing it for "other" takes the rows away from the open "pics" page, which must then
    // show none rather than the two foreign ones.
    awaitTask(c().notifier(albumChildsInChildsProvider).refresh(Json{{"folderId", other}}));
    turn();
    EXPECT_EQ(folderPage->model()->rowCount(), 0) << "another folder's rows are not shown under this title";
    // Showing the page again makes it request its own folder anew, which brings back the three
    // rows of "pics".
    folderPage->hide();
    folderPage->show();
    ASSERT_TRUE(waitFor([&] { return folderPage->model()->rowCount() == 3; }));
    delete folderPage;
}
