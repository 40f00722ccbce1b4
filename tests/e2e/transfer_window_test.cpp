// Transfers through the whole window: a file row's operation sheet downloads the file on the
// engine with the bytes the service holds and a later tap opens it; a folder's files selected
// together run at most the setting's number at once while the rail's badges follow the table; a
// download cut by quitting resumes its partial file on the next start, or waits for a connection
// when the start finds none; a file dropped on a folder page is uploaded and listed. Rows are reached by clicks on the
// lists a user sees.
#include "window_run.h"

#include "dev_files.h"
#include "morvex.h"

#include "components/file_download_components.h"
#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "platform/desktop_services.h"
#include "platform/local_file_opener.h"
#include "router/go_router.h"
#include "services/user_provider.h"
#include "ui/dialogs/bottom_task_entity_operation_dialog.h"
#include "ui/file/folder_pages.h"
#include "ui/file/main_file_page.h"
#include "ui/home/main_home_page.h"
#include "ui/transfer/my_download_page.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

using namespace qv;
using namespace qv::test;

namespace {

QByteArray sha1File(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&f);
    return hash.result().toHex();
}

class TransferWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!run.ready())
            GTEST_SKIP() << run.skipReason().toStdString();
        run.service().withDb([&](QSqlDatabase &db) { demoId = dev::userByLogin(db, "demo", false)->id; });
    }
    void TearDown() override { Platform<LocalFileOpener>::set(nullptr); }

    // The program started and signed in (after the test put its files in the service's state).
    void begin()
    {
        run.start();
        run.signInDemo();
        ASSERT_TRUE(WindowRun::waitFor([&] { return files() && files()->model()->rowCount() > 0; }));
        useFakeOpener();
    }
    // The desktop's opener is installed by the start-up: a fake that launches nothing replaces it.
    void useFakeOpener()
    {
        opener = std::make_shared<FakeLocalFileOpener>();
        Platform<LocalFileOpener>::set(opener);
    }

    MainFilePage *files() const { return run.shown<MainFilePage>(); }
    CloudFolderPage *folderPage() const { return run.shown<CloudFolderPage>(); }

    // A file of the demo account in devservice's state; its bytes are made on the first grant.
    qint64 addFile(const std::string &title, qint64 size, qint64 parent = 0)
    {
        qint64 id = 0;
        run.service().withDb([&](QSqlDatabase &db) {
            id = dev::insertFile(db,
                                 dev::newFile(demoId, dev::FolderRef{parent, 0, demoId, std::string()}, title, size));
        });
        return id;
    }
    qint64 addFolder(const std::string &title)
    {
        qint64 id = 0;
        run.service().withDb([&](QSqlDatabase &db) {
            dev::FileRow f = dev::newFile(demoId, dev::FolderRef{0, 0, demoId, std::string()}, title, 0);
            f.isFolder = true;
            f.type = 8;
            id = dev::insertFile(db, f);
        });
        return id;
    }
    dev::FileRow serviceRow(qint64 id)
    {
        std::optional<dev::FileRow> row;
        run.service().withDb([&](QSqlDatabase &db) { row = dev::fileById(db, id); });
        EXPECT_TRUE(row) << "no service file " << id;
        return row.value_or(dev::FileRow{});
    }
    // The SHA-1 of the bytes the content server serves for a file (and its record's SHA-1).
    QByteArray servedSha1(qint64 id)
    {
        const dev::FileRow row = serviceRow(id);
        const auto stored = run.content().find(row.cloudId);
        EXPECT_TRUE(stored) << "the content server has no bytes of " << row.title;
        if (!stored)
            return {};
        const QByteArray sha1 = sha1File(QString::fromStdString(stored->path));
        EXPECT_EQ(sha1.toStdString(), row.sha1) << "the service's record and its bytes agree";
        return sha1;
    }

    std::shared_ptr<CloudFileDAO> dao() { return run.container().read(cloudFileDaoProvider); }
    std::optional<CloudFileData> record(qint64 fileId) { return dao()->findByCloudFileId(fileId); }
    bool finished(qint64 fileId)
    {
        const auto r = record(fileId);
        return r && FileOperation(r->operation) == FileOperation::normal;
    }
    // Records of the signed-in user the rail counts as downloading.
    int downloadingRecords()
    {
        const auto user = run.container().read(userProvider);
        int n = 0;
        for (const CloudFileData &r : dao()->findAllStatusCloudFile(FileStatus::download, user ? user->uid : QString()))
            if (FileOperation(r.operation) == FileOperation::download && r.type != qint64(FileType::folder))
                ++n;
        return n;
    }

    // Downloads the engine is running now (started, connecting or moving bytes).
    static int runningOnEngine()
    {
        const quint64 session = quint64(Settings::downloadEngineSession());
        int n = 0;
        for (const std::optional<qint64> &task : std::as_const(FileDownloadComponents::taskIds())) {
            if (!task)
                continue;
            char *text = zelt_session_get_taskinfo(session, quint64(*task));
            const int status = nlohmann::json::parse(text).value("status", 0);
            std::free(text);
            if (status == MORVEX_DL_WAITING || status == MORVEX_DL_RUNNING)
                ++n;
        }
        return n;
    }

    static int rowOf(CloudFileList *list, const QString &title)
    {
        for (int i = 0; list && i < list->model()->rowCount(); ++i)
            if (list->model()->rowAt(i)->getFileTitle() == title)
                return i;
        return -1;
    }
    // A click on a row of a file list, on its body or on its "more" at the row's end.
    static void clickRow(CloudFileList *list, const QString &title, Qt::KeyboardModifiers keys = {},
                         bool onMore = false)
    {
        int row = -1;
        ASSERT_TRUE(WindowRun::waitFor([&] { return (row = rowOf(list, title)) >= 0; }))
            << title.toStdString() << " listed";
        QListView *view = list->view();
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        QApplication::processEvents();
        const QRect rect = view->visualRect(index);
        const QPoint at =
            onMore ? QPoint(rect.right() - CloudFileRowDelegate::kTrailingWidth / 2, rect.center().y()) : rect.center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, keys, at);
    }
    // From the files tab, a click on a top-level folder's row; the folder page it opens.
    CloudFolderPage *openFolder(const QString &title)
    {
        EXPECT_TRUE(WindowRun::waitFor([&] { return files() != nullptr; }));
        if (!files())
            return nullptr;
        clickRow(files()->list(), title);
        CloudFolderPage *page = nullptr;
        EXPECT_TRUE(WindowRun::waitFor([&] {
            page = folderPage();
            return page && page->folder() && page->folder()->getFileTitle() == title && page->shownState() != 0;
        })) << "the page of "
            << title.toStdString();
        return page;
    }
    // The row's "more", then the sheet's download row.
    void downloadFromSheet(CloudFileList *list, const QString &title)
    {
        clickRow(list, title, {}, true);
        _ShowBottomTaskEntityOperationDialog *sheet = nullptr;
        ASSERT_TRUE(WindowRun::waitFor([&] {
            return (sheet = run.shown<_ShowBottomTaskEntityOperationDialog>()) != nullptr;
        })) << "the operation sheet of "
            << title.toStdString();
        auto *download = sheet->findChild<QAbstractButton *>(QStringLiteral("downloadRow"));
        ASSERT_TRUE(download && download->isVisible());
        QPointer<QWidget> shown(sheet);
        run.click(download);
        ASSERT_TRUE(WindowRun::waitFor([&] { return !shown || !shown->isVisible(); })) << "the sheet closes";
    }

    // A file of the given size downloaded from its row's sheet, slowly, until part of it arrived;
    // then the program quits. Its service id and the size of the partial file the engine left.
    void cutMidDownload(const char *title, qint64 size, qint64 *id, qint64 *partial)
    {
        const QString name = QString::fromUtf8(title);
        *id = addFile(title, size);
        ASSERT_NO_FATAL_FAILURE(begin());
        ASSERT_TRUE(WindowRun::waitFor([&] { return files() && rowOf(files()->list(), name) >= 0; }));
        morvex_test_throttle(quint64(Settings::downloadEngineSession()), 256 * 1024);
        ASSERT_NO_FATAL_FAILURE(downloadFromSheet(files()->list(), name));
        ASSERT_TRUE(WindowRun::waitFor(
            [&] {
                const auto r = record(*id);
                return r && r->has > 512 * 1024;
            },
            60000))
            << "part of the file arrived";
        EXPECT_EQ(run.content().lastRange(), std::string()) << "the first request asks for the whole file";
        run.stop();
        *partial = QFileInfo(run.downloads() + QLatin1Char('/') + name + QStringLiteral(".morvex-part")).size();
        ASSERT_GT(*partial, 0) << "the engine's partial file stays";
        ASSERT_LT(*partial, size);
    }

    CountBadge *badge(const char *name) const { return run.find<CountBadge>(QString::fromLatin1(name)); }
    // What the badge shows: its figure while visible, else 0.
    int badgeFigure(const char *name) const
    {
        const CountBadge *b = badge(name);
        return b && b->isVisible() ? b->text().toInt() : 0;
    }

    WindowRun run;
    qint64 demoId = 0;
    std::shared_ptr<FakeLocalFileOpener> opener;
};

} // namespace

