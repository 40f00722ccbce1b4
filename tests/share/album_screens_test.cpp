// The plaza (the bar's scroll rule, sorting, likes, saving with and without "我的转存", cover
// texts, covers of any shape and the rows a cover's arrival measures again), album creation as a
// validation table, and the own-albums sheet.
#include "share_fixture.h"

#include "raw_server.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "ui/album/album_images.h"
#include "ui/album/album_providers.h"
#include "ui/album/my_albums.h"
#include "ui/album/piazza_page.h"
#include "ui/file/paged_list_state.h"
#include "widget/picture_cache.h"

#include <QBuffer>
#include <QSignalSpy>

#include <set>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>

using namespace qv;
using namespace qv::test;

namespace {

// Runs the sheet as a task that can be spawned and stores what it returns. The outer optional of
// the result stays empty while the sheet is open. Once it closes, the inner one holds the answer,
// or nothing if the sheet was dismissed. Sharing the result keeps it alive for both the task and
// the test.
QCoro::Task<> openAlbumSheet(QWidget *w, AlbumData album, std::shared_ptr<std::optional<std::optional<bool>>> out)
{
    *out = co_await showBottomShareAlbumDialog(w, std::move(album));
}

// The page is held by a QPointer, which turns null if the page is deleted before the task runs.
// The flag is set in that case too, so a test waiting for it is not left hanging.
QCoro::Task<> saveAlbum(QPointer<PiazzaPage> page, AlbumData album, std::shared_ptr<bool> done)
{
    if (page)
        co_await page->save(album);
    *done = true;
}

// The plaza's own list, made as the page makes it, without the service.
struct PlazaList : PiazzaPage {
    using PiazzaPage::makeList;
};

// Makes an encoded picture in which just the size matters to the tests: one flat grey, so even a
// 3000 pixel side compresses to little data.
QByteArray png(QSize size)
{
    QImage image(size, QImage::Format_Grayscale8);
    // A new QImage has uninitialised pixels, so it is filled before it is encoded.
    image.fill(128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class AlbumScreensTest : public ShareTest
{
protected:
    // Returns a shown page whose first load has ended and whose model exists, so tests can read
    // rows at once. The page is a child of the window, and the tests delete it themselves when
    // done.
    PiazzaPage *openPlaza()
    {
        auto *page = new PiazzaPage(window.get());
        page->resize(window->size());
        page->show();
        EXPECT_TRUE(waitFor([&] { return !c().notifier(albumItemProviders).loading && page->model(); }));
        turn();
        return page;
    }
    // The id of the plaza row titled title.
    AlbumData plazaRow(const QString &title)
    {
        // The row is returned as a copy. A test can keep it as a snapshot and compare it with a
        // later lookup after the list has changed.
        for (const AlbumData &a : c().notifier(albumItemProviders).state())
            if (a.title == title)
                return a;
        // ASSERT macros need a function returning void, so a missing title is recorded as a
        // failure and the test goes on with a default album.
        ADD_FAILURE() << "no album " << title.toStdString();
        return {};
    }
};

TEST_F(AlbumScreensTest, BarHidesPast60AndComesBackOnAnyMoveUp)
{
    // Hiding needs an offset above 60, so 60 keeps the bar and 61 hides it. Showing needs just a
    // smaller offset than the last one: 61 then 60.5 brings the bar back although 60.5 is still
    // past the limit.
    struct Case {
        std::vector<double> offsets;
        bool hidden;
    } const cases[] = {{{60}, false},         {{61}, true},        {{61, 60.5}, false},
                       {{30, 70, 120}, true}, {{120, 119}, false}, {{0}, false}};
    for (const auto &k : cases) {
        // A new page for each case, because the rule depends on the previous offset and one case
        // must not leak into the next.
        PiazzaPage page;
        for (double o : k.offsets)
            page.onScroll(o);
        EXPECT_EQ(page.barHidden(), k.hidden) << k.offsets.back();
    }
    PiazzaPage *page = openPlaza();
    page->onScroll(80);
    ASSERT_TRUE(page->barAnimation());
    // The animation's end value is the height the bar is heading for, so the direction can be
    // checked without waiting the 500 ms: 0 when hiding, the full bar height when coming back.
    EXPECT_EQ(page->barAnimation()->endValue().toInt(), 0);
    EXPECT_EQ(page->barAnimation()->duration(), 500);
    page->onScroll(10);
    EXPECT_EQ(page->barAnimation()->endValue().toInt(), PiazzaPage::kBarHeight);
    delete page;
}

TEST_F(AlbumScreensTest, SortTogglesReloadWithTheirTypeAndTheDisclaimerIsRowZero)
{
    const qint64 a = addFile(0, "a.txt", 1);
    // Albums already in the service would break the exact row count below: three albums plus the
    // disclaimer make 4.
    deleteAllAlbums();
    addAlbums(3, a);
    PiazzaPage *page = openPlaza();
    ASSERT_EQ(page->model()->rowCount(), 4);
    EXPECT_EQ(page->model()->at(0).id, AlbumItemWidget::kDisclaimerId);
    EXPECT_EQ(page->sortButton()->text(), QStringLiteral("最受欢迎"));
    // Drops the list request made by opening the page, so the counts of 1 and 2 below come from
    // the two clicks.
    service().clearLog();
    QTest::mouseClick(page->sortButton(), Qt::LeftButton);
    turn();
    EXPECT_EQ(page->sortButton()->text(), QStringLiteral("最新分享"));
    // The service logs requests as they arrive; the second goes out once the first is there.
    ASSERT_TRUE(waitFor([&] { return sent("/user/cloudFileAlbum/list").size() == 1; }));
    QTest::mouseClick(page->sortButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sent("/user/cloudFileAlbum/list").size() == 2; }));
    const auto reqs = sent("/user/cloudFileAlbum/list");
    // The label names the order now in use: switching to "最新分享" asks for type 1, switching back to
    // "最受欢迎" asks for type 0.
    EXPECT_EQ(reqs[0].json()["type"], 1);
    EXPECT_EQ(reqs[1].json()["type"], 0);
    turn();
    EXPECT_EQ(page->sortButton()->text(), QStringLiteral("最受欢迎"));
    delete page;
}

TEST_F(AlbumScreensTest, LikeOnceMarksCountsAndRefusesASecond)
{
    const qint64 a = addFile(0, "a.txt", 1);
    addAlbums(2, a);
    PiazzaPage *page = openPlaza();
    // A snapshot from before any like; its recommendNum is the base for both the unchanged count
    // and the count plus one.
    const AlbumData album = plazaRow(QStringLiteral("album01"));
    ASSERT_FALSE(Settings::getAblumRecommend(album.id));

    // A refusal changes nothing.
    service().setFault(
        {.kind = dev::Fault::CodeInBody, .code = 500, .pathPrefix = "/user/cloudFileAlbum/recommend", .times = 1});
    // The fault is used up by this one request, so the same call below reaches the service
    // normally and shows that a refusal does not block a later like.
    awaitTask(page->like(album));
    EXPECT_EQ(plazaRow(QStringLiteral("album01")).recommendNum, album.recommendNum);
    EXPECT_FALSE(Settings::getAblumRecommend(album.id));

    awaitTask(page->like(album));
    EXPECT_EQ(plazaRow(QStringLiteral("album01")).recommendNum, album.recommendNum + 1);
    ASSERT_TRUE(waitFor([&] { return Settings::getAblumRecommend(album.id); }));
    EXPECT_EQ(lastToast(), QStringLiteral("已点赞"));
    EXPECT_EQ(sentBody(sent("/user/cloudFileAlbum/recommend").back().json()), (dev::Json{{"album_id", album.id}}));

    const auto likes = sent("/user/cloudFileAlbum/recommend").size();
    // The row is looked up again, so the call gets the album with its raised count. What stops it
    // is the mark kept in Settings under the album's id.
    awaitTask(page->like(plazaRow(QStringLiteral("album01"))));
    EXPECT_EQ(sent("/user/cloudFileAlbum/recommend").size(), likes) << "a marked album sends nothing";
    delete page;
}

TEST_F(AlbumScreensTest, SaveListsTheTransferFolderOnlyWhenTheTabLacksIt)
{
    const qint64 a = addFile(0, "a.txt", 1);
    addAlbums(1, a);
    PiazzaPage *page = openPlaza();
    const AlbumData album = plazaRow(QStringLiteral("album00"));
    auto &roots = c().notifier(mianFolderCloudFileProvider);
    awaitTask(roots.refresh());
    // Counts the reloads of the root folders. Other searches use the same path, so the body's
    // searchType of 2 tells them apart, and a body without that key counts as -1.
    const auto rootLists = [&] {
        int n = 0;
        for (const auto &r : sent("/cloudFile/searchCloudFile"))
            n += r.json().value("searchType", -1) == 2;
        return n;
    };
    // Clicks the dialog's OK button once it shows. Buttons of earlier dialogs may still exist
    // under the window, so hidden ones are passed over.
    const auto confirm = [&] {
        QPushButton *ok = nullptr;
        EXPECT_TRUE(waitFor([&] {
            for (auto *b : window->findChildren<QPushButton *>(QStringLiteral("okButton")))
                if (b->isVisible())
                    ok = b;
            return ok != nullptr;
        }));
        if (ok)
            QTest::mouseClick(ok, Qt::LeftButton);
    };
    // The order of the cases matters, as they share one service and one folder list. The refused
    // save leaves the folder unlisted, the next save then needs one reload to list it, and the
    // last finds it there and needs none.
    struct Case {
        const char *name;
        bool refused;
        int rootReloads;
    } const cases[] = {{"refused", true, 0}, {"first save makes the folder", false, 1}, {"folder listed", false, 0}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        if (k.refused)
            service().setFault(
                {.kind = dev::Fault::CodeInBody, .code = 500, .pathPrefix = "/user/cloudFileAlbum/save", .times = 1});
        // Both counts are taken before the save starts, because the request log keeps growing over
        // the three cases.
        const int before = rootLists();
        const auto saves = sent("/user/cloudFileAlbum/save").size();
        auto done = std::make_shared<bool>(false);
        // The save is spawned, not awaited, because it waits for the dialog: awaiting it here
        // would never reach the click that lets it go on.
        spawn(saveAlbum(page, album, done));
        confirm();
        ASSERT_TRUE(waitFor([&] { return *done; }));
        EXPECT_EQ(sent("/user/cloudFileAlbum/save").size(), saves + 1);
        EXPECT_EQ(rootLists() - before, k.rootReloads);
        const bool listed = std::any_of(roots.state().begin(), roots.state().end(), [](const FolderHandle &f) {
            return f->getFileTitle() == QStringLiteral("我的转存");
        });
        EXPECT_EQ(listed, !k.refused);
        service().clearFault();
    }
    delete page;
}

TEST_F(AlbumScreensTest, CoverTextsAndAddresses)
{
    // The first entry of a JSON list is used, if it is a string with a web address. Other JSON,
    // local paths, asset paths and other schemes give no address. An address containing the marker
    // is appended to the proxy's as it stands, with its own ? and & left unescaped.
    struct Case {
        const char *img;
        std::optional<QString> address;
    } const cases[] = {
        {R"(["https://pics.example/a.jpg","https://pics.example/b.jpg"])",
         QStringLiteral("https://pics.example/a.jpg")},
        {"[]", std::nullopt},
        {"not json", std::nullopt},
        {R"({"a":"https://pics.example/a.jpg"})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {R"(["file:///etc/passwd"])", std::nullopt},
        {R"(["assets/svg/File_1.svg"])", std::nullopt},
        {R"(["/home/me/secret.png"])", std::nullopt},
        {R"(["ftp://pics.example/a.jpg"])", std::nullopt},
        {R"(["https://cdn.marked.example/x.png?s=1&t=2"])",
         QStringLiteral("https://proxy.example/img?url=https://cdn.marked.example/x.png?s=1&t=2")},
    };
    for (const auto &k : cases) {
        AlbumData album;
        album.img = QString::fromUtf8(k.img);
        // A text can be turned down at either step, by cover() or by albumImageAddress(); the
        // table checks just the end result.
        const auto cover = album.cover();
        const auto address = cover
            ? albumImageAddress(*cover, QStringLiteral("marked"), QStringLiteral("https://proxy.example/img"))
            : std::nullopt;
        EXPECT_EQ(address, k.address) << k.img;
    }
    EXPECT_EQ(albumImageAddress(QStringLiteral("https://cdn.marked.example/x.png"), QString(), QString()),
              QStringLiteral("https://cdn.marked.example/x.png"))
        << "no proxy configured: loaded as it is";
}

TEST_F(AlbumScreensTest, CreationValidatesUntrimmedUtf16UnitsAndSendsTheEditedTitle)
{
    // A description needs at least 8 UTF-16 units. An emoji takes two, so three of them and a
    // letter make 3 * 2 + 1 = 7 and are refused, while four make 8 and pass.
    struct Case {
        QString title;
        QString description;
        std::optional<QString> refusal;
    } const cases[] = {
        {QString(), QStringLiteral("long enough text"), QStringLiteral("参数不能是空的")},
        {QStringLiteral("t"), QString(), QStringLiteral("参数不能是空的")},
        {QStringLiteral("t"), QStringLiteral("1234567"), QStringLiteral("描述很重要、请尽可能长一些。")},
        {QStringLiteral("t"), QStringLiteral("12345678"), std::nullopt},
        {QStringLiteral("t"), QStringLiteral("😀😀😀a"), QStringLiteral("描述很重要、请尽可能长一些。")}, // 7 units
        {QStringLiteral("t"), QStringLiteral("😀😀😀😀"), std::nullopt}, // 8 units
        {QStringLiteral("t"), QStringLiteral("        "), std::nullopt}, // spaces count
        {QStringLiteral(" "), QStringLiteral("12345678"), std::nullopt},
    };
    for (const auto &k : cases)
        EXPECT_EQ(CreateAlbumPage::refusal(k.title, k.description), k.refusal)
            << k.title.toStdString() << "|" << k.description.toStdString();

    const qint64 a = addFile(0, "movie.mp4", 1);
    auto *page = new CreateAlbumPage(a, QStringLiteral("movie.mp4"), window.get());
    page->resize(window->size());
    page->show();
    turn();
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("movie.mp4"));
    EXPECT_TRUE(page->descriptionField()->toPlainText().isEmpty());
    page->titleField()->setText(QStringLiteral(" My trip "));
    page->descriptionField()->setPlainText(QStringLiteral("1234567"));
    // A refused submit shows the reason as a toast and sends no request, which is why exactly one
    // create request is expected after the second submit.
    awaitTask(page->submit());
    EXPECT_TRUE(sent("/user/cloudFileAlbum/create").empty());
    EXPECT_EQ(lastToast(), QStringLiteral("描述很重要、请尽可能长一些。"));
    page->descriptionField()->setPlainText(QStringLiteral(" seaside "));
    awaitTask(page->submit());
    ASSERT_EQ(sent("/user/cloudFileAlbum/create").size(), 1u);
    const dev::Json body = sent("/user/cloudFileAlbum/create")[0].json();
    // The body must have just these keys in this order, and fids is a list even for a single file.
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"title", "fids", "description"}));
    // The outer spaces must arrive at the service: neither the edited title nor the description is
    // trimmed on the way.
    EXPECT_EQ(body["title"], " My trip ");
    EXPECT_EQ(body["fids"], dev::Json::array({a}));
    EXPECT_EQ(body["description"], " seaside ");
    delete page;
}

