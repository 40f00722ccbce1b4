// The transfer and download tabs: the server task list (wrapping, paging, stale replies, stars),
// the rows' texts, the list models under the 1-second tick, the delete flow, drops, the download
// tab's taps and the downloaded folder's page, the sheets' entries. Against devservice and the
// engine, offscreen, with the fake clock.
#include "transfer_fixture.h"

#include "../framework_ui/fixture.h"

#include "file_helper/file_utils.h"
#include "framework/ui/app_utils.h"
#include "platform/desktop_services.h"
#include "ui/file/cloud_file_list_model.h"
#include "ui/file/cloud_file_selection.h"
#include "ui/transfer/all_task_provider.h"
#include "ui/transfer/my_download_page.h"
#include "ui/transfer/transfer_page.h"
#include "ui/transfer/transfer_rows.h"
#include "ui/transfer/transfer_sheets.h"
#include "ui/user/user_center_holders.h"
#include "utils/data_config.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qv::test {
namespace {

// Fields not named here keep the defaults of CloudFileData, so a test sets just those its
// expectation depends on.
CloudFileData rec(qint64 fileId, const QString &title, qint64 createTime = 0)
{
    CloudFileData d;
    d.fileId = fileId;
    d.title = title;
    d.createTime = createTime;
    return d;
}

// Splits at each single space and keeps empty parts, so the text needs exactly one space between
// names: "retry delete" gives two entries.
QStringList names(const char *spaced)
{
    return QString::fromLatin1(spaced).split(u' ');
}

// ---- pure texts ----

TEST(TaskWrapping, ByTaskUploadIdAndStatus)
{
    // In this table a positive cloudDownloadId makes a cloud task whatever the other two say: 3
    // with uploadId 3 is one, while 0 and -1 with uploadId 4 are not. The status changes nothing.
    struct Case {
        qint64 cloudDownloadId, uploadId, status;
        bool cloudTask;
    } cases[] = {{-1, 0, 2, false}, {7, 0, 2, true},  {3, 3, 5, true},
                 {-1, 4, 2, false}, {0, 4, 0, false}, {5, 0, 0, true}};
    for (const Case &c : cases) {
        CloudFileData d = rec(1, QStringLiteral("x"));
        d.cloudDownloadId = c.cloudDownloadId;
        d.uploadId = c.uploadId;
        d.status = c.status;
        const CloudFileRow row = wrapTaskRecord(d);
        // The wrapper returns a pointer to the base, so the cast asks which class was really
        // built.
        EXPECT_EQ(dynamic_cast<const CloudDownloadFile *>(row.get()) != nullptr, c.cloudTask)
            << c.cloudDownloadId << " " << c.uploadId << " " << c.status;
    }
}

TEST(TransferRowTexts, UploadRowsByState)
{
    TranslationsOverride keep;
    // The expected texts are Chinese literals, so the locale must be fixed before any text is
    // made.
    MyI18n::translations().setLocale(QStringLiteral("zh"));
    // The expectations go through the same formatter as the rows. The test is about which number
    // is shown, not about how a size is written.
    const auto size = [](qint64 n) { return FileUtils::filesize(n); };
    struct Case {
        const char *name;
        // A text here takes the place of the operation's title and changes the rest of the line:
        // with has 40 the row reads size 0 of 1000, then the text, then 40%, and the speed of 9 is
        // not shown.
        QString statusString;
        // For an upload, has is a percentage and not a byte count: 50 with a length of 1000 is
        // shown as 500 of 1000, and 10 as 100 of 1000.
        qint64 has, length, speed;
        FileOperation op;
        bool selecting;
        QStringList texts;
    } cases[] = {
        {"preprocessing",
         QStringLiteral("预处理中"),
         40,
         1000,
         9,
         FileOperation::upload,
         false,
         {size(0) + QStringLiteral("/") + size(1000), QStringLiteral("预处理中"), QStringLiteral("40%")}},
        {"running",
         {},
         50,
         1000,
         2048,
         FileOperation::upload,
         false,
         {size(500) + QStringLiteral("/") + size(1000), OperationName::toTitle(FileOperation::upload),
          size(2048) + QStringLiteral("/s")}},
        {"failed",
         {},
         10,
         1000,
         0,
         FileOperation::fail,
         false,
         {size(100) + QStringLiteral("/") + size(1000), QStringLiteral("上传失败,请重试")}},
        {"queued",
         {},
         0,
         1000,
         0,
         FileOperation::queue,
         false,
         {size(0) + QStringLiteral("/") + size(1000), OperationName::toTitle(FileOperation::queue)}},
        // 64-bit bytes done: 99 % of 4 TB does not wrap.
        {"large",
         {},
         99,
         qint64(1) << 42,
         0,
         FileOperation::pause,
         false,
         {size((qint64(1) << 42) / 100 * 99 + ((qint64(1) << 42) % 100) * 99 / 100) + QStringLiteral("/")
              + size(qint64(1) << 42),
          OperationName::toTitle(FileOperation::pause)}},
        {"selecting", {}, 50, 1000, 10, FileOperation::upload, true, {}},
    };
    for (const Case &c : cases) {
        CloudFileData d = rec(-1, QStringLiteral("a.mp4"));
        d.statusString = c.statusString;
        d.has = c.has;
        d.length = c.length;
        d.speed = c.speed;
        d.operation = int(c.op);
        // The whole list is compared, so an extra text or a changed order fails too. A row being
        // selected must give an empty list.
        EXPECT_EQ(TransferRowText::upload(d, c.selecting).texts, c.texts) << c.name;
    }
}

TEST(TransferRowTexts, CloudTasksAndFinishedUploads)
{
    TranslationsOverride keep;
    MyI18n::translations().setLocale(QStringLiteral("zh"));
    // Status 0 to 3 have a text of their own; 7 and -1 stand for values without one. The speed is
    // set in the finished case as well, to show that it is hidden by the state and not by being 0.
    struct Case {
        qint64 status, isFinish, speed, isFolder, childLength;
        QString status_text;
        bool speedShown;
    } cases[] = {{0, 0, 0, 0, 0, QStringLiteral("云下载队列中"), false},
                 {1, 0, 4096, 0, 0, QStringLiteral("云下载中"), true},
                 {2, 1, 4096, 0, 0, QStringLiteral("已保存至云盘"), false},
                 {3, 0, 0, 0, 0, QStringLiteral("云下载失败"), false},
                 {7, 0, 0, 1, 12, QString(), false},
                 {-1, 0, 0, 0, 0, QString(), false}};
    for (const Case &c : cases) {
        CloudFileData d = rec(5, QStringLiteral("t"));
        d.status = c.status;
        d.isFinish = c.isFinish;
        d.speed = c.speed;
        d.isFolder = c.isFolder;
        d.childLength = c.childLength;
        // Here has is a byte count, unlike in the upload rows above: 10 of 2000 is shown as just
        // that.
        d.has = 10;
        d.length = 2000;
        const QStringList texts = TransferRowText::cloudDownload(d).texts;
        // A finished task shows its full length alone, even though has is still 10.
        const QString sizes = c.isFinish == 1
            ? FileUtils::filesize(2000)
            : FileUtils::filesize(10) + QStringLiteral("/") + FileUtils::filesize(2000);
        EXPECT_TRUE(texts.contains(sizes)) << c.status << texts.join(u'|').toStdString();
        EXPECT_EQ(texts.contains(FileUtils::filesize(4096) + QStringLiteral("/s")), c.speedShown) << c.status;
        // For a status without a text it isn't enough that the last entry differs: none of the
        // four known texts may turn up anywhere in the line.
        if (c.status_text.isEmpty())
            for (const QString &known : {QStringLiteral("云下载队列中"), QStringLiteral("云下载中"),
                                         QStringLiteral("已保存至云盘"), QStringLiteral("云下载失败")})
                EXPECT_FALSE(texts.contains(known)) << "status " << c.status << " shows no status";
        else
            EXPECT_EQ(texts.last(), c.status_text);
        // The child count is expected in the first text, and the folder case with 12 children is
        // the one row that may have it there.
        EXPECT_EQ(texts.first().contains(QStringLiteral("12")), c.childLength == 12);
    }
    // A finished upload can be a folder too. Its star and its child count are shown, but the icon
    // depends on the kind of row.
    CloudFileData up = rec(9, QStringLiteral("f"));
    up.type = int(FileType::folder);
    up.childLength = 3;
    up.star = 1;
    const RowLine line = TransferRowText::finishedUpload(up, true);
    EXPECT_TRUE(line.star);
    EXPECT_FALSE(line.uploadIcon) << "a folder shows no upload icon";
    EXPECT_TRUE(line.texts.first().contains(QStringLiteral("3")));
}

TEST(TransferRowTexts, TrailingByKindAndMode)
{
    CloudFileData running = rec(-1, QStringLiteral("a"));
    running.status = int(FileStatus::upload);
    // Selecting wins over the operation: a queued row has no trailing control normally and a check
    // mark while selecting. Of the upload operations listed, fail alone brings up the menu.
    struct Case {
        FileOperation op;
        bool selecting;
        RowTrailing tail;
    } cases[] = {{FileOperation::queue, false, RowTrailing::none},
                 {FileOperation::upload, false, RowTrailing::none},
                 {FileOperation::fail, false, RowTrailing::more},
                 {FileOperation::queue, true, RowTrailing::check}};
    for (const Case &c : cases) {
        running.operation = int(c.op);
        EXPECT_EQ(TransferRowText::trailing(running, c.selecting), c.tail) << int(c.op);
    }
    // A cloud task gets the menu though no operation was set on it, so its class decides here.
    EXPECT_EQ(TransferRowText::trailing(CloudDownloadFile(rec(3, QStringLiteral("t"))), false), RowTrailing::more);
}

TEST(DownloadRowTexts, FilesFoldersAndBars)
{
    TranslationsOverride keep;
    MyI18n::translations().setLocale(QStringLiteral("zh"));
    auto record = [](qint64 has, qint64 length, qint64 speed, FileType type, FileOperation op) {
        CloudFileData d = rec(40, QStringLiteral("x"));
        d.has = has;
        d.length = length;
        d.speed = speed;
        d.type = int(type);
        d.operation = int(op);
        return DownloadCloudFile(d);
    };
    // Builds the children's totals for record 40, the id that record gives its rows. Finished
    // children are not passed in; a folder counts as done when its bytes are complete and nothing
    // is queued or downloading.
    auto totals = [](qint64 children, qint64 has, qint64 length, qint64 queued, qint64 downloading) {
        CloudFileFolderStatusParameter p;
        p.folderId = 40;
        p.childCount = children;
        p.totalHas = has;
        p.totalLength = length;
        p.queueCount = queued;
        p.downloadingCount = downloading;
        return std::optional<CloudFileFolderStatusParameter>(p);
    };
    // Plain files are drawn from their record alone, so they are given no totals.
    const auto none = std::optional<CloudFileFolderStatusParameter>();
    // Bars: 0 at an empty file, full past its length, hidden for a finished folder.
    EXPECT_EQ(DownloadRowText::progress(record(0, 0, 0, FileType::video, FileOperation::download), none), 0.0);
    // 12 of 10 would be 1.2, so the value has to be capped.
    EXPECT_EQ(DownloadRowText::progress(record(12, 10, 0, FileType::video, FileOperation::download), none), 1.0);
    EXPECT_EQ(DownloadRowText::progress(record(5, 10, 0, FileType::video, FileOperation::download), none), 0.5);
    EXPECT_EQ(
        DownloadRowText::progress(record(0, 0, 0, FileType::folder, FileOperation::download), totals(2, 30, 30, 0, 0)),
        std::nullopt);

    const auto folder = record(0, 0, 0, FileType::folder, FileOperation::download);
    // A folder without children has 0 of 0 bytes and nothing queued, which looks like the finished
    // case; it must give no text instead of the success text.
    EXPECT_TRUE(DownloadRowText::downloading(folder, totals(0, 0, 0, 0, 0), false).texts.isEmpty());
    // The folder's own record still says download. The text comes from the totals: 30 of 30 bytes,
    // nothing queued and nothing running.
    EXPECT_EQ(DownloadRowText::downloading(folder, totals(2, 30, 30, 0, 0), false).texts.last(),
              QStringLiteral("下载成功"));
    EXPECT_EQ(DownloadRowText::downloading(folder, totals(2, 0, 30, 1, 0), false).texts.last(),
              Localization::i18n(QStringLiteral("downloading")))
        << "a queued child: downloading, with no byte moving";
    const QStringList still =
        DownloadRowText::downloading(record(3, 10, 0, FileType::video, FileOperation::download), none, false).texts;
    EXPECT_EQ(still,
              QStringList({FileUtils::filesize(3) + QStringLiteral("/") + FileUtils::filesize(10),
                           OperationName::toTitle(FileOperation::download)}))
        << "speed 0: no speed text";
}

TEST(DownloadTap, ByKindStateAndSetting)
{
    auto record = [](FileType type, FileOperation op) {
        CloudFileData d = rec(1, QStringLiteral("x"));
        d.type = int(type);
        d.operation = int(op);
        return DownloadCloudFile(d);
    };
    // The cases overlap on purpose, so they fix which rule comes first. On a folder's page a video
    // opens the video list whether finished or not. Elsewhere the other player takes finished
    // videos, and an unfinished one goes to openFile even when that player is chosen.
    struct Case {
        FileType type;
        FileOperation op;
        bool folderPage, otherPlayer;
        DownloadTapAction action;
    } cases[] = {
        {FileType::folder, FileOperation::download, false, false, DownloadTapAction::openFolder},
        {FileType::video, FileOperation::normal, false, true, DownloadTapAction::otherPlayer},
        {FileType::video, FileOperation::download, false, true, DownloadTapAction::openFile},
        {FileType::video, FileOperation::download, true, false, DownloadTapAction::openVideoList},
        {FileType::video, FileOperation::normal, true, false, DownloadTapAction::openVideoList},
        {FileType::pdf, FileOperation::normal, false, false, DownloadTapAction::openFile},
        {FileType::pdf, FileOperation::pause, true, false, DownloadTapAction::sheet},
    };
    for (const Case &c : cases)
        EXPECT_EQ(downloadTapAction(record(c.type, c.op), c.folderPage, c.otherPlayer), c.action)
            << int(c.type) << int(c.op);
}

// ---- models under the tick ----

TEST(TransferModels, TickSignalsTheMovedRowsOnlyAndKeepsTheSelection)
{
    CloudFileListModel model;
    model.setOrder(CloudFileListModel::orderFor(FileSort::time));
    // A tick hands over new row objects even where nothing moved, so the model needs a comparison
    // of contents to tell which rows changed.
    model.setSameRow(&sameTransferRow);
    CloudFileSelection selection(&model);
    QList<CloudFileRow> rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back(std::make_shared<const DownloadCloudFile>(rec(100 + i, QStringLiteral("f%1").arg(i), 1000 + i)));
    model.setRows(rows);
    selection.setMode(true);
    selection.toggle(3);
    // The key is noted, not the row number, because the number changes when rows come and go.
    const qint64 picked = model.keyAt(3);

    // The spies are attached after the first fill, so they count what the later ticks cause and
    // not the initial load.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The moving rows lie apart from each other, so one signal over the range from the first to
    // the last would name rows that didn't move and fail the comparison.
    QSet<int> moving{1, 4, 7, 11, 18};
    QList<CloudFileRow> tick;
    for (int i = 0; i < 20; ++i) {
        CloudFileData d = rec(100 + i, QStringLiteral("f%1").arg(i), 1000 + i);
        if (moving.contains(i))
            d.has = 4096;
        tick.push_back(std::make_shared<const DownloadCloudFile>(d));
    }
    model.setRows(tick);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(inserted.count() + removed.count(), 0);
    QSet<qint64> signalled;
    for (const auto &args : changed) {
        // A dataChanged signal carries its first and last index, and the loop opens that range
        // into file ids. It makes no difference whether neighbours are signalled together or one
        // by one.
        const auto from = args.at(0).value<QModelIndex>().row(), to = args.at(1).value<QModelIndex>().row();
        for (int r = from; r <= to; ++r)
            signalled.insert(model.rowAt(r)->getFileId());
    }
    QSet<qint64> expected;
    for (int i : moving)
        expected.insert(100 + i);
    EXPECT_EQ(signalled, expected);
    EXPECT_TRUE(selection.isSelected(picked));

    // A row arriving and another leaving keep the picked file picked, at its new place.
    tick.removeAt(0);
    // File 100 has the lowest time, 1000, and the new row the highest, 5000, so they sit at
    // opposite ends of the time order. Whichever end is on top, the picked row's number shifts by
    // one.
    tick.push_back(std::make_shared<const DownloadCloudFile>(rec(999, QStringLiteral("new"), 5000)));
    model.setRows(tick);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_TRUE(selection.isSelected(picked));
    EXPECT_EQ(selection.count(), 1);
}

TEST(TransferModels, RunningUploadsWithoutFileIdsAreRowsOfTheirOwn)
{
    // The model's key function refers to keys, so keys is declared first and is destroyed after
    // the model.
    RowKeys keys;
    CloudFileListModel model;
    model.setKeyOf([&](const CloudFile &row) { return keys.of(transferRowKey(row)); });
    CloudFileData a = rec(-1, QStringLiteral("a.txt"), 10), b = rec(-1, QStringLiteral("b.txt"), 20);
    a.url = QStringLiteral("/home/u/a.txt");
    b.url = QStringLiteral("/home/u/b.txt");
    // This row has no file id either; its fid is what identifies it. The positive cloudDownloadId
    // makes wrapTaskRecord treat it as a cloud task.
    CloudFileData task = rec(-1, QStringLiteral("t"), 30);
    task.fid = QStringLiteral("fid-1");
    task.cloudDownloadId = 4;
    // The times 10, 20 and 30 belong to a, b and the task, so newest first puts the task on top
    // and a.txt at the end, across both sources.
    model.setRows(TransferPage::combinedRows({a, b}, {wrapTaskRecord(task)}));
    ASSERT_EQ(model.rowCount(), 3) << "keyed by file id, the -1 rows would collapse into one";
    EXPECT_EQ(model.rowAt(0)->getFileTitle(), QStringLiteral("t")) << "newest first";
    EXPECT_EQ(model.rowAt(2)->getFileTitle(), QStringLiteral("a.txt"));
}

// ---- against devservice and the engine ----

class TabsTest : public TransferTest
{
protected:
    // The window and the overlay come after the scope they work in. DataConfig is one instance for
    // the whole process, so it is reset here and again at the end to keep folders set by one test
    // out of the next.
    void SetUp() override
    {
        TransferTest::SetUp();
        MyI18n::translations().setLocale(QStringLiteral("zh"));
        scope = std::make_unique<ProviderScope>(*container);
        window = std::make_unique<QWidget>();
        window->resize(420, 760);
        window->show();
        setRootWindow(window.get());
        installLoadingOverlay();
        Platform<UrlOpener>::set(opener);
        DataConfig::instance().reset();
        turn();
    }
    // The window goes before the root pointer, the opener and the scope, as its pages may still
    // use them while they are destroyed. The turn after that lets pending work run while the
    // container exists.
    void TearDown() override
    {
        window.reset();
        setRootWindow(nullptr);
        turn();
        Platform<UrlOpener>::set(nullptr);
        DataConfig::instance().reset();
        scope.reset();
        TransferTest::TearDown();
    }

