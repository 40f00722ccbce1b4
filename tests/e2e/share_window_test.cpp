// Sharing and albums in the whole program, by clicks on what a user sees: the demo account shares
// a file from its operation sheet (the link text lands on the clipboard), finds the link on
// "我的分享" and cancels it, opens a link another account copied and saves its file; it publishes
// a photo to the plaza, sees the album on "我的广场分享", opens the plaza from the files tab (the
// covers are the content server's real pictures, decoded) and opens an album.
#include "window_run.h"

#include "dev_files.h"
#include "dev_state.h"

#include "framework/app_lifecycle.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/pull_to_refresh.h"
#include "router/go_router.h"
#include "ui/album/album_images.h"
#include "ui/album/album_pages.h"
#include "ui/album/my_albums.h"
#include "ui/album/piazza_page.h"
#include "ui/dialogs/bottom_task_entity_operation_dialog.h"
#include "ui/file/cloud_file_list.h"
#include "ui/file/cloud_file_list_model.h"
#include "ui/file/folder_pages.h"
#include "ui/file/main_file_page.h"
#include "ui/share/my_share_page.h"
#include "ui/share/share_dialogs.h"
#include "ui/share/share_info_page.h"
#include "utils/share_utils.h"
#include "widget/picture_cache.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

using Sheet = _ShowBottomTaskEntityOperationDialog;

// The row of a file list with that title, -1 when it has none.
int rowOf(CloudFileList *list, const QString &title)
{
    if (!list)
        return -1;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        if (list->model()->rowAt(i)->getFileTitle() == title)
            return i;
    return -1;
}

// A click on a row of a list view, as a user's press and release at its centre.
void clickRow(QListView *view, int row, Qt::MouseButton button = Qt::LeftButton)
{
    ASSERT_NE(view, nullptr);
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), button, {}, view->visualRect(index).center());
}

// Opens the operation sheet of a row by its right click and presses one of its rows.
void sheetAction(WindowRun &run, CloudFileList *list, const QString &title, const char *action)
{
    int row = -1;
    ASSERT_TRUE(WindowRun::waitFor([&] { return (row = rowOf(list, title)) >= 0; })) << title.toStdString();
    clickRow(list->view(), row, Qt::RightButton);
    QAbstractButton *entry = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] {
        Sheet *sheet = run.shown<Sheet>();
        entry = sheet ? sheet->findChild<QAbstractButton *>(QString::fromLatin1(action)) : nullptr;
        return entry && entry->isVisible();
    })) << action;
    WindowRun::click(entry);
}

// Chinese text as an input method commits it (key clicks carry only Latin-1).
void typeText(QWidget *field, const QString &text)
{
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}

// Runs the loop until done() holds, without QTest's flush of deferred deletions: a sheet closed
// with a result is deleted right after it emits, and its opener receives the result through a
// queued call that such a flush drops (the program's own loop keeps their order).
bool waitKeepingResults(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

std::int64_t count(WindowRun &run, const QString &sql, const QVariantList &values)
{
    std::int64_t n = -1;
    run.service().withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (q.exec() && q.next())
            n = q.value(0).toLongLong();
    });
    return n;
}

std::int64_t demoId(WindowRun &run)
{
    std::int64_t id = 0;
    run.service().withDb([&](QSqlDatabase &db) { id = dev::userByLogin(db, "demo", false)->id; });
    return id;
}

// How much of the picture shows the sunrise's orange sky: real cover pixels, not a placeholder.
int orangePixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 230 && c.green() > 120 && c.green() < 200 && c.blue() < 110;
        }
    return n;
}

} // namespace