TEST_F(AlbumScreensTest, AlbumSheetDeletesWithoutConfirmationAndDismissalChangesNothing)
{
    const qint64 a = addFile(0, "a.txt", 1);
    deleteAllAlbums();
    addAlbums(2, a);
    auto &mine = c().notifier(shareAlbumCloudFileStateProvider);
    awaitTask(mine.refresh(Json::object()));
    ASSERT_EQ(mine.state().size(), 2);
    // A copy, used for all three openings of the sheet, so it does not depend on the list staying
    // as it is.
    const AlbumData album = mine.state().front();

    auto out = std::make_shared<std::optional<std::optional<bool>>>();
    spawn(openAlbumSheet(window.get(), album, out));
    turn();
    auto *sheet = top<_ShowBottomShareAblulDialog>();
    ASSERT_TRUE(sheet);
    sheet->pop();
    ASSERT_TRUE(waitFor([&] { return out->has_value(); }));
    EXPECT_FALSE(out->value().has_value()) << "dismissed: no value";
    EXPECT_TRUE(sent("/user/cloudFileAlbum/delete").empty());

    // A refused delete closes the sheet too.
    for (bool refused : {true, false}) {
        SCOPED_TRACE(refused);
        if (refused)
            service().setFault(
                {.kind = dev::Fault::CodeInBody, .code = 500, .pathPrefix = "/user/cloudFileAlbum/delete", .times = 1});
        // A new result for each round: the old one already has a value, and the wait below would
        // end at once.
        out = std::make_shared<std::optional<std::optional<bool>>>();
        spawn(openAlbumSheet(window.get(), album, out));
        turn();
        sheet = top<_ShowBottomShareAblulDialog>();
        ASSERT_TRUE(sheet);
        QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("deleteButton")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return out->has_value(); }));
        // True says that the sheet was closed through its delete button, not that the service
        // deleted the album; the refused round gives it as well.
        EXPECT_EQ(out->value(), std::optional<bool>(true));
        drain();
    }
    awaitTask(mine.refresh(Json::object()));
    // Of the two albums one is left, so the refused round removed nothing and the other removed
    // one.
    EXPECT_EQ(mine.state().size(), 1);
}

