// The files tab, the folder pages and the folder picker through the router, offscreen against
// devservice: operation sets, the menu, sorting without reload, the sheets' report tables,
// drops, moves through the picker and the picker's levels.
#include "file_pages_fixture.h"

#include <QCoro/QCoroSignal>
#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <functional>

#include "ui/share/share_dialogs.h"
#include "framework/clock.h"
#include "framework/ui/custom_header.h"
#include "framework/ui/pull_to_refresh.h"
#include "i18n/localization.h"
#include "ui/user/user_center_holders.h"
#include "theme/flex_theme.h"
#include "theme/theme_apply.h"
#include "theme/theme_controller.h"
#include "widget/placeholder_widgets.h"

using namespace qv;
using namespace qv::test;

// The test waits for the tab's first load, checks that the two kinds of entry are kept apart, then
// opens a folder by a real click through openFromTab. That helper returns once the shared holder
// names the page's folder and has stopped loading, so the checks after it need no wait of their
// own.
TEST_F(FilePagesTest, TabShowsSystemEntriesAboveTheUserEntriesAndOpensTheRoutedPage)
{
    auto *tab = topPage<MainFilePage>(window.get());
    ASSERT_TRUE(tab);
    // The entries come with the asynchronous first load, so they are polled for; reading the size
    // at once would race with the reply.
    ASSERT_TRUE(waitFor([&] { return tab->systemRows().size() == 2; }));
    // A level of 1 must not turn up in the list's model, since the system entries are held apart
    // in systemRows().
    for (int i = 0; i < tab->model()->rowCount(); ++i)
        EXPECT_NE(tab->model()->rowAt(i)->getFileLevel(), 1);
    auto *page = openFromTab(QStringLiteral("照片"));
    ASSERT_TRUE(page);
    EXPECT_EQ(router->location(), QStringLiteral("/file/fileChild"));
    EXPECT_EQ(page->model()->rowCount(), 2);
    // The open page registers its folder here. dropFiles depends on this registration, as the drop
    // test below shows by putting another folder in its place.
    EXPECT_EQ(DataConfig::instance().currentFolder, page->folder());
    // The page got the tab's very handle.
    const auto &rootRows = c().notifier(mianFolderCloudFileProvider).state();
    EXPECT_TRUE(
        std::any_of(rootRows.begin(), rootRows.end(), [&](const FolderHandle &h) { return h == page->folder(); }));
    // Lists compare element by element, so this fixes the order of the buttons as well as which
    // ones are there.
    EXPECT_EQ(page->selectionHeader()->shownOperations(),
              (QList<SelectionOperation>{SelectionOperation::download, SelectionOperation::move,
                                         SelectionOperation::delete_}));
}

// A video opens the player over the videos of the list it is tapped in, sorted by name and
// starting at it: in the files tab, the routed folder page and a pushed one. Other files go to
// the opener one by one.
TEST_F(FilePagesTest, AVideoPlaysWithTheOtherVideosOfItsListStartingAtIt)
{
    // The files are added as b, c, a so that name order differs from the order of adding and from
    // its reverse. By name b.mp4 has index 1 among the videos; as added it would be 0, and in
    // reverse (a, c, b) it would be 2. An index of 1 therefore shows a sort by name.
    const qint64 films = makeFolder("影片", 0);
    addFile(films, "b.mp4", 1'600'000'001'000);
    addFile(films, "c.mkv", 1'600'000'002'000);
    addFile(films, "a.mp4", 1'600'000'003'000);
    addFile(films, "notes.txt", 1'600'000'004'000);
    // The inner folder gets y before x for the same reason: tapping x.mp4 must give index 0, which
    // is its place by name but not by order of adding.
    const qint64 inner = makeFolder("内层", 0, films);
    addFile(inner, "y.mp4", 1'600'000'005'000);
    addFile(inner, "x.mp4", 1'600'000'006'000);
    addFile(0, "top-b.mp4", 1'600'000'007'000);
    addFile(0, "top-a.mp4", 1'600'000'008'000);

    // Calls openRow on the row with this title instead of clicking it, and says whether there was
    // one. The false result lets it serve as a polling condition while a list is still loading,
    // and the auto parameter lets one helper drive all three page types.
    const auto tap = [](auto *page, const QString &title) {
        for (int i = 0; i < page->model()->rowCount(); ++i)
            if (page->model()->rowAt(i)->getFileTitle() == title) {
                page->openRow(page->model()->rowAt(i));
                return true;
            }
        return false;
    };
    // Takes the newest recorded list, compares titles and start index, then empties the record.
    // Without that clear the next call would find the old list at once and would not wait for the
    // new one.
    const auto lastPlayList = [&](const QStringList &titles, int index) {
        ASSERT_TRUE(waitFor([&] { return !opener->playLists.empty(); }));
        EXPECT_EQ(opener->playLists.back().titles, titles);
        EXPECT_EQ(opener->playLists.back().index, index);
        opener->playLists.clear();
    };

    auto *tab = topPage<MainFilePage>(window.get());
    ASSERT_TRUE(tab);
    // The routed tab was shown in SetUp, before these files existed, so it has to be reloaded to
    // list them.
    tab->list()->pull()->startRefresh();
    // The condition does the tapping itself: polls before the reload find no such row and return
    // false, and the first one that finds it opens the video.
    ASSERT_TRUE(waitFor([&] { return tap(tab, QStringLiteral("top-b.mp4")); }));
    lastPlayList({QStringLiteral("top-a.mp4"), QStringLiteral("top-b.mp4")}, 1);

    auto *routed = openFromTab(QStringLiteral("影片"));
    ASSERT_TRUE(routed);
    ASSERT_TRUE(tap(routed, QStringLiteral("b.mp4")));
    lastPlayList({QStringLiteral("a.mp4"), QStringLiteral("b.mp4"), QStringLiteral("c.mkv")}, 1);
    // A text file takes the other way through the recorder: openFile notes its title and then
    // passes it on to the real executor, because its type is not video.
    ASSERT_TRUE(tap(routed, QStringLiteral("notes.txt")));
    EXPECT_TRUE(waitFor([&] { return opener->opened.contains(QStringLiteral("notes.txt")); }));
    // lastPlayList emptied the record after b.mp4, so a list found here could come only from the
    // text file.
    EXPECT_TRUE(opener->playLists.empty());

    ASSERT_TRUE(tap(routed, QStringLiteral("内层")));
    CloudFileChildsPage *pushed = nullptr;
    // The page is looked up again at each poll, as it does not exist until the push has run. The
    // two rows are x.mp4 and y.mp4; waiting for both keeps the tap from meeting a half-loaded
    // list.
    ASSERT_TRUE(waitFor(
        [&] { return (pushed = topPage<CloudFileChildsPage>(window.get())) && pushed->model()->rowCount() == 2; }));
    ASSERT_TRUE(tap(pushed, QStringLiteral("x.mp4")));
    lastPlayList({QStringLiteral("x.mp4"), QStringLiteral("y.mp4")}, 0);
    // openVideos in the recorder does not add to opened, so a title found there would mean that
    // openFile was called for the video.
    EXPECT_FALSE(opener->opened.contains(QStringLiteral("x.mp4"))) << "a video is not opened alone";
}