TEST(ShareWindow, ALinkIsCopiedListedAndCancelledAndAReceivedShareIsSaved)
{
    WindowRun run;
    if (!run.ready())
        GTEST_SKIP() << run.skipReason().toStdString();
    run.start();
    run.signInDemo();
    auto *tab = run.shown<MainFilePage>();
    ASSERT_NE(tab, nullptr);
    const std::int64_t demo = demoId(run);

    // The file's sheet, "分享": the link sheet makes the link and the text is on the clipboard.
    QGuiApplication::clipboard()->clear();
    sheetAction(run, tab->list(), QStringLiteral("welcome.txt"), "shareRow");
    _ShowBottomShareSucessDialog *linkSheet = nullptr;
    ASSERT_TRUE(WindowRun::waitFor(
        [&] { return (linkSheet = run.shown<_ShowBottomShareSucessDialog>()) && linkSheet->shareText(); }));
    const QString text = *linkSheet->shareText();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    EXPECT_EQ(run.service().requestsTo("/cloudFile/shareCloudFile").size(), 1u);
    EXPECT_EQ(count(run, QStringLiteral("SELECT COUNT(*) FROM dev_shares WHERE owner = ? AND INSTR(?, code) > 0"),
                    {qlonglong(demo), text}),
              1)
        << text.toStdString();
    run.screenshot(QStringLiteral("share_link_sheet"));
    run.closeModals();

    // "我的分享" lists the link; its sheet cancels it.
    ASSERT_TRUE(run.go(QStringLiteral("/myShare")));
    MySharePage *links = nullptr;
    ASSERT_TRUE(WindowRun::waitFor(
        [&] { return (links = run.shown<MySharePage>()) && links->model() && links->model()->rowCount() == 1; }));
    EXPECT_TRUE(text.contains(links->model()->at(0).url));
    QTest::qWait(100); // the rows are laid out
    run.screenshot(QStringLiteral("my_shares"));
    clickRow(links->list()->view(), 0);
    QPushButton *cancel = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] {
        auto *sheet = run.shown<_ShowBottomShareOperationDialog>();
        return sheet && (cancel = sheet->findChild<QPushButton *>(QStringLiteral("cancelButton")))
            && cancel->isVisible();
    }));
    WindowRun::click(cancel);
    ASSERT_TRUE(waitKeepingResults([&] { return links->model()->rowCount() == 0; }))
        << run.service().requestsTo("/cloudFile/shareCloudFile/operation").size() << " cancel requests, "
        << run.service().requestsTo("/cloudFile/searchShareCloudFile").size() << " list requests";
    EXPECT_EQ(count(run, QStringLiteral("SELECT COUNT(*) FROM dev_shares WHERE owner = ?"), {qlonglong(demo)}), 0);

    // Another account shared a file and its text reached this desktop's clipboard: when the window
    // comes back to the front the program offers the share, and saves it.
    const QString code = QStringLiteral("QV_frnd2026");
    run.service().withDb([&](QSqlDatabase &db) {
        const std::int64_t other = dev::createAccount(db, "friend@example.com", "friend", "朋友", "secret-pass");
        const dev::FileRow f = dev::newFile(other, dev::FolderRef{0, 0, other, ""}, "trip-notes.txt", 4096);
        const std::int64_t file = dev::insertFile(db, f);
        dev::Sql(db,
                 "INSERT INTO dev_shares (code, owner, password, title, file_ids, share_time, create_time) "
                 "VALUES (?, ?, '', 'trip-notes.txt', ?, ?, ?)")
            .bind(code.toStdString())
            .bind(other)
            .bind("[" + std::to_string(file) + "]")
            .bind(dev::nowMs() + 3'600'000)
            .bind(dev::nowMs())
            .exec();
    });
    ASSERT_TRUE(run.go(QStringLiteral("/file")));
    QGuiApplication::clipboard()->setText(ShareUtils::shareLink(code) + QStringLiteral("\r\ntrip-notes.txt"));
    // The window going to the back and coming to the front again.
    run.container().notifier(appLifecycleStateProvider).setState(AppLifecycleState::inactive);
    QTest::qWait(50);
    run.container().notifier(appLifecycleStateProvider).setState(AppLifecycleState::resumed);
    QPushButton *open = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] {
        QWidget *dialog = run.shown<QWidget>(QStringLiteral("shareFileDialog"));
        return dialog && (open = dialog->findChild<QPushButton *>(QStringLiteral("okButton"))) && open->isVisible();
    }));
    run.screenshots(QStringLiteral("received_share_dialog"));
    WindowRun::click(open);
    ShareInfoDetailsPage *received = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] {
        return (received = run.shown<ShareInfoDetailsPage>()) && received->listView()->model()->rowCount() == 1;
    }));
    QTest::qWait(100);
    run.screenshots(QStringLiteral("received_share_page"));
    WindowRun::click(received->findChild<QPushButton *>(QStringLiteral("saveButton")));
    ASSERT_TRUE(WindowRun::waitFor([&] {
        return count(run,
                     QStringLiteral(
                         "SELECT COUNT(*) FROM dev_files WHERE owner = ? AND title = 'trip-notes.txt' AND dirty = 0"),
                     {qlonglong(demo)})
            == 1;
    }));
}