    // A task of the demo account on the service.
    qint64 addTask(const std::string &kind, const std::string &title, qint64 createTime, bool finished = false,
                   qint64 fileId = -1, int status = 0)
    {
        qint64 id = 0;
        service().withDb([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            // The task is written straight into the service's table, which lets a test choose
            // time, state and file id freely. The length is a fixed 100.
            q.prepare(
                QStringLiteral("INSERT INTO dev_tasks (kind, owner, fid, title, length, is_finish, file_id, status, "
                               "progress, create_time) VALUES (?, ?, ?, ?, 100, ?, ?, ?, ?, ?)"));
            q.addBindValue(QString::fromStdString(kind));
            q.addBindValue(demoId);
            // The fid is made from the creation time, so tasks in one test need different times to
            // have different fids.
            q.addBindValue(QStringLiteral("fid-%1").arg(createTime));
            q.addBindValue(QString::fromStdString(title));
            q.addBindValue(finished ? 1 : 0);
            q.addBindValue(fileId);
            q.addBindValue(status);
            q.addBindValue(finished ? 100.0 : 0.0);
            q.addBindValue(createTime);
            EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
            // The new id has to be taken from the same query object right after it ran.
            id = q.lastInsertId().toLongLong();
        });
        return id;
    }

    AllTaskStateNotifierProvider &tasks() { return container->notifier(allTaskStateNotifierProvider); }
    // The shared pointer lets a caller keep the holder through a suspended call, as the overtaking
    // test does with two tasks at once.
    std::shared_ptr<AllTaskStateNotifierProvider> tasksPtr()
    {
        return container->notifierPtr(allTaskStateNotifierProvider);
    }