// A demo file downloaded from its row's sheet in a folder opened by a click: its record finishes
// with the bytes the content server holds, in the download folder; a tap on the row then hands
// the local copy to the desktop's opener, and a video's tap goes to the player route.
TEST_F(TransferWindowTest, ARowSheetDownloadLandsWithTheServicesBytesAndOpens)
{
    begin();
    CloudFolderPage *docs = openFolder(QStringLiteral("文档"));
    ASSERT_TRUE(docs);
    qint64 manualId = 0;
    run.service().withDb([&](QSqlDatabase &db) {
        for (const auto &f : dev::queryFiles(db, "title = ?", {QStringLiteral("manual.pdf")}, "id", nullptr, nullptr))
            manualId = f.id;
    });
    ASSERT_GT(manualId, 0);

    downloadFromSheet(docs->list(), QStringLiteral("manual.pdf"));
    ASSERT_TRUE(WindowRun::waitFor([&] { return finished(manualId); }, 60000)) << "the engine finishes the download";
    const QString path = run.downloads() + QStringLiteral("/manual.pdf");
    EXPECT_EQ(record(manualId)->url, path);
    EXPECT_EQ(sha1File(path), servedSha1(manualId));

    // The same row tapped: its finished copy goes to the desktop.
    clickRow(docs->list(), QStringLiteral("manual.pdf"));
    ASSERT_TRUE(WindowRun::waitFor([&] { return !opener->opened.isEmpty(); }));
    EXPECT_EQ(opener->opened, QStringList{path});

    // A video with no local copy goes to the player.
    ASSERT_TRUE(run.go(QStringLiteral("/file")));
    CloudFolderPage *videos = openFolder(QStringLiteral("视频"));
    ASSERT_TRUE(videos);
    clickRow(videos->list(), QStringLiteral("sample-clip.mp4"));
    EXPECT_TRUE(WindowRun::waitFor([&] {
        return run.router().location().startsWith(QStringLiteral("/desktopPlayer"));
    })) << run.router().location().toStdString();
    EXPECT_EQ(opener->opened.size(), 1) << "a video is not handed to the desktop";
    ASSERT_TRUE(run.go(QStringLiteral("/file")));
}

