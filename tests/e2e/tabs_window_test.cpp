// The transfer and download tabs in the whole program, driven by clicks: a link task added
// through "+" finishes on the service; a cloud-task folder's children and a finished task are
// downloaded through the real engine and seen running and finished in the download tab, whose
// row sheet opens the file's folder and deletes a record; the downloaded folder opens as its
// page; failed cloud tasks are retried and deleted from their sheet.
#include "window_run.h"

#include "databases/settings.h"
#include "platform/desktop_services.h"
#include "ui/transfer/add_cloud_download_page.h"
#include "ui/transfer/my_download_page.h"
#include "ui/transfer/stream_cloud_file_child_page.h"
#include "ui/transfer/transfer_page.h"
#include "ui/transfer/transfer_rows.h"

#include "morvex.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

struct RecordingOpener : UrlOpener {
    QList<QUrl> opened;
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return true;
    }
};

// The same row of a list whichever model holds it: the first row of this title, or -1.
template <class Model> int rowTitled(const Model *model, const QString &title)
{
    if (!model)
        return -1;
    for (int i = 0; i < model->rowCount(); ++i)
        if (model->rowAt(i)->getFileTitle() == title)
            return i;
    return -1;
}

QPoint rowCentre(QListView *view, int row)
{
    // A row is pressed where the list shows it: once the list, not its loading placeholder, is up.
    EXPECT_TRUE(WindowRun::waitFor([&] { return view->isVisible(); })) << "the list is shown";
    const QModelIndex at = view->model()->index(row, 0);
    WindowRun::settleLayouts();
    view->scrollTo(at);
    return view->visualRect(at).center();
}

void rightClick(QListView *view, int row)
{
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, rowCentre(view, row));
}

QString sha1Of(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(&f);
    return QString::fromLatin1(h.result().toHex());
}

// The sheet over the window now, of this object name, and its entry.
QPushButton *sheetEntry(WindowRun &run, const QString &sheet, const QString &entry)
{
    QWidget *s = nullptr;
    if (!WindowRun::waitFor([&] { return (s = run.shown<QWidget>(sheet)) != nullptr; }, 10000))
        return nullptr;
    QPushButton *b = nullptr;
    WindowRun::waitFor([&] { return (b = s->findChild<QPushButton *>(entry)) && b->isVisible(); }, 5000);
    return b;
}

// Waits for the named widget to show (pages build their controls after they are shown).
template <class W> W *shownSoon(WindowRun &run, const QString &name)
{
    W *w = nullptr;
    WindowRun::waitFor([&] { return (w = run.shown<W>(name)) != nullptr; }, 10000);
    return w;
}

class TabsWindow : public SignedInWindow
{
protected:
    void SetUp() override
    {
        SignedInWindow::SetUp();
        if (IsSkipped())
            return;
        run.service().withDb([&](QSqlDatabase &db) {
            dev::Sql q(db, "SELECT id FROM dev_users WHERE account = ?");
            q.bind(run.demo()->account).exec();
            uid = q.next() ? q.i(0) : 0;
        });
        ASSERT_GT(uid, 0);
    }

    // A cloud task the service has fetched to 75 % (a folder with the children when given),
    // in the root folder; its fid.
    std::string addTask(const std::string &title, std::int64_t length, int status,
                        const std::vector<std::pair<std::string, std::int64_t>> &children = {})
    {
        const std::string fid = "cd_test_" + std::to_string(++made);
        run.service().withDb([&](QSqlDatabase &db) {
            auto insert = [&](std::int64_t parent, const std::string &f, const std::string &name, std::int64_t size,
                              bool folder, std::int64_t index) {
                dev::Sql q(db,
                           "INSERT INTO dev_tasks (kind, owner, parent_task, fid, title, length, is_folder, "
                           "child_length, progress, status, create_time, link, item_index, sha1) "
                           "VALUES ('cloud', ?, ?, ?, ?, ?, ?, ?, 75, ?, ?, ?, ?, ?)");
                q.bind(uid)
                    .bind(parent)
                    .bind(f)
                    .bind(name)
                    .bind(size)
                    .bind(folder ? 1 : 0)
                    .bind(std::int64_t(folder ? children.size() : 0))
                    .bind(status)
                    .bind(std::int64_t(QDateTime::currentMSecsSinceEpoch() + made))
                    .bind("magnet:?xt=urn:btih:" + fid)
                    .bind(index)
                    .bind(fid)
                    .exec();
                return q.lastId();
            };
            std::int64_t total = length;
            for (const auto &c : children)
                total += c.second;
            const std::int64_t top = insert(0, fid, title, total, !children.empty(), 0);
            std::int64_t index = 0;
            for (const auto &c : children)
                insert(top, fid + "_" + std::to_string(index), c.first, c.second, false, index), ++index;
        });
        return fid;
    }