// Builds each page directly in the window, without the router, from a record made by hand. The
// buttons are then a matter of two inputs: the kind of page and the folder's status.
TEST_F(FilePagesTest, OperationSetsByPageAndFolderKind)
{
    using Op = SelectionOperation;
    // The flag picks CloudFileChildPage when true and CloudFileChildsPage when false. The two
    // differ in the table: the pushed page has no download in an ordinary folder, and in a
    // cloud-download folder it has download but no move, while the routed page shows the same
    // three in both.
    struct Case {
        bool routed;
        FileStatus status;
        QList<Op> shown;
    } cases[] = {
        {true, FileStatus::normal, {Op::download, Op::move, Op::delete_}},
        {false, FileStatus::normal, {Op::move, Op::delete_}},
        {true, FileStatus::cloudDownload, {Op::download, Op::move, Op::delete_}},
        {false, FileStatus::cloudDownload, {Op::download, Op::delete_}},
    };
    for (const Case &k : cases) {
        CloudFileData d;
        // The test makes no folder with this id in the service. The checks need the page's kind
        // and status, not rows.
        d.fileId = 999'000;
        d.title = QStringLiteral("f");
        d.type = qint64(FileType::folder);
        d.status = qint64(k.status);
        CloudFolderPage *page = nullptr;
        if (k.routed)
            page = new CloudFileChildPage(makeFolderHandle(d), window.get());
        else
            page = new CloudFileChildsPage(makeFolderHandle(d), window.get());
        page->show();
        turn();
        ASSERT_TRUE(page->selectionHeader());
        EXPECT_EQ(page->selectionHeader()->shownOperations(), k.shown) << k.routed << " " << int(k.status);
        // "+" in an ordinary folder, hidden while selecting; none in a cloud-download folder.
        if (k.status == FileStatus::cloudDownload) {
            EXPECT_EQ(page->addButton(), nullptr);
        } else {
            // Checked before it is used: the other branch shows that the button may be null,
            // depending on the folder's status.
            ASSERT_TRUE(page->addButton());
            // isHidden() tells whether the button itself was hidden, whatever its parents do, so
            // it isolates the effect of the selection mode from whether the page is on screen.
            EXPECT_FALSE(page->addButton()->isHidden());
            page->selection()->setMode(true);
            EXPECT_TRUE(page->addButton()->isHidden());
            page->selection()->setMode(false);
            EXPECT_FALSE(page->addButton()->isHidden());
        }
        // The window owns the page and would keep it until the window goes. Deleting it each round
        // keeps the four pages from piling up on top of one another.
        delete page;
        turn();
    }
}

TEST_F(FilePagesTest, DownloadHandsRowsOffWithThePagesFolder)
{
    QTemporaryDir saveDir;
    ASSERT_TRUE(awaitTask(Settings::defaultFileSavePath(saveDir.path())));
    // The hand-off takes one queued file a second; on a slow run that would empty the queue before
    // the checks read it, so its tick runs on a clock that stands still.
    FakeClock still;
    std::shared_ptr<DownloadHandOff> handOff;
    {
        // The override lasts for this block, just long enough to make the hand-off on the still
        // clock. The page loads and waits below run on the usual clock again.
        ClockOverride over(still);
        handOff = c().read(downloadHandOffProvider);
    }
    auto *page = openFromTab(QStringLiteral("文档"));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->model()->rowCount(), 2);
    // Routed page: both selected files, in selection order, without a folder.
    page->selection()->longTap(1);
    // Row 1 is chosen first by the long tap and row 0 is added after it, so the selection order is
    // the reverse of the list order. Files queued in list order would fail the comparison with
    // chosen.
    page->selection()->toggle(0);
    // Read before the click, because the download ends the selection and the ids could not be read
    // from it afterwards.
    const QList<qint64> chosen = page->selection()->selectedIds();
    QTest::mouseClick(page->selectionHeader()->button(SelectionOperation::download), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return c().read(awaitCreateDownloadTaskProvider).size() == 2; }));
    const auto queued = c().read(awaitCreateDownloadTaskProvider);
    EXPECT_EQ((QList<qint64>{queued[0]->getFileId(), queued[1]->getFileId()}), chosen);
    // The routed page passes no folder along, so the hand-off knows no parent for the file. The
    // pushed page further down must change that for the same folder's file.
    EXPECT_FALSE(handOff->parentOf(chosen[0]));
    EXPECT_FALSE(page->selection()->mode());
    // Pushed page of the same folder: the page's folder goes with the file (a file of a
    // cloud-download folder lands under that folder's name).
    auto *pushed = new CloudFileChildsPage(page->folder());
    // Spawned rather than awaited, since the test has to go on working while the pushed page is
    // open.
    spawn(NavigationExt::to(page, pushed));
    ASSERT_TRUE(waitFor([&] { return pushed->isVisible() && pushed->model()->rowCount() == 2; }));
    pushed->selection()->longTap(0);
    // The operation is passed in directly because a pushed page of an ordinary folder shows no
    // download button; see the table in OperationSetsByPageAndFolderKind.
    awaitTask(pushed->onSelection(pushed->selection()->selectedRows(), SelectionOperation::download));
    const qint64 id = pushed->model()->keyAt(0);
    // The file was queued before without a parent, so this shows that a second request still
    // records the folder even though the queue does not grow.
    EXPECT_EQ(handOff->parentOf(id), CloudFileRef(page->folder()));
    EXPECT_EQ(c().read(awaitCreateDownloadTaskProvider).size(), 2) << "already queued: once";
}

// Runs the same question twice, first refused and then accepted. The order matters: the refusal is
// proved by an empty queue, which an earlier acceptance would already have filled.
TEST_F(FilePagesTest, SystemEntryAsksThenGoesToTheHandOff)
{
    QTemporaryDir saveDir;
    ASSERT_TRUE(awaitTask(Settings::defaultFileSavePath(saveDir.path())));
    auto *tab = topPage<MainFilePage>(window.get());
    ASSERT_TRUE(tab);
    ASSERT_TRUE(waitFor([&] { return tab->systemRows().size() == 2; }));
    // Takes the last visible button of that object name. Checking visibility keeps a button of a
    // closed dialog that still exists in the window from being taken for the open one, and null
    // means that no such dialog is showing.
    auto findButton = [&](const char *name) {
        QPushButton *found = nullptr;
        for (QPushButton *b : window->findChildren<QPushButton *>(QString::fromLatin1(name)))
            if (b->isVisible())
                found = b;
        return found;
    };
    for (const bool ok : {false, true}) {
        SystemFileWidget *entry = tab->systemRows()[0];
        // The entry's record is held before the click, so later checks compare against it rather
        // than against whatever row the tab shows by then.
        const FolderHandle file = entry->entry();
        QTest::mouseClick(entry, Qt::LeftButton);
        QPushButton *answer = nullptr;
        // The appearance of the answer button is the sign that the dialog is up; its labels are
        // read after that.
        ASSERT_TRUE(waitFor([&] { return (answer = findButton(ok ? "okButton" : "cancelButton")) != nullptr; }));
        QLabel *title = nullptr, *message = nullptr;
        for (QLabel *l : window->findChildren<QLabel *>())
            if (l->isVisible() && l->objectName() == QStringLiteral("dialogTitle"))
                title = l;
            else if (l->isVisible() && l->objectName() == QStringLiteral("dialogMessage"))
                message = l;
        ASSERT_TRUE(title && message);
        EXPECT_EQ(title->text(), QStringLiteral("是否安装") + file->getFileTitle());
        EXPECT_EQ(message->text(), recordOf(*file).sutitle);
        // Without this the check above would also pass if the record and the label were both
        // empty.
        EXPECT_FALSE(message->text().isEmpty());
        QTest::mouseClick(answer, Qt::LeftButton);
        if (ok) {
            ASSERT_TRUE(waitFor([&] { return c().read(awaitCreateDownloadTaskProvider).size() == 1; }));
            EXPECT_EQ(c().read(awaitCreateDownloadTaskProvider)[0]->getFileId(), file->getFileId());
            EXPECT_FALSE(c().read(downloadHandOffProvider)->parentOf(file->getFileId()));
        } else {
            // First the dialog has to go, then one more turn lets any work its closing started
            // run, so that the empty queue is not merely read too early.
            ASSERT_TRUE(waitFor([&] { return findButton("cancelButton") == nullptr; }));
            turn();
            EXPECT_TRUE(c().read(awaitCreateDownloadTaskProvider).isEmpty()) << "cancel queues nothing";
        }
    }
}