// Six files of a folder selected with clicks and downloaded from the selection header: the engine
// never runs more than the setting (5) at once and does reach it; the rail's download badge
// follows the table's downloading count and is gone once all finish, each file with its bytes.
TEST_F(TransferWindowTest, AFoldersFilesDownloadFiveAtATimeWhileTheBadgeFollows)
{
    const qint64 folder = addFolder("批量");
    QList<qint64> ids;
    QStringList titles;
    for (int i = 0; i < 6; ++i) {
        titles << QStringLiteral("part-%1.bin").arg(i);
        ids << addFile(titles.last().toStdString(), 1536 * 1024 + i, folder);
    }
    begin();
    ASSERT_EQ(Settings::simultaneousMaxDownload(), 5);
    // Slow enough that five are running together before the first ends (one starts each 2 s).
    morvex_test_throttle(quint64(Settings::downloadEngineSession()), 96 * 1024);
    CloudFolderPage *page = openFolder(QStringLiteral("批量"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(WindowRun::waitFor([&] { return page->model()->rowCount() == 6; }));

    // Ctrl+click starts the selection (the desktop's long press), clicks add the others.
    clickRow(page->list(), titles.front(), Qt::ControlModifier);
    ASSERT_TRUE(WindowRun::waitFor([&] { return page->selection()->mode(); }));
    for (int i = 1; i < titles.size(); ++i)
        clickRow(page->list(), titles[i]);
    // The selection header comes in on the next build of the page.
    QToolButton *download = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] {
        download = page->selectionHeader()->button(SelectionOperation::download);
        return download && download->isVisible();
    }));
    run.click(download);

    int most = 0;
    std::set<int> figures;
    QElapsedTimer lag;
    qint64 longestLag = 0;
    bool shot = false;
    const bool done = WindowRun::waitFor(
        [&] {
            const int running = runningOnEngine();
            most = std::max(most, running);
            EXPECT_LE(running, 5) << "more downloads on the engine than the setting";
            const int shown = badgeFigure("badge_download");
            figures.insert(shown);
            if (shown == downloadingRecords())
                lag.invalidate();
            else if (!lag.isValid())
                lag.start();
            else
                longestLag = std::max(longestLag, lag.elapsed());
            if (!shot && running == 5) {
                run.screenshot(QStringLiteral("transfer_window_badges"));
                shot = true;
            }
            return std::all_of(ids.begin(), ids.end(), [&](qint64 id) { return finished(id); });
        },
        150000);
    ASSERT_TRUE(done) << "all six finish";
    EXPECT_EQ(most, 5) << "five run at once";
    // The badge is rebuilt by each second's poll; a slow machine may take a few.
    EXPECT_LT(longestLag, 5000) << "the badge follows the table";
    EXPECT_GE(figures.size(), 3u) << "the badge counted up and down";
    EXPECT_TRUE(WindowRun::waitFor([&] { return badge("badge_download") && !badge("badge_download")->isVisible(); }))
        << "no badge once nothing downloads";
    for (int i = 0; i < ids.size(); ++i) {
        const QString path = run.downloads() + QLatin1Char('/') + titles[i];
        EXPECT_EQ(record(ids[i])->url, path);
        EXPECT_EQ(sha1File(path), servedSha1(ids[i]))
            << titles[i].toStdString() << " exists " << QFileInfo::exists(path);
    }
}