    std::optional<int> taskStatus(const std::string &fid)
    {
        std::optional<int> status;
        run.service().withDb([&](QSqlDatabase &db) {
            dev::Sql q(db, "SELECT status FROM dev_tasks WHERE fid = ?");
            q.bind(fid).exec();
            if (q.next())
                status = int(q.i(0));
        });
        return status;
    }

    QString serviceSha1(qint64 fileId)
    {
        QString sha1;
        run.service().withDb([&](QSqlDatabase &db) {
            dev::Sql q(db, "SELECT sha1 FROM dev_files WHERE id = ?");
            q.bind(std::int64_t(fileId)).exec();
            if (q.next())
                sha1 = QString::fromStdString(q.s(0));
        });
        return sha1;
    }

    bool operationAsked(int operation, const std::string &fid)
    {
        for (const auto &r : run.service().requestsTo("/cloudFile/cloudDownload/operation")) {
            const Json body = r.json();
            if (!body.is_object() || body.value("operation", -1) != operation || !body.contains("fids"))
                continue;
            for (const auto &f : body["fids"])
                if (f.is_string() && f.get<std::string>() == fid)
                    return true;
        }
        return false;
    }

    TransferPage *openTransferTab()
    {
        run.click(shownSoon<QToolButton>(run, QStringLiteral("tab_transfer")));
        TransferPage *page = nullptr;
        WindowRun::waitFor([&] { return (page = run.shown<TransferPage>()) != nullptr; });
        return page;
    }

    const CloudFile *transferRow(TransferPage *page, const QString &title)
    {
        const int at = rowTitled(page->model(), title);
        return at < 0 ? nullptr : page->model()->rowAt(at).get();
    }

    bool finishedInTab(TransferPage *page, const QString &title)
    {
        const CloudFile *row = transferRow(page, title);
        return row && transferRecordOf(*row).isFinish == 1;
    }

    static void throttle(qint64 bytesPerSecond)
    {
        morvex_test_throttle(quint64(Settings::downloadEngineSession()), bytesPerSecond);
    }

    void retryAndDeleteFailedTasks();

    std::int64_t uid = 0;
    int made = 0;
};

} // namespace