// Covers come from other users in any shape: a tile shows one as high as it is at the cover's
// width, but at least a pixel and at most twice that width, and its height stays bounded whatever
// its texts (the sides of a cover overflowed an int before).
TEST(PlazaTile, CoverHeightsStayBounded)
{
    // Height is width times the cover's ratio, held between 1 and 2 * 288 = 576. For example 288 *
    // 324 / 576 = 162, while 1080 x 20000 would give 5333 and is cut to 576. The tall strip's
    // product, 288 * 16'700'000, is about 4.8 billion, more than a 32-bit int holds.
    struct Case {
        const char *name;
        std::optional<QSize> cover;
        int height; // at 288
    } const cases[] = {
        {"not come yet", std::nullopt, AlbumItemWidget::kCoverHeight},
        {"a landscape photo", QSize(576, 324), 162},
        {"a portrait photo", QSize(300, 400), 384},
        {"a long screenshot", QSize(1080, 20000), 576},
        {"a very tall strip", QSize(1, 16'700'000), 576},
        {"a very wide strip", QSize(16'700'000, 1), 1},
        {"an empty size", QSize(0, 0), AlbumItemWidget::kCoverHeight},
    };
    AlbumData album;
    album.id = 7;
    album.title = QString(5000, QLatin1Char('t'));
    album.description = QString(20000, QLatin1Char('d'));
    album.img = QStringLiteral(R"(["https://pics.example/a.png"])");
    const QFont font = QApplication::font();
    // The same tile with a cover one pixel high. Subtracting it cancels the texts and margins,
    // leaving the cover's height minus that one pixel.
    const int bare = AlbumItemWidget::tileHeight(420, album, font, QSize(288, 1));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AlbumItemWidget::coverHeight(c.cover, 288), c.height);
        const int tile = AlbumItemWidget::tileHeight(420, album, font, c.cover);
        EXPECT_EQ(tile - bare, c.height - 1) << "the tile grows with its cover only";
        // The texts take at most 300 each, the cover 576, the rest a few lines.
        EXPECT_LE(tile, 300 + 300 + 576 + 200);
    }
}