// A large download cut by quitting the program: the next start (same profile) queues it again,
// the engine asks the content server for the rest of its partial file only, and the file ends
// with the service's bytes.
TEST_F(TransferWindowTest, ADownloadCutByQuittingResumesOnTheNextStart)
{
    qint64 id = 0, partial = 0;
    ASSERT_NO_FATAL_FAILURE(cutMidDownload("大文件.bin", 6 << 20, &id, &partial));
    const QString path = run.downloads() + QStringLiteral("/大文件.bin");

    run.start();
    useFakeOpener();
    ASSERT_TRUE(WindowRun::waitFor([&] { return finished(id); }, 90000)) << "the download resumes and ends";
    const std::string range = run.content().lastRange();
    ASSERT_EQ(range.rfind("bytes=", 0), 0u) << range;
    EXPECT_EQ(std::stoll(range.substr(6)), partial) << "resumed from the partial file";
    EXPECT_EQ(record(id)->url, path);
    EXPECT_EQ(sha1File(path), servedSha1(id));
}

// A start with no connection (a machine whose only network is loopback): start-up waits its
// bounded while and goes on; the download cut by quitting does not claim to run: its row says it
// waits for the network, with no speed, and nothing is asked of the content server. When a
// connection comes it goes on by itself from its partial file.
TEST_F(TransferWindowTest, ADownloadRestoredWithoutAConnectionWaitsForOneAndThenGoesOn)
{
    qint64 id = 0, partial = 0;
    ASSERT_NO_FATAL_FAILURE(cutMidDownload("离线续传.bin", 4 << 20, &id, &partial));
    const QString path = run.downloads() + QStringLiteral("/离线续传.bin");

    run.connectivity().set({ConnectivityResult::none});
    run.start();
    useFakeOpener();
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.router().location() == QStringLiteral("/file"); }))
        << "start-up goes on without a connection";
    ASSERT_TRUE(WindowRun::waitFor([&] {
        const auto r = record(id);
        return r && FileOperation(r->operation) == FileOperation::pause;
    })) << "the download does not claim to run";

    QToolButton *tab = nullptr;
    ASSERT_TRUE(
        WindowRun::waitFor([&] { return (tab = run.shown<QToolButton>(QStringLiteral("tab_download"))) != nullptr; }));
    run.click(tab);
    MyDownloadPage *downloads = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] { return (downloads = run.shown<MyDownloadPage>()) != nullptr; }));
    QString said;
    ASSERT_TRUE(WindowRun::waitFor([&] {
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(downloads->list()->view());
        for (int i = 0; list && i < list->childCount(); ++i)
            if (QAccessibleInterface *row = list->child(i);
                row && row->text(QAccessible::Name).contains(QStringLiteral("离线续传")))
                said = row->text(QAccessible::Description);
        return !said.isEmpty();
    })) << "the download's row is listed";
    EXPECT_TRUE(said.contains(QStringLiteral("等待网络连接"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("/s"))) << "no stale speed: " << said.toStdString();
    run.screenshot(QStringLiteral("transfer_window_waits_for_network"));
    EXPECT_EQ(runningOnEngine(), 0) << "nothing runs while offline";
    EXPECT_EQ(QFileInfo(path + QStringLiteral(".morvex-part")).size(), partial);

    run.connectivity().set({ConnectivityResult::wifi});
    ASSERT_TRUE(WindowRun::waitFor([&] { return finished(id); }, 90000)) << "the download goes on by itself";
    const std::string range = run.content().lastRange();
    ASSERT_EQ(range.rfind("bytes=", 0), 0u) << range;
    EXPECT_EQ(std::stoll(range.substr(6)), partial) << "from the partial file";
    EXPECT_EQ(sha1File(path), servedSha1(id));
}