TEST_F(TabsWindow, CloudTasksAndDownloadsThroughBothTabsTheirSheetsAndFolderPages)
{
    // One program run for all (a second run in the same process would share its globals).
    retryAndDeleteFailedTasks();
    if (HasFatalFailure())
        return;
    const std::string folderFid = addTask("album", 0, 1, {{"a.txt", 3000}, {"b.bin", 600000}});

    // "+" on the transfer tab, its cloud download entry, a plain file link typed and created.
    TransferPage *transfers = openTransferTab();
    ASSERT_NE(transfers, nullptr);
    run.click(shownSoon<QToolButton>(run, QStringLiteral("addTask")));
    QPushButton *cloud = sheetEntry(run, QStringLiteral("addTaskSheet"), QStringLiteral("cloudDownload"));
    ASSERT_NE(cloud, nullptr);
    run.screenshot(QStringLiteral("tabs_add_task_sheet"));
    run.click(cloud);
    AddCloudDownloadPage *linkPage = nullptr;
    ASSERT_TRUE(WindowRun::waitFor([&] { return (linkPage = run.shown<AddCloudDownloadPage>()) != nullptr; }));
    QTest::keyClicks(linkPage->field(), QStringLiteral("https://files.example.test/pub/notes-2024.pdf"));
    run.click(shownSoon<QPushButton>(run, QStringLiteral("createButton")));

    // The service made the task at once; the page closes by itself and the row is listed.
    const QString notes = QStringLiteral("notes-2024.pdf");
    ASSERT_TRUE(
        WindowRun::waitFor([&] { return (transfers = run.shown<TransferPage>()) && transferRow(transfers, notes); }));
    std::string notesFid;
    run.service().withDb([&](QSqlDatabase &db) {
        // The service has fetched most of it; a small file keeps the download short.
        dev::Sql(db, "UPDATE dev_tasks SET progress = 75, length = 300000 WHERE title = ?")
            .bind("notes-2024.pdf")
            .exec();
        dev::Sql q(db, "SELECT fid, link FROM dev_tasks WHERE title = ?");
        q.bind("notes-2024.pdf").exec();
        if (q.next()) {
            notesFid = q.s(0);
            EXPECT_EQ(q.s(1), "https://files.example.test/pub/notes-2024.pdf");
        }
    });
    ASSERT_FALSE(notesFid.empty());
    EXPECT_FALSE(finishedInTab(transfers, notes));

    // With the tab shown, the rail's refresh asks the service to bring both tasks up to date;
    // going to the download tab and back reloads the list, which shows them finished.
    auto roundTrip = [&] {
        run.click(shownSoon<QToolButton>(run, QStringLiteral("tab_download")));
        ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<MyDownloadPage>() != nullptr; }));
        transfers = openTransferTab();
        ASSERT_NE(transfers, nullptr);
    };
    roundTrip();
    ASSERT_TRUE(WindowRun::waitFor([&] { return operationAsked(0, notesFid) && operationAsked(0, folderFid); }, 40000));
    ASSERT_TRUE(WindowRun::waitFor([&] { return taskStatus(notesFid) == 2 && taskStatus(folderFid) == 2; }));
    roundTrip();
    ASSERT_TRUE(WindowRun::waitFor(
        [&] { return finishedInTab(transfers, notes) && finishedInTab(transfers, QStringLiteral("album")); }));
    run.screenshot(QStringLiteral("tabs_transfer_rows"));

    // The finished link task downloaded from its sheet ("more" by right-click).
    rightClick(transfers->list()->view(), rowTitled(transfers->model(), notes));
    QPushButton *download = sheetEntry(run, QStringLiteral("uploadTaskSheet"), QStringLiteral("download"));
    ASSERT_NE(download, nullptr);
    run.click(download);

    // The folder task opens as its page; its small child is downloaded from the child's sheet.
    run.click(transfers->list()->view()->viewport(),
              rowCentre(transfers->list()->view(), rowTitled(transfers->model(), QStringLiteral("album"))));
    StreamCloudFileChildPage *folderPage = nullptr;
    ASSERT_TRUE(WindowRun::waitFor(
        [&] { return (folderPage = run.shown<StreamCloudFileChildPage>()) && folderPage->model()->rowCount() == 2; }));
    auto childMore = [&](const QString &title) {
        QListView *v = folderPage->view();
        const QPoint centre = rowCentre(v, rowTitled(folderPage->model(), title));
        run.click(v->viewport(), QPoint(v->viewport()->width() - 10, centre.y()));
        QPushButton *b = sheetEntry(run, QStringLiteral("uploadTaskSheet"), QStringLiteral("download"));
        ASSERT_NE(b, nullptr);
        run.click(b);
    };
    childMore(QStringLiteral("a.txt"));
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<QWidget>(QStringLiteral("uploadTaskSheet")) == nullptr; }));
    // The larger child comes slowly, so the tab shows it running beside the finished file.
    MyDownloadPage *downloads = nullptr;
    auto downloadRow = [&](const QString &title) -> const DownloadCloudFile * {
        const int at = rowTitled(downloads ? downloads->model() : nullptr, title);
        return at < 0 ? nullptr : dynamic_cast<const DownloadCloudFile *>(downloads->model()->rowAt(at).get());
    };
    run.click(shownSoon<QToolButton>(run, QStringLiteral("back")));
    run.click(shownSoon<QToolButton>(run, QStringLiteral("tab_download")));
    ASSERT_TRUE(WindowRun::waitFor([&] { return (downloads = run.shown<MyDownloadPage>()) != nullptr; }));
    ASSERT_TRUE(WindowRun::waitFor(
        [&] {
            const DownloadCloudFile *n = downloadRow(notes);
            const DownloadCloudFile *a = downloadRow(QStringLiteral("album"));
            return n && a && n->getOperation() == FileOperation::normal
                && QFileInfo(run.downloads() + QStringLiteral("/album/a.txt")).size() == 3000;
        },
        30000));
    throttle(60000);
    transfers = openTransferTab();
    run.click(transfers->list()->view()->viewport(),
              rowCentre(transfers->list()->view(), rowTitled(transfers->model(), QStringLiteral("album"))));
    ASSERT_TRUE(WindowRun::waitFor(
        [&] { return (folderPage = run.shown<StreamCloudFileChildPage>()) && folderPage->model()->rowCount() == 2; }));
    childMore(QStringLiteral("b.bin"));
    run.click(shownSoon<QToolButton>(run, QStringLiteral("back")));
    run.click(shownSoon<QToolButton>(run, QStringLiteral("tab_download")));
    ASSERT_TRUE(WindowRun::waitFor([&] { return (downloads = run.shown<MyDownloadPage>()) != nullptr; }));
    ASSERT_TRUE(WindowRun::waitFor([&] {
        const DownloadCloudFile *a = downloadRow(QStringLiteral("album"));
        return a && a->getOperation() == FileOperation::download;
    }));
    WindowRun::waitFor([] { return false; }, 1500); // a second of progress on the bar
    run.screenshot(QStringLiteral("tabs_download_running_and_finished"));

    // The finished file's sheet: its folder opens as a local-file URL; its record is deleted,
    // the file kept.
    auto opener = std::make_shared<RecordingOpener>();
    Platform<UrlOpener>::set(opener);
    const DownloadCloudFile *n = downloadRow(notes);
    ASSERT_NE(n, nullptr);
    const QString notesPath = n->getFileUrl();
    EXPECT_TRUE(notesPath.startsWith(run.downloads() + QLatin1Char('/'))) << notesPath.toStdString();
    EXPECT_EQ(sha1Of(notesPath), serviceSha1(n->getFileId()));
    rightClick(downloads->list()->view(), rowTitled(downloads->model(), notes));
    QPushButton *openFolder = sheetEntry(run, QStringLiteral("downloadSheet"), QStringLiteral("openFolder"));
    ASSERT_NE(openFolder, nullptr);
    run.screenshot(QStringLiteral("tabs_download_sheet"));
    run.click(openFolder);
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened.front(), QUrl::fromLocalFile(QFileInfo(notesPath).absolutePath()));
    QPushButton *deleteRecord = sheetEntry(run, QStringLiteral("downloadSheet"), QStringLiteral("delete"));
    ASSERT_NE(deleteRecord, nullptr) << "the sheet stays open after opening the folder";
    run.click(deleteRecord);
    QCheckBox *deleteFile = shownSoon<QCheckBox>(run, QStringLiteral("switchRow"));
    ASSERT_NE(deleteFile, nullptr);
    EXPECT_TRUE(deleteFile->isChecked());
    run.click(deleteFile, QPoint(8, deleteFile->height() / 2)); // on its box: the text's far end is no part of it
    EXPECT_FALSE(deleteFile->isChecked());
    QPushButton *confirm = shownSoon<QPushButton>(run, QStringLiteral("okButton"));
    ASSERT_NE(confirm, nullptr);
    run.click(confirm);
    ASSERT_TRUE(WindowRun::waitFor([&] { return downloadRow(notes) == nullptr; }));
    EXPECT_TRUE(QFileInfo::exists(notesPath));
    Platform<UrlOpener>::set(nullptr);

    // The downloaded folder's page: both children, the larger one finishing once let go.
    run.click(downloads->list()->view()->viewport(),
              rowCentre(downloads->list()->view(), rowTitled(downloads->model(), QStringLiteral("album"))));
    MyDownloadChildFolder *local = nullptr;
    ASSERT_TRUE(WindowRun::waitFor(
        [&] { return (local = run.shown<MyDownloadChildFolder>()) && local->model()->rowCount() == 2; }));
    EXPECT_TRUE(local->timerRunning());
    run.screenshot(QStringLiteral("tabs_download_folder_page"));
    throttle(0);
    ASSERT_TRUE(WindowRun::waitFor(
        [&] {
            for (int i = 0; i < local->model()->rowCount(); ++i)
                if (local->model()->rowAt(i)->getOperation() != FileOperation::normal)
                    return false;
            return true;
        },
        30000));
    for (int i = 0; i < local->model()->rowCount(); ++i) {
        const CloudFile &child = *local->model()->rowAt(i);
        SCOPED_TRACE(child.getFileTitle().toStdString());
        EXPECT_TRUE(child.getFileUrl().startsWith(run.downloads() + QStringLiteral("/album/")))
            << child.getFileUrl().toStdString();
        EXPECT_EQ(QFileInfo(child.getFileUrl()).size(),
                  child.getFileTitle() == QStringLiteral("a.txt") ? 3000 : 600000);
        EXPECT_EQ(sha1Of(child.getFileUrl()), serviceSha1(child.getFileId()));
    }
}