    // A row of the transfer table, as the managers write them.
    void putRow(CloudFileData d)
    {
        // The account is overwritten with the signed-in user whatever the caller set, so the row
        // is visible to that user's reads.
        d.uid = user.uid;
        dao()->insertUrl(d);
    }

    // A downloaded folder "dir": its row and its folder under the download folder.
    CloudFileData putDownloadedFolder(qint64 fileId)
    {
        CloudFileData folder = rec(fileId, QStringLiteral("dir"), 1);
        folder.type = int(FileType::folder);
        folder.status = int(FileStatus::download);
        folder.url = downloads + QStringLiteral("/dir");
        putRow(folder);
        // The folder is made on disk as well as in the table, since tests create real files for
        // its children inside it.
        QDir().mkpath(folder.url);
        return folder;
    }

    QString snack() { return SnackBarHost::of(window.get())->currentText(); }

    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;
    // The fixture object is built anew for each test, so the list of opened urls starts empty.
    std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
};

TEST_F(TabsTest, TaskListPagesNewPagesFirstAndListsOnlyFinishedUploads)
{
    // The times 1000 to 1041 set the order on the service. running.bin with 5000 would lead the
    // list if it were counted, and done.bin with 500 comes last.
    for (int i = 0; i < 42; ++i)
        addTask("cloud", "task" + std::to_string(i), 1000 + i);
    addTask("upload", "running.bin", 5000, false);
    addTask("upload", "done.bin", 500, true);

    EXPECT_EQ(awaitTask(tasksPtr()->refresh()), RefreshResult::success);
    // A full first page is 30 rows, task41 down to task12. The running upload doesn't use up a
    // place in it.
    ASSERT_EQ(tasks().state().size(), 30);
    EXPECT_FALSE(tasks().noMore);
    EXPECT_EQ(awaitTask(tasksPtr()->loadMore()), RefreshResult::success);
    const QList<CloudFileRow> all = tasks().state();
    // The second page adds the remaining twelve tasks, task11 to task0, and done.bin, which makes
    // 30 + 13 = 43.
    ASSERT_EQ(all.size(), 43);
    EXPECT_TRUE(tasks().noMore);
    // The next page's rows come first in the holder.
    EXPECT_EQ(all.first()->getFileTitle(), QStringLiteral("task11"));
    // The 13 rows of the second page stand in front, so the first page begins at index 13. Showing
    // them by time is left to the list model.
    EXPECT_EQ(all.at(13)->getFileTitle(), QStringLiteral("task41"));
    QStringList titles;
    for (const CloudFileRow &r : all)
        titles << r->getFileTitle();
    EXPECT_FALSE(titles.contains(QStringLiteral("running.bin"))) << "a running upload is the device's own row";
    const CloudFileRow done = all.at(titles.indexOf(QStringLiteral("done.bin")));
    ASSERT_TRUE(dynamic_cast<const UploadCloudFile *>(done.get()));
    EXPECT_EQ(transferRecordOf(*done).cloudDownloadId, -1);
    // With noMore set there is nothing to fetch, and the result says so instead of reporting a
    // success.
    EXPECT_EQ(awaitTask(tasksPtr()->loadMore()), RefreshResult::none);
}

TEST_F(TabsTest, ALoadMoreOvertakenByARefreshIsDropped)
{
    // 35 tasks leave five for a second page. If the late page were accepted, the list would have
    // 35 rows instead of 30.
    for (int i = 0; i < 35; ++i)
        addTask("cloud", "task" + std::to_string(i), 1000 + i);
    awaitTask(tasksPtr()->refresh());
    ASSERT_EQ(tasks().state().size(), 30);
    std::optional<RefreshResult> more, fresh;
    auto holder = tasksPtr();
    // The holder and the result pointer are passed as parameters, not captured: a coroutine keeps
    // its parameters in its own frame, while captures die with the temporary lambda. The results
    // live in this test, which waits below until both are set.
    spawn([](std::shared_ptr<AllTaskStateNotifierProvider> h, std::optional<RefreshResult> *out) -> QCoro::Task<> {
        *out = co_await h->loadMore();
    }(holder, &more));
    // The refresh starts without waiting for loadMore, so both are under way together and the
    // newer call has to win.
    spawn([](std::shared_ptr<AllTaskStateNotifierProvider> h, std::optional<RefreshResult> *out) -> QCoro::Task<> {
        *out = co_await h->refresh();
    }(holder, &fresh));
    ASSERT_TRUE(waitFor([&] { return more && fresh; }, 10000));
    EXPECT_EQ(*more, RefreshResult::none);
    EXPECT_EQ(*fresh, RefreshResult::success);
    EXPECT_EQ(tasks().state().size(), 30) << "the older page is not put in front of the new first page";
}

TEST_F(TabsTest, StarTogglesInPlaceBothWays)
{
    addTask("cloud", "a", 1000, true, 77, 2);
    // Task b is newer and therefore first, which puts the task with file 77 at index 1.
    addTask("cloud", "b", 2000, true, 78, 2);
    awaitTask(tasksPtr()->refresh());
    const qint64 first = tasks().state().first()->getFileId();
    tasks().updatesStar({77});
    EXPECT_TRUE(tasks().state().at(1)->getStar());
    EXPECT_EQ(tasks().state().first()->getFileId(), first) << "rows keep their places";
    // The starred row must still be a cloud task after the update; as a plain record it would lose
    // its own texts and menu.
    EXPECT_TRUE(dynamic_cast<const CloudDownloadFile *>(tasks().state().at(1).get()));
    tasks().updatesStar({77});
    EXPECT_FALSE(tasks().state().at(1)->getStar());
}

TEST_F(TabsTest, DeleteRemovesTheRunningUploadThenStopsAtATaskBeingDownloaded)
{
    // A running upload of this device (no cloud file yet) and a task whose file downloads here.
    CloudFileData up = rec(-1, QStringLiteral("up.bin"), 10);
    up.url = root + QStringLiteral("/up.bin");
    up.status = int(FileStatus::upload);
    up.operation = int(FileOperation::queue);
    up.folderId = -1;
    putRow(up);
    // The download shares file id 555 with the task added below. That match is what marks the
    // task's file as busy.
    CloudFileData local = rec(555, QStringLiteral("movie.mp4"), 20);
    local.url = downloads + QStringLiteral("/movie.mp4");
    local.status = int(FileStatus::download);
    local.operation = int(FileOperation::download);
    local.folderId = -1;
    putRow(local);
    addTask("cloud", "movie.mp4", 3000, true, 555, 2);
    awaitTask(tasksPtr()->refresh());
    // No refresh runs in this test, so the list of running uploads is filled by hand; the delete
    // then has something to take out of it.
    container->notifier(runingUploadTaskListStateNotifierProvider).setState({up});

    TransferPage page;
    const QList<CloudFileRow> rows{std::make_shared<const CloudFileData>(up), tasks().state().first()};
    const TransferPage::DeleteGroups groups = TransferPage::sortForDelete(rows);
    ASSERT_EQ(groups.running.size(), 1);
    ASSERT_EQ(groups.cloudTasks.size(), 1);
    window->layout();
    page.setParent(window.get());
    // Both groups go in with one call. The upload is handled before the busy task is met, so the
    // refusal doesn't undo or prevent its removal.
    awaitTask(page.deleteConfirmed(groups, true));
    EXPECT_FALSE(dao()->findByUrl(up.url)) << "the running upload is removed, its -1 is no busy file";
    EXPECT_TRUE(container->read(runingUploadTaskListStateNotifierProvider).isEmpty());
    EXPECT_EQ(snack(), QStringLiteral("文件正在下载、禁止删除"));
    EXPECT_EQ(tasks().state().size(), 1) << "the task stays";
    // The page lives on the stack, so it is taken out of the window before it goes.
    page.setParent(nullptr);
}

TEST_F(TabsTest, DeleteWithOnlyTheFamilyRowAsksNothing)
{
    CloudFileData family = rec(9, QStringLiteral("家庭"), 1);
    family.level = int(FileLevel::familyDisk);
    // With this id the record is wrapped as a cloud task and would normally be sorted for
    // deletion; its level keeps it out of every group.
    family.cloudDownloadId = 3;
    EXPECT_EQ(TransferPage::sortForDelete({wrapTaskRecord(family)}).count(), 0);
}

TEST_F(TabsTest, DropsSkipWhatIsNoFileAndUploadTheRestInOrder)
{
    const auto folders =
        awaitTask(disk().searchCloudFile({{"page", 0}, {"size", 30}, {"condition", 0}, {"searchType", 6}}));
    FolderHandle upload;
    // The folder is picked by its level, not by title or position, and the assertion below stops
    // the test when the service has none.
    for (const CloudFileData &f : folders.pagination.data)
        if (f.level == int(FileLevel::mainUploadFolder))
            upload = makeFolderHandle(f);
    ASSERT_TRUE(upload);
    DataConfig::instance().mainUploadFolder = upload;

    QDir().mkpath(root + QStringLiteral("/drops/folder"));
    const QString fifo = root + QStringLiteral("/drops/pipe");
    // A pipe exists on disk but is not a regular file. Opening one to read can block until
    // something writes to it, so it has to be skipped before any attempt to read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto write = [&](const QString &name) {
        QFile f(root + QStringLiteral("/drops/") + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // 64 letters x are not the content of a torrent, so broken.torrent is recognised by its
        // name and then fails to parse.
        f.write(QByteArray(64, 'x'));
        return f.fileName();
    };
    const QString upper = write(QStringLiteral("Film.TORRENT")), plain = write(QStringLiteral("notes.txt")),
                  bad = write(QStringLiteral("broken.torrent"));

    TransferPage page;
    page.setParent(window.get());
    // The plain file is dropped last. Once its record is there, the entries before it have had
    // their turn, and the checks that bad and the pipe left no record mean something.
    awaitTask(page.dropFiles({QUrl::fromLocalFile(root + QStringLiteral("/drops/folder")), QUrl::fromLocalFile(fifo),
                              QUrl::fromLocalFile(upper), QUrl::fromLocalFile(bad), QUrl::fromLocalFile(plain)}));
    ASSERT_TRUE(waitFor([&] { return dao()->findByUrl(plain).has_value(); }, 10000));
    EXPECT_TRUE(dao()->findByUrl(upper)) << "upper case is not a torrent file: uploaded";
    EXPECT_FALSE(dao()->findByUrl(bad)) << "a torrent file is parsed, not uploaded";
    EXPECT_FALSE(dao()->findByUrl(fifo));
    // The two records may get the same time, so equality is allowed.
    EXPECT_LE(dao()->findByUrl(upper)->createTime, dao()->findByUrl(plain)->createTime) << "in the order dropped";
    page.setParent(nullptr);
}

TEST_F(TabsTest, FolderPageOrdersByCodeUnitsAndStopsItsTimer)
{
    const CloudFileData folder = putDownloadedFolder(100);
    for (const char *title : {"b", "B", "a"}) {
        // The id is 100 plus the letter's code: "b" is 198, "B" is 166 and "a" is 197. The order
        // by code units is therefore B, a, b, where an order that ignores case would begin with a.
        CloudFileData c = rec(100 + title[0], QString::fromLatin1(title), 2);
        c.folderId = 100;
        c.status = int(FileStatus::download);
        c.operation = int(FileOperation::normal);
        c.url = folder.url + QLatin1Char('/') + QString::fromLatin1(title);
        QFile f(c.url);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        putRow(c);
    }
    // This download belongs to no folder used here, and its path is beside the folder and not in
    // it, so the page must list three rows and not four.
    CloudFileData queued = rec(203, QStringLiteral("queued"), 3);
    queued.status = int(FileStatus::download);
    queued.operation = int(FileOperation::queue);
    queued.url = folder.url + QStringLiteral("-queued");
    putRow(queued);
    auto *page = new MyDownloadChildFolder(DownloadCloudFile(folder), window.get());
    page->ensureBuilt();
    ASSERT_EQ(page->model()->rowCount(), 3);
    EXPECT_EQ(page->model()->rowAt(0)->getFileTitle(), QStringLiteral("B"));
    EXPECT_EQ(page->model()->rowAt(1)->getFileTitle(), QStringLiteral("a"));
    EXPECT_EQ(page->shownState(), 2);
    EXPECT_TRUE(page->timerRunning());

    // A child deleted with the switch off keeps its file; one gone meanwhile is skipped.
    const DownloadCloudFile a(*dao()->findByCloudFileId(100 + 'a'));
    // No record has this id. It is put first in the call, so the deletion has to get past it to
    // reach a.
    const DownloadCloudFile gone(rec(4242, QStringLiteral("gone"), 1));
    awaitTask(page->deleteConfirmed({gone, a}, false));
    EXPECT_FALSE(dao()->findByCloudFileId(100 + 'a'));
    // The second argument was false, so the record goes and the file created above must still be
    // there.
    EXPECT_TRUE(QFile::exists(a.getFileUrl()));
    EXPECT_EQ(page->model()->rowCount(), 2);

    // Other timers may be running on the fake clock, so the test compares counts before and after
    // instead of expecting zero.
    const int before = clock.activeTimers();
    delete page;
    EXPECT_EQ(clock.activeTimers(), before - 1) << "the 1-second read ends with the page";
    tick(3); // no read reaches the closed page
}

// The overlay's calls, each with what probe says at that moment.
class ProbedOverlay : public LoadingOverlay
{
public:
    // The state is set before probe runs, so a probe that asks the overlay already sees it
    // showing. The entry reads "show", the text, then the probe's answer.
    void show(const QString &text) override
    {
        m_text = text;
        m_showing = true;
        calls << QStringLiteral("show ") + text + QLatin1Char(' ') + probe();
    }
    // The flag is cleared before probe is called, matching show, so the answer describes the
    // moment after closing.
    void dismiss() override
    {
        m_showing = false;
        calls << QStringLiteral("dismiss ") + probe();
    }
    bool isShowing() const override { return m_showing; }
    QString text() const override { return m_text; }