// Goes through the menu twice: by its second action to sort, which must rearrange the rows already
// held, and then by entry 0 to start selecting.
TEST_F(FilePagesTest, MenuSelectsAndSortsWithoutReloading)
{
    auto *page = openFromTab(QStringLiteral("文档"));
    ASSERT_TRUE(page);
    // readme.txt (2 KB) and manual.pdf (1 MB), newest first by default.
    spawn(page->openMenu());
    ASSERT_TRUE(waitFor([] { return openIntPopmenu() != nullptr; }));
    // The actions are addressed by position below, and index 1 opens the sort sheet, so a new or
    // moved entry has to be followed here.
    EXPECT_EQ(openIntPopmenu()->actions().size(), 3);
    openIntPopmenu()->actions()[1]->trigger();
    QRadioButton *bySize = nullptr;
    // Any visible radio button shows that the sheet is open. The loop after it then replaces this
    // first find with the one named sort2.
    ASSERT_TRUE(waitFor([&] { return (bySize = shown<QRadioButton>(window.get())) != nullptr; }));
    auto radios = window->findChildren<QRadioButton *>();
    for (QRadioButton *r : radios)
        if (r->objectName() == QStringLiteral("sort2"))
            bySize = r;
    // Cleared after the folder has loaded and just before the choice, so that the request count
    // below covers the sort and nothing earlier.
    service().clearLog();
    bySize->click();
    // The number in the object name sort2 is also the value stored in the settings.
    ASSERT_TRUE(waitFor([] { return Settings::fileSort() == 2; }));
    // Sorting by size puts the larger file first: manual.pdf with 1 MB above readme.txt with 2 KB.
    ASSERT_TRUE(waitFor([&] { return page->model()->rowAt(0)->getFileTitle() == QStringLiteral("manual.pdf"); }));
    // No request for the folder's children went out, so the new order was made from the rows in
    // memory.
    EXPECT_EQ(service().requestsTo("/cloudFile/cloudFileFolder/getFolderCloudFileChild").size(), 0u);
    awaitTask(page->menuChosen(0));
    EXPECT_TRUE(page->selection()->mode());
    EXPECT_TRUE(page->selectionHeader()->isVisible() || page->selection()->mode());
    EXPECT_FALSE(page->menuButton()->isVisible()) << "the routed page hides its menu while selecting";
}

// Feeds results straight into the page's two entry points, onSheetResult for one row and
// onSelection for the header, without opening a sheet. Each step works on the rows the step before
// left, so their order cannot be changed freely.
TEST_F(FilePagesTest, SheetResultsAndHeaderReportsChangeTheRows)
{
    auto *page = openFromTab(QStringLiteral("文档"));
    ASSERT_TRUE(page);
    // The folder list's shared state. It is checked beside the page's model, because a result must
    // reach both.
    auto &holder = c().notifier(folderChildCloudFileListStateNotifierProvider);
    // Kept as a handle for the whole test: later results name the file by it even after the row
    // has been renamed or moved in the list.
    const CloudFileRow first = page->model()->rowAt(0);
    page->onSheetResult(first, CloudFileOperationAction::rename, QStringLiteral("改名.txt"));
    EXPECT_EQ(holder.state().size(), 2);
    // The row is found by its key and not by index 0, since a new name may change its place in a
    // sorted list.
    EXPECT_EQ(page->model()->rowAt(page->model()->rowOfKey(first->getFileId()))->getFileTitle(),
              QStringLiteral("改名.txt"));
    const qint64 id0 = page->model()->keyAt(0);
    const bool star0 = page->model()->rowAt(0)->getStar();
    // A star report carries no value; it flips the row's present one. That is why the second
    // report below must bring back star0.
    page->onSheetResult(page->model()->rowAt(0), CloudFileOperationAction::star, {});
    EXPECT_NE(page->model()->rowAt(page->model()->rowOfKey(id0))->getStar(), star0);
    page->onSheetResult(page->model()->rowAt(page->model()->rowOfKey(id0)), CloudFileOperationAction::star, {});
    EXPECT_EQ(page->model()->rowAt(page->model()->rowOfKey(id0))->getStar(), star0) << "twice is back";
    // A copy leaves the shown folder as it is, whereas the move further down takes the row out: 2
    // rows stay 2 here and become 1 there.
    page->onSheetResult(first, CloudFileOperationAction::copy, {});
    EXPECT_EQ(page->model()->rowCount(), 2);
    // For an error the text is the message to show, while for a rename the same argument carries
    // the new name.
    page->onSheetResult(first, CloudFileOperationAction::error, QStringLiteral("出错了"));
    EXPECT_EQ(SnackBarHost::of(window.get())->currentText(), QStringLiteral("出错了"));
    page->onSheetResult(first, CloudFileOperationAction::move, {});
    EXPECT_EQ(page->model()->rowCount(), 1);
    // The row must leave the shared holder too; otherwise a rebuild from it would bring the moved
    // file back.
    EXPECT_EQ(holder.state().size(), 1);
    // Header reports: a star flips the rows' stars, then the selection ends.
    page->selection()->longTap(0);
    // One row is left after the move, so index 0 names the same file before and after the star.
    const bool star = page->model()->rowAt(0)->getStar();
    awaitTask(page->onSelection(page->selection()->selectedRows(), SelectionOperation::star));
    EXPECT_NE(page->model()->rowAt(0)->getStar(), star);
    EXPECT_FALSE(page->selection()->mode());
    // "多选" on an empty folder toasts and stays off.
    awaitTask(page->onSelection({page->model()->rowAt(0)}, SelectionOperation::delete_));
    // Reporting a deletion to onSelection takes the row out without a question. The confirm dialog
    // belongs to the header button's way, which the end-to-end test goes through.
    EXPECT_EQ(page->model()->rowCount(), 0);
    // The toast is counted in the queue instead of read from the host, because an earlier message
    // may still be the one on show.
    const int queued = SnackBarHost::of(window.get())->queued();
    awaitTask(page->menuChosen(0));
    EXPECT_FALSE(page->selection()->mode());
    EXPECT_EQ(SnackBarHost::of(window.get())->queued(), queued + 1) << "the empty-folder toast";
}

// Three things decide whether a drop is taken: what the list holds, whether the page's folder is
// the registered one, and the folder's status. Each is varied in turn while the recorder in place
// of the upload notes what gets through.
TEST_F(FilePagesTest, DropsUploadIntoTheFolderShownOnly)
{
    struct Call {
        QString name;
        qint64 size;
        qint64 folder;
        QString parent;
    };
    std::vector<Call> calls;
    // Ends at once after noting the call, so awaiting dropFiles covers all files of a drop. The
    // gated variant in the next test is what keeps an upload open.
    dropUpload = [&calls](QWidget *, DroppedFile f, qint64 folder, QString parent) -> QCoro::Task<> {
        calls.push_back({f.name, f.size, folder, parent});
        co_return;
    };
    QTemporaryDir files;
    QList<QUrl> urls;
    for (const char *name : {"a.txt", "b.bin"}) {
        QFile f(files.path() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Seven bytes, which is the size expected in the recorded call.
        f.write(QByteArray(7, 'x'));
        urls.push_back(QUrl::fromLocalFile(f.fileName()));
    }
    auto *page = openFromTab(QStringLiteral("照片"));
    ASSERT_TRUE(page);
    // A folder in the list stops the drop there; the files before it were handed over.
    QList<QUrl> withFolder = urls;
    // The list becomes a.txt, the directory, b.bin. The drop stops at the directory, so one call
    // is expected and b.bin is not handed over although it is an ordinary file.
    withFolder.insert(1, QUrl::fromLocalFile(files.path()));
    awaitTask(page->dropFiles(withFolder));
    turn();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, QStringLiteral("a.txt"));
    EXPECT_EQ(calls[0].size, 7);
    EXPECT_EQ(calls[0].folder, page->folder()->getFileId());
    EXPECT_EQ(calls[0].parent, QStringLiteral("照片"));
    // Another page registered: this one takes no drop; once it is gone, this page registers again.
    calls.clear();
    CloudFileData other;
    other.fileId = 424242;
    other.type = 8;
    // A registered folder other than the page's own makes it refuse the whole drop, even though
    // the same files are accepted a few lines further on.
    DataConfig::instance().currentFolder = makeFolderHandle(other);
    awaitTask(page->dropFiles(urls));
    EXPECT_TRUE(calls.empty());
    // With nothing registered the page puts its own folder back and takes the drop, so both files
    // arrive.
    DataConfig::instance().currentFolder.reset();
    awaitTask(page->dropFiles(urls));
    turn();
    EXPECT_EQ(calls.size(), 2u);
    // A cloud-download folder's page takes none.
    calls.clear();
    CloudFileData task;
    task.fileId = 5151;
    task.type = 8;
    task.status = 5;
    auto *taskPage = new CloudFileChildsPage(makeFolderHandle(task), window.get());
    // Its own folder is registered on purpose: the refusal below then comes from the folder's
    // status and not from a mismatch as in the step before.
    DataConfig::instance().currentFolder = taskPage->folder();
    awaitTask(taskPage->dropFiles(urls));
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(taskPage->menuButton()) << "no menu in a cloud-download folder";
    delete taskPage;
}