// Covers served over loopback in three shapes: each one that comes measures its own row again
// (one change, for that row), the tiles take the cover's bounded height, and the cache keeps the
// covers no larger than shown.
TEST_F(AlbumScreensTest, ACoverThatComesChangesOnlyItsRow)
{
    // Declared before the server, whose handler refers to this map and so needs it to live longer.
    const std::map<std::string, QByteArray> covers = {
        {"/tall.png", png({300, 3000})}, {"/wide.png", png({3000, 30})}, {"/photo.png", png({576, 324})}};
    RawServer server([&](const RawServer::Request &r) {
        RawServer::Answer a;
        const auto it = covers.find(r.target);
        if (it == covers.end()) {
            a.head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n";
            return a;
        }
        a.head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(it->second.size())
            + "\r\n";
        a.body = it->second.toStdString();
        return a;
    });
    QList<AlbumData> rows;
    // The disclaimer takes row 0, as on the real page, so the three albums are rows 1 to 3.
    AlbumData disclaimer;
    disclaimer.id = AlbumItemWidget::kDisclaimerId;
    rows.push_back(disclaimer);
    const char *names[] = {"tall", "wide", "photo"};
    for (int i = 0; i < 3; ++i) {
        AlbumData a;
        a.id = 100 + i;
        a.title = QString::fromLatin1(names[i]);
        // The title is also the picture's file name; the checks at the end rebuild the cache
        // address from it.
        a.img = QStringLiteral(R"(["%1%2.png"])").arg(QString::fromStdString(server.baseUrl()), a.title);
        rows.push_back(a);
    }
    PlazaList page;
    PullToRefreshList *pull = nullptr;
    std::unique_ptr<QWidget> list(page.makeList(pull));
    QListView *view = pull->view();
    list->resize(420, 2400); // every tile shown: all three covers are asked for
    page.model()->setList(rows, false);
    // The spy starts after the rows are set and before the list is shown, so it sees the changes
    // the covers cause and misses none of them.
    QSignalSpy changes(page.model(), &QAbstractItemModel::dataChanged);
    list->show();
    const auto tile = [&](int row) { return view->visualRect(page.model()->index(row)).height(); };
    const int width = view->viewport()->width();
    // The sizes at a width of 288: 300 x 3000 would be 2880 high and is cut to 576, 3000 x 30
    // gives 2.88 and is rounded down to 2, and 576 x 324 gives 162.
    struct Expect {
        int row;
        QSize cover;
    } const expected[] = {{1, {288, 576}}, {2, {288, 2}}, {3, {288, 162}}};
    ASSERT_TRUE(waitFor([&] {
        view->viewport()->update();
        return changes.count() >= 3;
    })) << changes.count() << " changes";
    turn();
    // The wait above ends at three or more, so the exact count is checked here, after another turn
    // in which a surplus change could show up.
    EXPECT_EQ(changes.count(), 3) << "one change per cover";
    std::set<int> changed;
    for (const QList<QVariant> &change : changes) {
        const auto from = change.at(0).value<QModelIndex>(), to = change.at(1).value<QModelIndex>();
        EXPECT_EQ(from, to) << "one row";
        changed.insert(from.row());
    }
    // Three changes that cover three different rows mean one for each album, and none for the
    // disclaimer.
    EXPECT_EQ(changed, (std::set<int>{1, 2, 3}));
    for (const Expect &e : expected) {
        SCOPED_TRACE(e.row);
        const AlbumData &album = page.model()->at(e.row);
        const QString address = QString::fromStdString(server.baseUrl()) + album.title + QStringLiteral(".png");
        const QPixmap *kept = PictureCache::shared().find(address, PictureCache::Shape::cover);
        ASSERT_NE(kept, nullptr);
        EXPECT_LE(kept->width(), PictureCache::kCoverWidth);
        EXPECT_LE(kept->height(), PictureCache::kCoverWidth * PictureCache::kCoverAspect);
        // The height the view really gave the row must match the one computed from the bounded
        // cover size, which shows that the row was laid out again after its cover came.
        EXPECT_EQ(tile(e.row), AlbumItemWidget::tileHeight(width, album, view->font(), e.cover));
    }
}