// Failed cloud tasks are retried and deleted from their sheet ("more" by right-click).
void TabsWindow::retryAndDeleteFailedTasks()
{
    const std::string retried = addTask("broken-retry.iso", 5000, 3);
    const std::string deleted = addTask("broken-delete.iso", 5000, 3);
    TransferPage *transfers = openTransferTab();
    ASSERT_NE(transfers, nullptr);
    ASSERT_TRUE(WindowRun::waitFor([&] {
        return transferRow(transfers, QStringLiteral("broken-retry.iso"))
            && transferRow(transfers, QStringLiteral("broken-delete.iso"));
    }));

    // Retry: the task's own road (operation 5); the service starts it again.
    rightClick(transfers->list()->view(), rowTitled(transfers->model(), QStringLiteral("broken-retry.iso")));
    QPushButton *retry = sheetEntry(run, QStringLiteral("uploadTaskSheet"), QStringLiteral("retry"));
    ASSERT_NE(retry, nullptr);
    run.screenshot(QStringLiteral("tabs_failed_task_sheet"));
    run.click(retry);
    ASSERT_TRUE(WindowRun::waitFor([&] { return operationAsked(5, retried); }));
    // Started again (the rail's refresh may already have moved it on); the service logs a request
    // before it handles it, so the new status is waited for.
    EXPECT_TRUE(WindowRun::waitFor([&] { return taskStatus(retried) != 3; }));
    EXPECT_EQ(taskStatus(deleted), 3);
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<QWidget>(QStringLiteral("uploadTaskSheet")) == nullptr; }));
    ASSERT_TRUE(WindowRun::waitFor([&] {
        const CloudFile *row = transferRow(transfers, QStringLiteral("broken-retry.iso"));
        return row && transferRecordOf(*row).status != 3;
    }));

    // Delete: by fid after the question, the row leaves the list; the other task stays.
    rightClick(transfers->list()->view(), rowTitled(transfers->model(), QStringLiteral("broken-delete.iso")));
    QPushButton *remove = sheetEntry(run, QStringLiteral("uploadTaskSheet"), QStringLiteral("delete"));
    ASSERT_NE(remove, nullptr);
    run.click(remove);
    QPushButton *ok = nullptr;
    ASSERT_TRUE(
        WindowRun::waitFor([&] { return (ok = run.shown<QPushButton>(QStringLiteral("okButton"))) != nullptr; }));
    run.click(ok);
    ASSERT_TRUE(WindowRun::waitFor([&] { return operationAsked(1, deleted); }));
    // The service logs a request before it handles it: the task's removal is waited for.
    EXPECT_TRUE(WindowRun::waitFor([&] { return taskStatus(deleted) == std::nullopt; }));
    EXPECT_FALSE(operationAsked(1, retried));
    ASSERT_TRUE(
        WindowRun::waitFor([&] { return transferRow(transfers, QStringLiteral("broken-delete.iso")) == nullptr; }));
    EXPECT_NE(transferRow(transfers, QStringLiteral("broken-retry.iso")), nullptr);
}