namespace {
// Holds an upload until the test lets it end.
class UploadGate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    // One emission resumes the uploads that are waiting at that moment. An upload that starts to
    // wait later needs an emission of its own, so the test emits once for each step.
    void released();
};
} // namespace

// A pushed folder page hands dropped files over one after another; closed while one is handed
// over, it hands over no more (and touches nothing of itself).
TEST_F(FilePagesTest, PushedPageClosedDuringADropHandsOverNoMore)
{
    UploadGate gate;
    QStringList asked;
    // The name is noted before the wait, so asked counts uploads that were begun and not those
    // that ended.
    dropUpload = [&asked, &gate](QWidget *, DroppedFile f, qint64, QString) -> QCoro::Task<> {
        asked.push_back(f.name);
        co_await qCoro(&gate, &UploadGate::released);
    };
    QTemporaryDir files;
    QList<QUrl> urls;
    for (const char *name : {"a.txt", "b.txt"}) {
        QFile f(files.path() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3, 'x'));
        urls.push_back(QUrl::fromLocalFile(f.fileName()));
    }
    CloudFileData record;
    record.fileId = 6161;
    record.title = QStringLiteral("dropped");
    record.type = 8;
    auto *page = new CloudFileChildsPage(makeFolderHandle(record), window.get());
    // Starts with nothing registered, so the page can claim the drop for its own folder.
    DataConfig::instance().currentFolder.reset();
    // Spawned, because awaiting it would hang: the first upload does not end until the gate opens
    // further down.
    spawn(page->dropFiles(urls));
    // Checked without waiting: the task runs at once as far as its first suspension, which lies
    // inside the first upload.
    ASSERT_EQ(asked, QStringList{QStringLiteral("a.txt")});
    Q_EMIT gate.released();
    ASSERT_TRUE(waitFor([&] { return asked.size() == 2; })) << "the next file after the first upload ended";
    // The page goes while the second and last upload is open. When the gate then opens, the drop
    // resumes with no page behind it and has to end without touching it.
    delete page;
    Q_EMIT gate.released();
    turn();
    EXPECT_EQ(asked.size(), 2);

    // Closed during the first of two uploads: the second is never asked for.
    asked.clear();
    page = new CloudFileChildsPage(makeFolderHandle(record), window.get());
    // The same drop again, but now closed one file earlier: b.txt is still to come when the page
    // goes, so a loop that failed to notice would ask for it.
    spawn(page->dropFiles(urls));
    ASSERT_EQ(asked, QStringList{QStringLiteral("a.txt")});
    delete page;
    // The page takes its registration with it, so no later page finds a closed folder still
    // registered.
    EXPECT_FALSE(DataConfig::instance().currentFolder);
    Q_EMIT gate.released();
    turn();
    EXPECT_EQ(asked, QStringList{QStringLiteral("a.txt")});
}

// Drives the picker through the router for each way of ending it and checks three results: what
// the opener receives, which folder id is stored, and that all levels are closed afterwards.
TEST_F(FilePagesTest, PickerLevelsConfirmCancelAndBack)
{
    const qint64 outer = makeFolder("外层", 0);
    const qint64 inner = makeFolder("内层", 0, outer);
    struct Case {
        const char *name;
        int mode;
        int depth; // levels opened below the top
        int finish; // 0 confirm, 1 cancel, 2 back arrow on the first level
        std::optional<SelectFolderAction> result;
        qint64 stored;
    };
    // The rows run in order and share the stored setting. The second leaves inner's id there, so
    // the 0 expected after the third shows that cancelling two levels down resets the choice
    // rather than leaving it alone.
    const Case cases[] = {
        {"confirm at the top", 1, 0, 0, SelectFolderAction::ok, 0},
        {"confirm two levels down", 1, 2, 0, SelectFolderAction::ok, inner},
        {"cancel two levels down", 3, 2, 1, SelectFolderAction::canel, 0},
        {"back on the first level", 1, 0, 2, SelectFolderAction::load, 0},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        // Shared with the waiting coroutine, so the place it writes to still exists if a failed
        // assertion ends the test early. The outer optional stays empty until the push returns.
        auto result = std::make_shared<std::optional<std::any>>();
        spawn(pushInto(router, QStringLiteral("/selectFileFolder?mode=%1").arg(cs.mode), result));
        SelectCloudFileToFileFolderPage *level = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (level = topPage<SelectCloudFileToFileFolderPage>(window.get())) && level->model()->rowCount() > 0;
        }));
        const QString label = Localization::i18n(SelectCloudFileToFileFolderPage::confirmLabel(cs.mode));
        EXPECT_EQ(level->confirmButton()->text(), label);
        // Read from the list's options rather than from the drawn rows.
        EXPECT_FALSE(level->findChild<CloudFileList *>()->options().showStar) << "folder rows without the heart";
        for (int d = 0; d < cs.depth; ++d) {
            const QString want = d == 0 ? QStringLiteral("外层") : QStringLiteral("内层");
            int row = -1;
            ASSERT_TRUE(waitFor([&] {
                for (int i = 0; i < level->model()->rowCount(); ++i)
                    if (level->model()->rowAt(i)->getFileTitle() == want)
                        row = i;
                return row >= 0;
            }));
            // Not awaited, because the test has to work on the deeper level while it is open.
            spawn(level->openFolder(level->model()->rowAt(row)));
            auto *previous = level;
            // The level just left stays on top until the new one shows, so a page that is merely
            // present is not enough; it must differ from the previous one.
            ASSERT_TRUE(waitFor([&] {
                level = topPage<SelectCloudFileToFileFolderPage>(window.get());
                return level && level != previous;
            }));
            EXPECT_EQ(level->confirmButton()->text(), label) << "the mode travels with every level";
            if (d == 0) {
                // The outer folder holds exactly one folder, the inner one. The wait is left out
                // at the second level because that folder is empty and would have no row to wait
                // for.
                ASSERT_TRUE(waitFor([&] { return level->model()->rowCount() == 1; }));
            }
        }
        if (cs.finish == 0)
            level->confirmButton()->click();
        else if (cs.finish == 1)
            spawn(level->cancel());
        else
            level->back();
        ASSERT_TRUE(waitFor([&] { return result->has_value(); }));
        // The pointer form of any_cast gives null for another type instead of throwing, so a wrong
        // result fails the next line with a plain message.
        const auto *action = std::any_cast<SelectFolderAction>(&**result);
        ASSERT_TRUE(action);
        EXPECT_EQ(*action, *cs.result);
        EXPECT_EQ(Settings::selectFolderId(), cs.stored);
        // Being back at the tab's location shows that the end closed all levels, two levels down
        // as well as at the top.
        EXPECT_EQ(router->location(), QStringLiteral("/file"));
    }
}