TEST(ShareWindow, APhotoIsPublishedAndThePlazaShowsRealCovers)
{
    WindowRun run;
    if (!run.ready())
        GTEST_SKIP() << run.skipReason().toStdString();
    run.start();
    run.signInDemo();
    auto *tab = run.shown<MainFilePage>();
    ASSERT_NE(tab, nullptr);
    const std::int64_t demo = demoId(run);

    // Into "照片"; the photo's sheet, "分享到广场", the creation page.
    int photos = -1;
    ASSERT_TRUE(WindowRun::waitFor([&] { return (photos = rowOf(tab->list(), QStringLiteral("照片"))) >= 0; }));
    clickRow(tab->list()->view(), photos);
    CloudFolderPage *folder = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] {
        folder = run.shown<CloudFolderPage>();
        return folder && rowOf(folder->list(), QStringLiteral("harbour.png")) >= 0;
    }));
    sheetAction(run, folder->list(), QStringLiteral("harbour.png"), "shareSquareRow");
    CreateAlbumPage *create = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] { return (create = run.shown<CreateAlbumPage>()) != nullptr; }));
    EXPECT_EQ(create->titleField()->text(), QStringLiteral("harbour.png"));
    create->titleField()->setFocus();
    create->titleField()->selectAll();
    typeText(create->titleField(), QStringLiteral("港口"));
    create->descriptionField()->setFocus();
    typeText(create->descriptionField(), QStringLiteral("蓝色海面上的红色帆船"));
    QTest::qWait(500); // the page has slid in
    run.screenshot(QStringLiteral("album_creation"));
    WindowRun::click(create->findChild<QPushButton *>(QStringLiteral("shareButton")));
    ASSERT_TRUE(WindowRun::waitFor([&] {
        return count(run, QStringLiteral("SELECT COUNT(*) FROM dev_albums WHERE owner = ? AND title = '港口'"),
                     {qlonglong(demo)})
            == 1;
    }));
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<CreateAlbumPage>() == nullptr; }));

    // "我的广场分享" lists it.
    ASSERT_TRUE(run.go(QStringLiteral("/myShareAlbum")));
    MyShareAlubmPage *mine = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] {
        if (!(mine = run.shown<MyShareAlubmPage>()) || !mine->model())
            return false;
        for (int i = 0; i < mine->model()->rowCount(); ++i)
            if (mine->model()->at(i).title == QStringLiteral("港口"))
                return true;
        return false;
    }));
    QTest::qWait(300); // thumbnails load
    run.screenshots(QStringLiteral("my_albums"));

    // The plaza through the files tab's door: a pull well past its 80 px.
    ASSERT_TRUE(run.go(QStringLiteral("/file")));
    ASSERT_TRUE(WindowRun::waitFor([&] { return (tab = run.shown<MainFilePage>()) != nullptr; }));
    QWidget *viewport = tab->list()->view()->viewport();
    const QPoint from(viewport->width() / 2, 20);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    for (int dy = 10; dy <= 400; dy += 10)
        QTest::mouseMove(viewport, from + QPoint(0, dy), 5);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(0, 400));
    PiazzaPage *plaza = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] {
        return (plaza = run.shown<PiazzaPage>()) && plaza->model() && plaza->model()->rowCount() >= 3;
    })) << "the disclaimer and both albums";

    // Every shown cover is decoded from the content server's picture; the tiles paint it.
    QListView *view = plaza->list()->view();
    int scenery = -1;
    for (int i = 0; i < plaza->model()->rowCount(); ++i)
        if (plaza->model()->at(i).title == QStringLiteral("风景"))
            scenery = i;
    ASSERT_GE(scenery, 0);
    const AlbumData album = plaza->model()->at(scenery);
    ASSERT_TRUE(album.cover());
    const std::optional<QString> address = albumImageAddress(*album.cover());
    ASSERT_TRUE(address) << album.cover()->toStdString();
    EXPECT_TRUE(address->startsWith(QString::fromStdString(run.content().baseUrl())));
    view->scrollTo(plaza->model()->index(scenery));
    PictureCache &pictures = PictureCache::shared();
    const auto shape = PictureCache::Shape::cover;
    ASSERT_TRUE(WindowRun::waitFor([&] {
        view->viewport()->update();
        return pictures.contains(*address, shape) || pictures.failed(*address, shape);
    }));
    ASSERT_FALSE(pictures.failed(*address, shape));
    const QImage cover = pictures.find(*address, shape)->toImage();
    EXPECT_GE(cover.width(), 200);
    EXPECT_GT(orangePixels(cover), cover.width() * cover.height() / 40) << "the sunrise picture";
    EXPECT_TRUE(WindowRun::waitFor([&] {
        const QImage shown = view->viewport()->grab(view->visualRect(plaza->model()->index(scenery))).toImage();
        return orangePixels(shown) > 200;
    })) << "the tile paints the cover";
    run.screenshots(QStringLiteral("plaza"));

    // A tap on the tile (not its like or save) opens the album's contents.
    const QRect tile = view->visualRect(plaza->model()->index(scenery));
    QPoint at;
    for (int y = tile.top() + 4; y < tile.bottom() && at.isNull(); y += 4)
        if (AlbumItemWidget::areaAt(tile, album, view->font(), QPoint(tile.center().x(), y))
            == AlbumItemWidget::Area::tile)
            at = QPoint(tile.center().x(), y);
    ASSERT_FALSE(at.isNull());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    AlbumDetailsPage *page = nullptr;
    ASSERT_TRUE(WindowRun::waitFor(
        [&] { return (page = run.shown<AlbumDetailsPage>()) && page->model() && page->model()->rowCount() == 2; }));
    QStringList titles;
    for (int i = 0; i < page->model()->rowCount(); ++i)
        titles << page->model()->at(i).title;
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("harbour.png"), QStringLiteral("sunrise.jpg")}));
    QTest::qWait(300);
    run.screenshots(QStringLiteral("album_page"));
}