// A local file dropped on a folder page opened by a click: the upload badge counts it while the
// engine sends it, the service stores its bytes in that folder, and the folder lists it when
// opened again.
TEST_F(TransferWindowTest, AFileDroppedOnAFolderPageIsUploadedAndListed)
{
    const qint64 folder = addFolder("收件箱");
    QByteArray bytes(600 * 1024 + 13, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131) ^ (i >> 7));
    const QString local = run.home() + QStringLiteral("/拖入的文件.bin");
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    begin();
    morvex_test_throttle(quint64(Settings::downloadEngineSession()), 128 * 1024);
    CloudFolderPage *page = openFolder(QStringLiteral("收件箱"));
    ASSERT_TRUE(page);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(local)});
    const QPointF at = QRectF(page->rect()).center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &enter);
    ASSERT_TRUE(enter.isAccepted()) << "the page takes files";
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &drop);

    EXPECT_TRUE(WindowRun::waitFor([&] { return badgeFigure("badge_upload") == 1; })) << "the upload badge counts it";
    run.screenshot(QStringLiteral("transfer_window_upload_badge"));
    std::optional<dev::FileRow> stored;
    ASSERT_TRUE(WindowRun::waitFor(
        [&] {
            run.service().withDb([&](QSqlDatabase &db) {
                for (const auto &f :
                     dev::queryFiles(db, "parent = ? AND title = ? AND dirty = 0",
                                     {QVariant(folder), QStringLiteral("拖入的文件.bin")}, "id", nullptr, nullptr))
                    stored = f;
            });
            return stored.has_value();
        },
        60000))
        << "the service has the file in the folder";
    EXPECT_EQ(stored->length, bytes.size());
    EXPECT_EQ(stored->sha1, QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toStdString());
    EXPECT_TRUE(WindowRun::waitFor([&] { return badgeFigure("badge_upload") == 0; })) << "the badge goes";

    ASSERT_TRUE(run.go(QStringLiteral("/file")));
    page = openFolder(QStringLiteral("收件箱"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(WindowRun::waitFor([&] { return rowOf(page->list(), QStringLiteral("拖入的文件.bin")) >= 0; }));
}