// A level closed by its back arrow while its confirm or cancel is still storing the choice: the
// levels under it stay open and their opener gets nothing.
TEST_F(FilePagesTest, PickerLevelClosedWhileStoringLeavesTheLevelsUnderIt)
{
    makeFolder("外层", 0);
    // Both ways of ending a level store a choice first, so each is interrupted in the same manner.
    for (const bool confirming : {true, false}) {
        SCOPED_TRACE(confirming ? "confirm" : "cancel");
        auto result = std::make_shared<std::optional<std::any>>();
        spawn(pushInto(router, QStringLiteral("/selectFileFolder?mode=1"), result));
        SelectCloudFileToFileFolderPage *first = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (first = topPage<SelectCloudFileToFileFolderPage>(window.get())) && first->model()->rowCount() > 0;
        }));
        // With the first folder opened there are two levels: the one to be closed early and the
        // one that has to survive it.
        spawn(first->openFolder(first->model()->rowAt(0)));
        SelectCloudFileToFileFolderPage *second = nullptr;
        ASSERT_TRUE(waitFor([&] {
            second = topPage<SelectCloudFileToFileFolderPage>(window.get());
            return second && second != first;
        }));
        // Tells when the storing task itself has ended, which the page can no longer report once
        // it is deleted.
        auto done = std::make_shared<bool>(false);
        // The lambda captures nothing and takes task and flag as parameters. Parameters are kept
        // in the coroutine's own frame, whereas captures would live in this temporary lambda,
        // which is gone before the task resumes.
        spawn([](QCoro::Task<> storing, std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await std::move(storing);
            *done = true;
        }(confirming ? second->confirm() : second->cancel(), done));
        // Closed in the same turn: the stored choice comes back to a page that is gone.
        QPointer<SelectCloudFileToFileFolderPage> gone(second);
        // Called without a turn in between, so the storing task is still suspended when its page
        // closes.
        second->back();
        // The closed page is deleted from the event loop (processEvents alone does not).
        for (int i = 0; i < 3000 && !(gone.isNull() && *done); ++i) {
            // Each round runs a real event loop for 10 ms, up to 3000 rounds or about 30 seconds,
            // and stops as soon as the page is deleted and the task has ended.
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
        ASSERT_TRUE(gone.isNull() && *done) << "deleted " << gone.isNull() << ", stored " << *done;
        turn();
        // The page's router push is still waiting, so the late choice was dropped instead of being
        // handed to the level below.
        EXPECT_FALSE(result->has_value()) << "the first level was closed with the second one's choice";
        EXPECT_EQ(topPage<SelectCloudFileToFileFolderPage>(window.get()), first);
        // Ends the push in the regular way, so the second round starts again from the files tab
        // with no picker open.
        spawn(first->cancel());
        ASSERT_TRUE(waitFor([&] { return result->has_value(); }));
        EXPECT_EQ(router->location(), QStringLiteral("/file"));
    }
}

// End to end on the real window: the files tab, a folder of 70 files paged to its end, two files
// moved through the picker and one deleted, each step checked in devservice's state.
TEST_F(FilePagesTest, EndToEndPagesMovesAndDeletes)
{
    // Seventy files make three pages: 30, 30 and a last one of 10, which gives the row counts 30,
    // 60 and 70 checked below.
    const qint64 big = makeFolder("大文件夹", 70);
    const qint64 target = makeFolder("目标", 0);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Offscreen windows may never become active; under Xvfb keys need an active one.
    (void)QTest::qWaitForWindowActive(window.get(), 2000);
    auto *tab = topPage<MainFilePage>(window.get());
    ASSERT_TRUE(tab);
    // The tab loaded before the folders were made: a pull-down brings them.
    tab->list()->pull()->startRefresh();
    // Looked up by id, since the reload replaces the list at a time the test cannot foresee.
    ASSERT_TRUE(waitFor([&] {
        for (int i = 0; i < tab->model()->rowCount(); ++i)
            if (tab->model()->rowAt(i)->getFileId() == big)
                return true;
        return false;
    }));
    auto *page = openFromTab(QStringLiteral("大文件夹"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->model()->rowCount(), 30);
    QListView *v = page->list()->view();
    // Page to the end: End scrolls to the last row, which asks for the next page.
    for (int want : {60, 70}) {
        // The key goes to the list view, so focus is put back before each press.
        v->setFocus();
        QTest::keyClick(v, Qt::Key_End);
        turn();
        ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == want; }))
            << want << " " << page->model()->rowCount() << " " << v->verticalScrollBar()->value() << "/"
            << v->verticalScrollBar()->maximum() << " " << int(page->list()->pull()->footerMode()) << " "
            << int(page->list()->pull()->headerMode());
    }
    // Set once the short third page has arrived. The holder then knows that the end is reached.
    EXPECT_TRUE(c().notifier(folderChildCloudFileListStateNotifierProvider).noMore);
    // The clicks below aim at the rectangles of rows 0 and 1, which are out of sight while the
    // list stands at its end.
    v->scrollToTop();
    turn();
    // Two files selected with Ctrl+click, moved into "目标" through the picker.
    const qint64 first = page->model()->keyAt(0), second = page->model()->keyAt(1);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      v->visualRect(page->model()->index(0)).center());
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      v->visualRect(page->model()->index(1)).center());
    // Checked before the move so that a missed click shows up here and not later as a wrong row
    // count.
    ASSERT_EQ(page->selection()->selectedIds(), (QList<qint64>{first, second}));
    QTest::mouseClick(page->selectionHeader()->button(SelectionOperation::move), Qt::LeftButton);
    SelectCloudFileToFileFolderPage *picker = nullptr;
    int row = -1;
    ASSERT_TRUE(waitFor([&] {
        picker = topPage<SelectCloudFileToFileFolderPage>(window.get());
        if (!picker)
            return false;
        for (int i = 0; i < picker->model()->rowCount(); ++i)
            if (picker->model()->rowAt(i)->getFileTitle() == QStringLiteral("目标"))
                row = i;
        return row >= 0;
    }));
    auto *pickerList = picker->findChild<CloudFileList *>();
    QTest::mouseClick(pickerList->view()->viewport(), Qt::LeftButton, {},
                      pickerList->view()->visualRect(picker->model()->index(row)).center());
    SelectCloudFileToFileFolderPage *deeper = nullptr;
    // The target level must be the one on top, its button laid out with a real width, and the
    // loading overlay gone. A click aimed at the centre of a button that has no size yet would
    // prove nothing.
    ASSERT_TRUE(waitFor([&] {
        deeper = topPage<SelectCloudFileToFileFolderPage>(window.get());
        return deeper && deeper != picker && deeper->folderId() == target && deeper->confirmButton()->isVisible()
            && deeper->confirmButton()->width() > 10 && !Platform<LoadingOverlay>::get().isShowing();
    }));
    turn();
    QTest::mouseClick(deeper->confirmButton(), Qt::LeftButton);
    // Both sides are waited for together: the service has the new parent, and the page has dropped
    // the two rows, 70 to 68, without being reloaded by the test.
    ASSERT_TRUE(waitFor([&] { return fileRow(first)->parent == target && page->model()->rowCount() == 68; }))
        << fileRow(first)->parent << " " << page->model()->rowCount() << " " << router->location().toStdString() << " "
        << service().requestsTo("/cloudFile/cloudFileOperate").size();
    EXPECT_EQ(fileRow(second)->parent, target);
    EXPECT_EQ(router->location(), QStringLiteral("/file/fileChild"));
    EXPECT_FALSE(page->selection()->mode());
    // A key that is not in the model gives -1, so the moved file is really gone and not just
    // further down.
    EXPECT_EQ(page->model()->rowOfKey(first), -1);
    // One file deleted through the header and the confirm dialog.
    const qint64 third = page->model()->keyAt(0);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      v->visualRect(page->model()->index(0)).center());
    QTest::mouseClick(page->selectionHeader()->button(SelectionOperation::delete_), Qt::LeftButton);
    QPushButton *ok = nullptr;
    // The dialog is a widget of the same window and opens some time after the click, so its
    // visible button is polled for.
    ASSERT_TRUE(waitFor([&] {
        for (QPushButton *b : window->findChildren<QPushButton *>(QStringLiteral("okButton")))
            if (b->isVisible())
                ok = b;
        return ok != nullptr;
    }));
    QTest::mouseClick(ok, Qt::LeftButton);
    // Deleting marks the record instead of removing it: its dirty field becomes 1 while it can
    // still be read. The page goes from 68 to 67 rows.
    ASSERT_TRUE(waitFor([&] { return fileRow(third)->dirty == 1 && page->model()->rowCount() == 67; }));
    // The folder's own record stays unmarked, so the deletion reached the selected file and not
    // the folder around it.
    EXPECT_EQ(fileRow(big)->dirty, 0);
}