    // It must be set before the overlay is used, as calling an empty std::function throws.
    std::function<QString()> probe;
    QStringList calls;

private:
    QString m_text;
    bool m_showing = false;
};

// A local delete, from the downloaded folder's page or from a download's sheet, runs under the
// loading overlay with "deleteing", and clearing the downloads under "清空中": the record is there
// when the overlay shows and gone when it closes.
TEST_F(TabsTest, LocalDeletesRunUnderTheLoadingOverlay)
{
    const CloudFileData folder = putDownloadedFolder(200);
    for (const qint64 id : {201, 202}) {
        CloudFileData c = rec(id, QStringLiteral("c%1").arg(id), 2);
        c.folderId = 200;
        c.status = int(FileStatus::download);
        c.operation = int(FileOperation::normal);
        c.url = folder.url + QStringLiteral("/c%1").arg(id);
        putRow(c);
    }
    CloudFileData queued = rec(203, QStringLiteral("queued"), 3);
    queued.status = int(FileStatus::download);
    queued.operation = int(FileOperation::queue);
    queued.url = folder.url + QStringLiteral("-queued");
    putRow(queued);
    auto *page = new MyDownloadChildFolder(DownloadCloudFile(folder), window.get());
    page->show();
    page->ensureBuilt();

    auto overlay = std::make_shared<ProbedOverlay>();
    Platform<LoadingOverlay>::Override useOverlay(overlay);
    // The three ways to delete share one check. Each has a row of its own, because the row must
    // still be there when its case begins.
    struct Case {
        const char *name;
        qint64 id;
        const char *text;
        std::function<void(const DownloadCloudFile &)> remove;
    } const cases[] = {
        {"folder page", 201, "deleteing",
         [&](const DownloadCloudFile &r) { awaitTask(page->deleteConfirmed({r}, true)); }},
        {"sheet", 202, "deleteing",
         [&](const DownloadCloudFile &r) {
             // Opening the sheet and deleting from it are both spawned: the first lasts as long as
             // the sheet, and the second waits for the confirmation that is clicked below.
             spawn(showBottomDownloadOperationDialog(window.get(), r));
             turn();
             auto *sheet = window->findChild<_ShowBottomDownloadOperationDialog *>();
             ASSERT_TRUE(sheet);
             spawn(sheet->deleteRecord());
             QPushButton *ok = nullptr;
             ASSERT_TRUE(waitFor(
                 [&] { return (ok = visibleNamed<QPushButton>(window.get(), QStringLiteral("okButton"))) != nullptr; }));
             ok->click();
             // isShowing is also false before the overlay has appeared at all, so the wait asks
             // for a recorded call as well.
             ASSERT_TRUE(waitFor([&] { return !overlay->calls.isEmpty() && !overlay->isShowing(); }));
         }},
        // Last: it clears every download record.
        {"clear all", 203, "清空中", [&](const DownloadCloudFile &) { awaitTask(vm().clearAllDownloadTask(false, true)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        overlay->calls.clear();
        // The probe looks in the table at the very moment of the call, which is how the order of
        // overlay and deletion can be seen afterwards.
        overlay->probe = [&] { return dao()->findByCloudFileId(c.id) ? QStringLiteral("listed") : QStringLiteral("gone"); };
        c.remove(DownloadCloudFile(row(c.id)));
        EXPECT_EQ(overlay->calls, (QStringList{QStringLiteral("show ") + Localization::i18n(QString::fromUtf8(c.text))
                                                   + QStringLiteral(" listed"),
                                               QStringLiteral("dismiss gone")}));
    }
    delete page;
}

// Several children of a downloaded folder deleted at once go under one overlay, and all of them go
// even when the page is closed while the overlay shows.
TEST_F(TabsTest, FolderPageDeletesSeveralRowsUnderOneOverlayEvenWhenClosedMidWay)
{
    const CloudFileData folder = putDownloadedFolder(300);
    QList<DownloadCloudFile> children;
    for (const qint64 id : {301, 302, 303}) {
        CloudFileData c = rec(id, QStringLiteral("c%1").arg(id), 2);
        c.folderId = 300;
        c.status = int(FileStatus::download);
        c.operation = int(FileOperation::normal);
        c.url = folder.url + QStringLiteral("/c%1").arg(id);
        putRow(c);
        children << DownloadCloudFile(c);
    }
    // The page is deleted during the test, so it is held by a guarded pointer that turns null with
    // it.
    QPointer<MyDownloadChildFolder> page = new MyDownloadChildFolder(DownloadCloudFile(folder), window.get());
    page->show();
    page->ensureBuilt();

    auto overlay = std::make_shared<ProbedOverlay>();
    Platform<LoadingOverlay>::Override useOverlay(overlay);
    overlay->probe = [&] {
        // The probe runs at show and again at dismiss, when the page may be gone, hence the check.
        // deleteLater leaves the deletion to the event loop, so the page isn't destroyed inside
        // its own call.
        if (page)
            page->deleteLater(); // the user leaves the page as the deletion starts
        // The number of children still in the table is the probe's answer: 3 when the overlay
        // shows and 0 when it closes. A separate overlay per row would leave more than two
        // entries.
        int left = 0;
        for (const DownloadCloudFile &c : std::as_const(children))
            left += dao()->findByCloudFileId(c.getFileId()).has_value();
        return QString::number(left);
    };
    awaitTask(page->deleteConfirmed(children, true));
    ASSERT_TRUE(waitFor([&] { return !page && !overlay->isShowing(); }));
    EXPECT_EQ(overlay->calls, (QStringList{QStringLiteral("show ") + Localization::i18n(QStringLiteral("deleteing"))
                                               + QStringLiteral(" 3"),
                                           QStringLiteral("dismiss 0")}));
    for (const DownloadCloudFile &c : std::as_const(children))
        EXPECT_FALSE(dao()->findByCloudFileId(c.getFileId())) << c.getFileTitle().toStdString();
}

// A folder's row shows its children's totals, which the tick publishes apart from the records:
// the tab signals the folder's row when they change, and only then, since the list repaints only
// the rows signalled.
TEST_F(TabsTest, DownloadTabSignalsAFolderRowWhenItsChildrensTotalsChange)
{
    CloudFileData folder = rec(100, QStringLiteral("dir"), 2);
    folder.type = int(FileType::folder);
    folder.operation = int(FileOperation::download);
    const QList<DownloadCloudFile> records{DownloadCloudFile(folder),
                                           DownloadCloudFile(rec(101, QStringLiteral("file"), 1))};
    auto totals = [](qint64 queued, qint64 downloading, qint64 has) {
        CloudFileFolderStatusParameter p;
        p.folderId = 100;
        p.childCount = 3;
        p.queueCount = queued;
        p.downloadingCount = downloading;
        p.totalHas = has;
        p.totalLength = 3000;
        return QList<std::optional<CloudFileFolderStatusParameter>>{p};
    };
    auto &list = container->notifier(downloadCloudFileListStateNotifierProvider);
    auto &folders = container->notifier(cloudFileFolderStateParameter);
    list.setState(records);
    // The first totals are published before the page is built, so the first step, with the same
    // values, has something equal to be compared with.
    folders.setState(totals(3, 0, 0));
    MyDownloadPage page(window.get());
    page.show();
    turn();
    ASSERT_EQ(page.model()->rowCount(), 2);

    QSignalSpy changed(page.model(), &QAbstractItemModel::dataChanged);
    // A step is compared with the totals of the step before it, so the order matters: the empty
    // list signals the folder once, when its totals disappear, and not again when they are still
    // missing.
    struct Step {
        const char *name;
        QList<std::optional<CloudFileFolderStatusParameter>> totals;
        QSet<qint64> signalled;
    };
    const Step steps[] = {
        {"the same totals", totals(3, 0, 0), {}},         {"a child starts", totals(2, 1, 0), {100}},
        {"its bytes move", totals(2, 1, 500), {100}},     {"nothing moves", totals(2, 1, 500), {}},
        {"the folder has no totals any more", {}, {100}}, {"still none", {}, {}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        changed.clear();
        list.setState(records); // every tick publishes the records anew
        folders.setState(s.totals);
        // One turn of the event loop comes between publishing and counting, so updates the page
        // has put off are included.
        turn();
        QSet<qint64> signalled;
        for (const auto &args : changed)
            for (int r = args.at(0).value<QModelIndex>().row(); r <= args.at(1).value<QModelIndex>().row(); ++r)
                signalled.insert(page.model()->keyAt(r));
        EXPECT_EQ(signalled, s.signalled);
    }
}

TEST_F(TabsTest, SheetsOfferWhatTheRowPermits)
{
    AppUserConfig config;
    config.openUserShare = true;
    container->notifier(appUserConfigProvider).setState(config);
    // This second container differs by having a share sheet registered. The list of operations and
    // the share flag stay the same, so the entry can be traced to it.
    ProviderContainer shares({uploadTaskShareSheetSeam.overrideWithValue([](QWidget *, CloudFileRow) {})});
    shares.notifier(appUserConfigProvider).setState(config);
    auto sharesScope = std::make_unique<ProviderScope>(shares);
    CloudFileData finished = rec(31, QStringLiteral("done.txt"), 1);
    finished.has = 100;
    finished.uploadId = 8;
    finished.cloudDownloadId = -1;
    const QList<UploadTaskOperation> all{UploadTaskOperation::download, UploadTaskOperation::star,
                                         UploadTaskOperation::share, UploadTaskOperation::delete_};
    CloudFileData failed = rec(-1, QStringLiteral("up.bin"), 1);
    failed.operation = int(FileOperation::fail);
    failed.status = int(FileStatus::upload);
    // The entries follow an order of the sheet's own: the operations are passed with download
    // first, yet share is expected on top.
    struct Case {
        CloudFileRow row;
        QList<UploadTaskOperation> ops;
        bool share;
        QStringList entries;
    } cases[] = {
        {wrapTaskRecord(finished), all, true, names("share download star delete")},
        {wrapTaskRecord(finished), all, false, names("download star delete")},
        {std::make_shared<const CloudFileData>(failed),
         {UploadTaskOperation::retry, UploadTaskOperation::delete_},
         true,
         names("retry delete")},
    };
    for (const Case &c : cases) {
        _ShowBottomUploadTaskEntityOperationDialog sheet(c.row, c.ops, nullptr, c.share);
        EXPECT_EQ(sheet.entries(), c.entries);
    }
    // Dropping the scope comes first, so that the next sheet is built without the container that
    // has the share sheet.
    sharesScope.reset();
    _ShowBottomUploadTaskEntityOperationDialog noShare(wrapTaskRecord(finished), all, nullptr, true);
    EXPECT_FALSE(noShare.entries().contains(QStringLiteral("share"))) << "no share sheet yet: no entry";

    // The containing folder opens as a local-file URL of the parent; nothing is run.
    CloudFileData file = rec(12, QStringLiteral("a.pdf"), 1);
    file.url = downloads + QStringLiteral("/a.pdf");
    _ShowBottomDownloadOperationDialog sheet{DownloadCloudFile(file)};
    sheet.openFolder();
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened.first(), QUrl::fromLocalFile(downloads));
}

// ---- end to end: the tabs over the real engine and devservice ----

TEST_F(TabsTest, EndToEndADownloadMovesPausesSurvivesARestartAndEndsWithTheServicesBytes)
{
    // The engine is slowed before the download exists, so the transfer is still under way when the
    // rows are read and when it is paused.
    morvex_test_throttle(quint64(engine), 256 * 1024);
    const auto grant = makeCloudFile("demo.mkv", 3 << 20);
    const qint64 id = grant.data->fileId;
    auto page = std::make_unique<MyDownloadPage>(window.get());
    page->resize(420, 700);
    page->show();
    create(grant);
    tick(2);
    qint64 seen = -1;
    int moves = 0;
    ASSERT_TRUE(waitFor([&] {
        refresh();
        turn();
        if (page->model()->rowCount() != 1)
            return false;
        const qint64 has = page->model()->rowAt(0)->getHasLength();
        // The first reading is no move because seen is still -1. Readings of 0, 100000 and 300000
        // give two moves, and the last is above 256 * 1024 = 262144, so the wait ends there.
        moves += has > seen && seen >= 0;
        seen = has;
        return moves >= 2 && has > 256 * 1024;
    })) << "the row shows the bytes moving";

    // Paused from its sheet, then the program quits.
    {
        // The inner block ends the sheet's life before the page, the scope and the container are
        // replaced.
        _ShowBottomDownloadOperationDialog sheet{DownloadCloudFile(row(id))};
        awaitTask(sheet.toggle());
    }
    EXPECT_EQ(operationOf(id), FileOperation::pause);
    page.reset();
    // The scope refers to the container, which restart replaces, so it is dropped before and made
    // again after.
    scope.reset();
    restart();
    scope = std::make_unique<ProviderScope>(*container);
    // This is the step that takes up downloads left from the last run; the paused one has to come
    // through it unchanged.
    vm().initDownload();
    EXPECT_EQ(operationOf(id), FileOperation::pause) << "a paused download stays paused after a restart";

    page = std::make_unique<MyDownloadPage>(window.get());
    page->show();
    refresh();
    turn();
    ASSERT_EQ(page->model()->rowCount(), 1);
    EXPECT_EQ(page->model()->rowAt(0)->getOperation(), FileOperation::pause);
    // The limit is set to 0 before the download is resumed, and the transfer then runs to its end.
    morvex_test_throttle(quint64(engine), 0);
    {
        _ShowBottomDownloadOperationDialog sheet{DownloadCloudFile(row(id))};
        // The same toggle that paused the download resumes it, since the record now says pause.
        awaitTask(sheet.toggle());
    }
    ASSERT_TRUE(waitFor([&] {
        tick(2);
        refresh();
        turn();
        return operationOf(id) == FileOperation::normal;
    }));
    refresh(); // the tick that found it finished published before it wrote the record
    turn();
    EXPECT_EQ(page->model()->rowAt(0)->getOperation(), FileOperation::normal);
    // The file was written in two parts, before and after the restart, so the hash also shows that
    // the resumed part joins the first correctly.
    EXPECT_EQ(sha1Of(readAll(row(id).url)), grant.data->sha1);
}

TEST_F(TabsTest, EndToEndUploadsFromThePlusSheetAndADropEndInTheMainUploadFolder)
{
    const auto folders =
        awaitTask(disk().searchCloudFile({{"page", 0}, {"size", 30}, {"condition", 0}, {"searchType", 6}}));
    // Both target folders are taken from the service by level, as the picked and the dropped file
    // need to know where to go.
    for (const CloudFileData &f : folders.pagination.data) {
        if (f.level == int(FileLevel::mainUploadFolder))
            DataConfig::instance().mainUploadFolder = makeFolderHandle(f);
        if (f.level == int(FileLevel::mainCloudDownloadFolder))
            DataConfig::instance().mainCloudDownloadFolder = makeFolderHandle(f);
    }
    ASSERT_TRUE(DataConfig::instance().mainUploadFolder);
    auto local = [&](const QString &name, int size) {
        QFile f(root + QLatin1Char('/') + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes(size, '\0');
        // The content is computed, so it is the same on each run: with both sizes a multiple of
        // 256 it begins 0, 131, 6.
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + size) & 0xff);
        f.write(bytes);
        return f.fileName();
    };
    const QString picked = local(QStringLiteral("picked.bin"), 300 * 1024),
                  dropped = local(QStringLiteral("dropped.bin"), 200 * 1024);
    auto picker = std::make_shared<FakeFilePicker>();
    // The fake returns this file at once, so localUpload gets a choice without a dialog being
    // shown.
    picker->files = {{picked, QStringLiteral("picked.bin"), 300 * 1024}};
    Platform<FilePicker>::set(picker);

    TransferPage page(window.get());
    page.resize(420, 700);
    page.show();
    {
        auto *sheet = new _BottomAddTaskDialog(nullptr, false);
        awaitTask(sheet->localUpload());
        delete sheet;
    }
    awaitTask(page.dropFiles({QUrl::fromLocalFile(dropped)}));
    refresh();
    turn();
    // The records are local at this point: no fake second has passed since the two were added, so
    // both must come from the table and not from the service's task list.
    EXPECT_EQ(page.model()->rowCount(), 2) << "both running uploads are rows of the tab";

    ASSERT_TRUE(waitFor([&] {
        tick(3);
        refresh();
        return dao()->findAllStatusCloudFile(FileStatus::upload, user.uid).isEmpty();
    })) << "both uploads confirmed";
    // The local records are gone after confirmation, so the finished uploads can come only from
    // the service's list, which has to be fetched again.
    awaitTask(tasksPtr()->refresh());
    turn();
    QStringList shown;
    for (int i = 0; i < page.model()->rowCount(); ++i) {
        EXPECT_EQ(transferRowKind(*page.model()->rowAt(i)), TransferRowKind::finishedUpload);
        shown << page.model()->rowAt(i)->getFileTitle();
    }
    // The two may finish in either order, so the titles are sorted before they are compared.
    shown.sort();
    EXPECT_EQ(shown, QStringList({QStringLiteral("dropped.bin"), QStringLiteral("picked.bin")}));
    // The folder is asked directly as well: the task list shows that the uploads ended, this shows
    // where the files are.
    const auto inFolder =
        awaitTask(disk().getFolderCloudFileChild({{"folderId", DataConfig::instance().mainUploadFolder->getFileId()},
                                                  {"page", 0},
                                                  {"size", 30},
                                                  {"condition", 0}}));
    QStringList titles;
    for (const CloudFileData &f : inFolder.pagination.data)
        titles << f.title;
    EXPECT_TRUE(titles.contains(QStringLiteral("picked.bin")) && titles.contains(QStringLiteral("dropped.bin")))
        << titles.join(u',').toStdString();
    Platform<FilePicker>::set(nullptr);
}

} // namespace
} // namespace qv::test