// Pictures of the file screens for a look (run under Xvfb with QV_SCREENSHOT_DIR set).
TEST_F(FilePagesTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "QV_SCREENSHOT_DIR not set";
    // A few turns come first, so that pending layout and paint work is in the picture.
    auto shot = [&](const char *name) {
        turn(5);
        window->grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    };
    awaitTask(MyI18n::loadTranslationsFor(QStringLiteral("zh")));
    const qint64 big = makeFolder("长文件夹", 70);
    const qint64 outer = makeFolder("项目资料", 0);
    makeFolder("二级目录", 0, outer);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    (void)QTest::qWaitForWindowActive(window.get(), 2000);
    auto *tab = topPage<MainFilePage>(window.get());
    ASSERT_TRUE(tab);
    tab->list()->pull()->startRefresh();
    ASSERT_TRUE(waitFor([&] {
        for (int i = 0; i < tab->model()->rowCount(); ++i)
            if (tab->model()->rowAt(i)->getFileId() == big)
                return true;
        return false;
    }));
    QTest::qWait(1200);
    shot("1_files_tab");
    // In the plain light and dark themes: the tab pulled past 80 shows the plaza's text.
    ThemeController theme(nullptr);
    // Applying a theme changes palette and font for the whole application, so both are saved here
    // and put back after each pair of pictures.
    const QPalette palette = QApplication::palette();
    const QFont font = QApplication::font();
    // For each theme it applies the theme, runs the preparing step, then takes the picture. The
    // name gets a suffix, so "1_files_tab_pulled" gives one file ending in _light and then one
    // ending in _dark.
    const auto inThemes = [&](const char *name, const std::function<void()> &before) {
        for (const bool dark : {false, true}) {
            ThemeApply::apply(dark ? themeDataDark(theme) : themeDataLight(theme));
            before();
            shot(QByteArray(QByteArray(name) + (dark ? "_dark" : "_light")).constData());
        }
        QApplication::setPalette(palette);
        QApplication::setFont(font);
    };
    // Pulled short of the plaza: the header opens above the system entries.
    inThemes("1_files_tab_pulled", [&] {
        // Takes back any earlier pull first. The step runs once for each theme, and without this
        // the dark round would add its 50 to the 50 left by the light one.
        tab->list()->pull()->pullBy(-300);
        tab->list()->pull()->pullBy(50);
    });
    inThemes("1_files_tab_pulled_to_plaza", [&] {
        tab->list()->pull()->pullBy(-300);
        tab->list()->pull()->pullBy(200);
        QTest::qWait(1100); // the text fades in
    });
    // Closes the pull again so that the rows are back in place before one of them is clicked.
    tab->list()->pull()->pullBy(-300);
    auto *page = openFromTab(QStringLiteral("长文件夹"));
    ASSERT_TRUE(page);
    QListView *v = page->list()->view();
    v->setFocus();
    QTest::keyClick(v, Qt::Key_End);
    // The first End must have brought its page in before the second is pressed, or both would ask
    // at the same stage of the list.
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 60; }));
    QTest::keyClick(v, Qt::Key_End);
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 70; }));
    v->scrollToBottom();
    QTest::qWait(1200);
    shot("7_long_folder_scrolled");
    v->scrollToTop();
    page->selection()->longTap(1);
    page->selection()->toggle(3);
    QTest::qWait(400);
    shot("2_folder_selection_mode");
    inThemes("2_folder_selection_mode", [] { QTest::qWait(200); });
    // Leaves the selection before the sort sheet is opened, so that picture shows the page in its
    // ordinary state.
    page->selection()->setMode(false);
    spawn(page->menuChosen(1));
    QTest::qWait(600);
    shot("4_sort_sheet");
    if (auto *r = window->findChild<QRadioButton *>(QStringLiteral("sort0")))
        r->click();
    QTest::qWait(600);
    spawn(showBottomNewCreateCloudFolderDialog(page, page->folder()));
    QTest::qWait(600);
    shot("5_new_folder_sheet");
    if (auto *close = window->findChild<QPushButton *>(QStringLiteral("closeButton")))
        close->click();
    QTest::qWait(600);
    page->selection()->longTap(0);
    page->selection()->toggle(1);
    page->selectionHeader()->button(SelectionOperation::delete_)->click();
    QTest::qWait(600);
    shot("6_confirm_dialog");
    for (QPushButton *b : window->findChildren<QPushButton *>(QStringLiteral("cancelButton")))
        if (b->isVisible())
            b->click();
    QTest::qWait(300);
    page->selectionHeader()->button(SelectionOperation::move)->click();
    SelectCloudFileToFileFolderPage *picker = nullptr;
    int row = -1;
    ASSERT_TRUE(waitFor([&] {
        picker = topPage<SelectCloudFileToFileFolderPage>(window.get());
        if (!picker)
            return false;
        for (int i = 0; i < picker->model()->rowCount(); ++i)
            if (picker->model()->rowAt(i)->getFileId() == outer)
                row = i;
        // The overlay must be gone as well, or it would cover the next picture.
        return row >= 0 && !Platform<LoadingOverlay>::get().isShowing();
    }));
    spawn(picker->openFolder(picker->model()->rowAt(row)));
    SelectCloudFileToFileFolderPage *deeper = nullptr;
    ASSERT_TRUE(waitFor([&] {
        deeper = topPage<SelectCloudFileToFileFolderPage>(window.get());
        return deeper && deeper != picker && deeper->model()->rowCount() == 1
            && !Platform<LoadingOverlay>::get().isShowing();
    }));
    QTest::qWait(800);
    shot("3_picker_two_levels");
    spawn(deeper->cancel());
    QTest::qWait(300);
}

// Signing out is imitated by setting the user to none and clearing the root list. The placeholder
// must follow both at once, without a reload.
TEST_F(FilePagesTest, TabShowsOnlyThePlaceholderWhileSignedOut)
{
    auto *tab = topPage<MainFilePage>(window.get());
    ASSERT_TRUE(tab);
    // The tab also shows its placeholder during the first load, so that has to end before the
    // signed-out state can be told from it.
    EXPECT_TRUE(waitFor([&] { return !tab->showsPlaceholder(); })) << "once the first load ended";
    c().notifier(userProvider).setState(std::nullopt);
    c().notifier(mianFolderCloudFileProvider).clear();
    turn();
    EXPECT_TRUE(tab->showsPlaceholder());
    EXPECT_EQ(tab->model()->rowCount(), 0);
    User back;
    back.uid = QStringLiteral("demo");
    c().notifier(userProvider).setState(back);
    turn();
    // One turn after the user is back the placeholder has gone, though the test has not waited for
    // any rows: the signed-in user is enough.
    EXPECT_FALSE(tab->showsPlaceholder());
}

// The folder page needs a folder handle passed along with the location, as the later push to the
// same route does. Coming by the location alone must end on the error page and not in a page
// without a folder.
TEST_F(FilePagesTest, FolderRouteWithoutAFolderShowsTheErrorPage)
{
    router->go(QStringLiteral("/file/fileChild"));
    turn();
    EXPECT_TRUE(window->findChild<RouterErrorPage *>());
    EXPECT_FALSE(topPage<CloudFileChildPage>(window.get()));
    router->go(QStringLiteral("/myFamilyDiskChild"));
    turn();
    EXPECT_TRUE(window->findChild<RouterErrorPage *>()) << "the family disk's page is not built yet";
}

TEST_F(FilePagesTest, SelectionHeaderShareOpensTheLinkSheetForTheSelectedFilesInOrder)
{
    // Share is offered only while the user's configuration switches sharing on.
    AppUserConfig config;
    // Set before the folder is opened, so the page's header is built with sharing already on.
    config.openUserShare = true;
    c().notifier(appUserConfigProvider).setState(config);
    auto *page = openFromTab(QStringLiteral("照片"));
    ASSERT_TRUE(page);
    ASSERT_GE(page->model()->rowCount(), 2);
    QListView *v = page->list()->view();
    const qint64 first = page->model()->keyAt(0), second = page->model()->keyAt(1);
    // Row 1 is clicked before row 0, so the selection order is the reverse of the list order and
    // the request must carry second, then first.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      v->visualRect(page->model()->index(1)).center());
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      v->visualRect(page->model()->index(0)).center());
    // Leaves just the requests caused by the share button for the count below.
    service().clearLog();
    QTest::mouseClick(page->selectionHeader()->button(SelectionOperation::share), Qt::LeftButton);
    _ShowBottomShareSucessDialog *sheet = nullptr;
    // The sheet alone is not enough: its share text is waited for too, so the request has been
    // sent by the time the log is read.
    ASSERT_TRUE(
        waitFor([&] { return (sheet = topPage<_ShowBottomShareSucessDialog>(window.get())) && sheet->shareText(); }));
    const auto sent = service().requestsTo("/cloudFile/shareCloudFile");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json()["cloudFileIds"], (dev::Json::array({second, first}))) << "selection order";
    EXPECT_FALSE(page->selection()->mode()) << "the selection ends as the sheet opens";
}

#include "file_pages_test.moc"

// A folder whose first page came back empty, refused or not at all shows the empty placeholder
// inside its pull area (only the failure says so, in a toast); a drag down over the placeholder
// asks again and shows the rows once the service answers. The failure comes after a folder with
// rows: the shared holder must not show those as this folder's.
TEST_F(FilePagesTest, AnEmptyOrFailedFolderIsPulledOverItsPlaceholderUntilItsRowsCome)
{
    using dev::Fault;
    // Used as the prefix that a fault applies to, so other requests are answered as usual while
    // this one fails.
    const std::string children = "/cloudFile/cloudFileFolder/getFolderCloudFileChild";
    struct Case {
        const char *name;
        // No fault stands for a folder that really is empty; the failing cases have files that the
        // first request does not deliver.
        std::optional<Fault> fault; // of the first request only
        QString toast;
    } cases[] = {
        {"empty reply", std::nullopt, QString()},
        {"refused", Fault{.kind = Fault::CodeInBody, .code = 500, .pathPrefix = children, .times = 1}, QString()},
        {"no reply", Fault{.kind = Fault::Drop, .pathPrefix = children, .times = 1}, QStringLiteral("网络异常")},
    };
    SnackBarHost *toasts = SnackBarHost::of(window.get());
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The failing folders start with two files and the empty one gets two later, so the pull
        // ends with two rows in each case. It also leaves two rows in the shared holder, which is
        // what the next case must not show.
        const qint64 folder = makeFolder(std::string("folder ") + k.name, k.fault ? 2 : 0);
        // Set before the page is pushed and used up by its first request, so the pull afterwards
        // gets a proper answer.
        if (k.fault)
            service().setFault(*k.fault);
        // A toast left from an earlier step would pass for this case's own, so the host is emptied
        // first.
        while (toasts->isShowing())
            toasts->hideCurrentSnackBar();
        CloudFileData record;
        record.fileId = folder;
        record.title = QString::fromLatin1(k.name);
        spawn(router->push(QStringLiteral("/file/fileChild"), makeFolderHandle(record)));
        CloudFileChildPage *page = nullptr;
        ASSERT_TRUE(waitFor([&] {
            page = topPage<CloudFileChildPage>(window.get());
            // State 1 is the empty placeholder and state 2, waited for at the end, the rows. Where
            // a toast is expected it is waited for as well, as it need not come in the same turn.
            return page && page->folder()->getFileId() == folder && page->shownState() == 1
                && (k.toast.isEmpty() || toasts->isShowing());
        }));
        turn();
        PullToRefreshList *pull = page->list()->pull();
        auto *empty = page->findChild<EmptyDataWidget *>(QStringLiteral("empty"));
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->isVisible());
        EXPECT_EQ(pull->placeholder(), empty);
        EXPECT_TRUE(pull->isAncestorOf(empty) && pull->isVisible());
        EXPECT_EQ(toasts->isShowing() ? toasts->currentText() : QString(), k.toast);
        // A picture for a person to look at, when asked for.
        if (const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !dir.isEmpty() && !k.toast.isEmpty())
            window->grab().save(dir + QStringLiteral("/folder_first_page_without_reply.png"));
        // The files are added after the placeholder has been checked, so the first answer was
        // truly empty and the pull has something new to bring.
        if (!k.fault)
            for (const char *name : {"a.txt", "b.txt"})
                addFile(folder, name, 1'600'000'000'000);

        // Dragged down over the placeholder's text, as over rows.
        QLabel *text = empty->findChild<QLabel *>(QStringLiteral("text"));
        const QPoint at = text->rect().center();
        QTest::mousePress(text, Qt::LeftButton, {}, at);
        // The drag goes in two moves, 40 and then 140 px down, like a hand passing the start of a
        // drag before pulling on.
        QTest::mouseMove(text, at + QPoint(0, 40));
        QTest::mouseMove(text, at + QPoint(0, 140));
        // Checked while the button is still down: armed means that letting go will reload.
        EXPECT_EQ(pull->headerMode(), IndicatorMode::armed);
        QTest::mouseRelease(text, Qt::LeftButton, {}, at + QPoint(0, 140));
        ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 2 && page->shownState() == 2; }));
        // With rows to show, the pull area must give up the placeholder, so later drags act on the
        // list.
        EXPECT_EQ(pull->placeholder(), nullptr);

        router->go(QStringLiteral("/file"));
        // The next case looks for the topmost folder page, so this one has to be off the screen
        // first.
        ASSERT_TRUE(waitFor([&] { return topPage<CloudFileChildPage>(window.get()) == nullptr; }));
    }
}

// The files tab's first load, with nothing held: the loading placeholder while it runs; without a
// reply a toast and the empty placeholder, pulled until the rows come; a refused reply is an empty
// root, without a toast.
TEST_F(FilePagesTest, TheTabsFirstLoadShowsLoadingThenRowsOrAPulledPlaceholder)
{
    using dev::Fault;
    // The root list comes from this request, not from the folder one used above, so the faults are
    // tied to this path.
    const std::string root = "/cloudFile/searchCloudFile";
    struct Case {
        const char *name;
        Fault fault; // of the first request only
        QString toast;
        int shown; // once the first load ended: 1 empty, 2 the rows
    } cases[] = {
        {"answered late", Fault{.kind = Fault::Hold, .pathPrefix = root, .times = 1}, QString(), 2},
        {"no reply", Fault{.kind = Fault::Drop, .pathPrefix = root, .times = 1}, QStringLiteral("网络异常"), 1},
        {"refused", Fault{.kind = Fault::CodeInBody, .code = 500, .pathPrefix = root, .times = 1}, QString(), 1},
    };
    // The routed tab's own first load must not meet the faults.
    auto *routed = topPage<MainFilePage>(window.get());
    ASSERT_TRUE(routed);
    // A fault counts requests, not tabs. If the routed tab were still loading it could use up the
    // fault meant for the new one.
    ASSERT_TRUE(waitFor([&] { return !routed->showsPlaceholder(); }));
    SnackBarHost *toasts = SnackBarHost::of(window.get());
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        while (toasts->isShowing())
            toasts->hideCurrentSnackBar();
        // The new tab must start with nothing held; rows left from the routed tab or an earlier
        // case would be shown at once in place of the loading state.
        c().notifier(mianFolderCloudFileProvider).clear();
        service().setFault(k.fault);
        auto *tab = new MainFilePage(window.get());
        // The tab is placed straight into the window with no layout to size it, so it gets the
        // window's size by hand.
        tab->resize(window->size());
        tab->show();
        turn();
        if (k.fault.kind == Fault::Hold) {
            // Waiting until the service holds the answer pins the moment down: the request is out
            // and no reply can arrive, so the loading state can be checked without a race.
            ASSERT_TRUE(waitFor([&] { return service().heldAnswers() == 1; }));
            EXPECT_EQ(tab->shownState(), 0) << "the loading placeholder while the reply is on its way";
            service().releaseHeld();
        }
        ASSERT_TRUE(waitFor([&] {
            return tab->shownState() == k.shown && (k.toast.isEmpty() || toasts->isShowing());
        }));
        // Compares in both directions: the expected text must be shown, and where none is expected
        // no toast may be up.
        EXPECT_EQ(toasts->isShowing() ? toasts->currentText() : QString(), k.toast);
        if (const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !dir.isEmpty() && !k.toast.isEmpty())
            window->grab().save(dir + QStringLiteral("/files_tab_first_page_without_reply.png"));
        if (k.shown == 1) {
            EXPECT_EQ(tab->list()->pull()->placeholder(), tab->findChild<EmptyDataWidget *>(QStringLiteral("empty")));
            // The fault was good for one request, so this second one is answered and brings rows
            // and system entries.
            tab->list()->pull()->startRefresh();
            ASSERT_TRUE(waitFor([&] { return tab->shownState() == 2 && !tab->systemRows().isEmpty(); }));
        }
        EXPECT_GT(tab->model()->rowCount(), 0);
        delete tab;
        turn();
    }
}

// The files tab's system entries stand inside its pull area: a drag on one pulls the tab like the
// list. After a first page that got no reply, a pull past 80 px still opens the plaza rather than
// asking again.
TEST_F(FilePagesTest, TabPullsOverItsSystemEntriesAndOpensThePlazaAfterAFirstPageWithoutReply)
{
    using dev::Fault;
    const std::string root = "/cloudFile/searchCloudFile";
    int plazas = 0;
    // Put in place of the real way to the plaza, so that opening it is counted and nothing leaves
    // the tab.
    plazaOpener = [&](QWidget *) { ++plazas; };
    auto *routed = topPage<MainFilePage>(window.get());
    ASSERT_TRUE(routed);
    ASSERT_TRUE(waitFor([&] { return routed->systemRows().size() == 2 && !routed->showsPlaceholder(); }));
    PullToRefreshList *pull = routed->list()->pull();
    SystemFileWidget *entry = routed->systemRows()[0];
    ASSERT_TRUE(pull->isAncestorOf(entry));
    // From here on a request to the root path can come only from the drag.
    service().clearLog();
    // About 73 px once the pull's resistance is counted: armed, short of the plaza.
    QTest::mousePress(entry, Qt::LeftButton, {}, QPoint(40, 10));
    QTest::mouseMove(entry, QPoint(40, 40));
    // The pointer travels 90 px in all, from y 10 to y 100. The resistance brings that below the
    // 80 px at which the plaza takes over, so the release reloads.
    QTest::mouseMove(entry, QPoint(40, 100));
    EXPECT_EQ(pull->headerMode(), IndicatorMode::armed);
    QTest::mouseRelease(entry, Qt::LeftButton, {}, QPoint(40, 100));
    ASSERT_TRUE(waitFor([&] { return !service().requestsTo(root).empty(); })) << "the drag reloaded the tab";
    EXPECT_EQ(plazas, 0);
    turn();
    // Press and release both land on the entry, which could pass for a click, and a click there
    // opens the install dialog. Its ok button must not be visible.
    EXPECT_EQ(visibleNamed<QPushButton>(window.get(), QStringLiteral("okButton")), nullptr)
        << "a pull is no tap: the install question stays closed";

    // Empties the held list, so the second tab has to make a first load of its own, and that one
    // gets no reply.
    c().notifier(mianFolderCloudFileProvider).clear();
    service().setFault(Fault{.kind = Fault::Drop, .pathPrefix = root, .times = 1});
    auto *tab = new MainFilePage(window.get());
    tab->resize(window->size());
    tab->show();
    ASSERT_TRUE(waitFor([&] { return tab->shownState() == 1; })) << "the first page got no reply";
    service().clearLog();
    // Pulled by method instead of by mouse: 200 is well past 80 whatever part the resistance
    // takes.
    tab->list()->pull()->pullBy(200);
    tab->list()->pull()->release();
    // Read without waiting, as the plaza is opened during release() itself.
    EXPECT_EQ(plazas, 1);
    turn();
    // The turn before this would have let a reload go out. An empty log therefore means that the
    // pull did one thing and not both.
    EXPECT_TRUE(service().requestsTo(root).empty()) << "the plaza opens instead of a reload";
    maxPullOffset = 0;
    delete tab;
    turn();
}

// A pushed folder page's pull shows the loading placeholder until the reply; one that gets no
// reply brings the rows back, its header alone saying so.
TEST_F(FilePagesTest, APushedPagesPullShowsLoadingAndKeepsItsRowsWithoutAReply)
{
    using dev::Fault;
    const std::string children = "/cloudFile/cloudFileFolder/getFolderCloudFileChild";
    FakeClock still; // the header keeps showing its result
    // In force for the whole test, unlike the short override for the hand-off, because the
    // header's text is read after the reply and must not have been timed away.
    ClockOverride over(still);
    auto *page =
        new CloudFileChildsPage(makeFolderHandle(folderRecord(makeFolder("拉", 3), QStringLiteral("拉"))), window.get());
    page->resize(window->size());
    page->show();
    // The page needs its three rows first, since the point is what becomes of them during a pull
    // and after a failed one.
    ASSERT_TRUE(waitFor([&] { return page->shownState() == 2 && page->model()->rowCount() == 3; }));
    SnackBarHost *toasts = SnackBarHost::of(window.get());
    while (toasts->isShowing())
        toasts->hideCurrentSnackBar();
    PullToRefreshList *pull = page->list()->pull();
    struct Case {
        const char *name;
        Fault fault;
        // A translation key, turned into text by Localization when it is compared, so the check
        // does not depend on the language in use.
        QString header;
    } cases[] = {
        {"answered", Fault{.kind = Fault::Hold, .pathPrefix = children, .times = 1}, QStringLiteral("RS")},
        {"no reply", Fault{.kind = Fault::Drop, .pathPrefix = children, .times = 1}, QStringLiteral("RF")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        service().setFault(k.fault);
        pull->startRefresh();
        if (k.fault.kind == Fault::Hold) {
            ASSERT_TRUE(waitFor([&] { return service().heldAnswers() == 1; }));
            // The rows give way to the loading placeholder although they are still known, which is
            // why the failing case has to bring them back.
            EXPECT_EQ(page->shownState(), 0) << "the loading placeholder during the pull";
            service().releaseHeld();
        }
        // Both cases end in the same header mode, success as well as failure; the text tells them
        // apart.
        ASSERT_TRUE(waitFor([&] { return pull->headerMode() == IndicatorMode::processed; }));
        turn();
        EXPECT_EQ(page->shownState(), 2);
        EXPECT_EQ(page->model()->rowCount(), 3);
        auto *header = qobject_cast<ClassicIndicator *>(pull->header());
        ASSERT_TRUE(header);
        EXPECT_EQ(header->text(), Localization::i18n(k.header));
        // A failed pull is told by the header. The toast belongs to a failed first load, as the
        // tests above expect.
        EXPECT_FALSE(toasts->isShowing());
    }
    // Deleted while the still clock is in force; the override ends afterwards with the test's
    // scope.
    delete page;
}
