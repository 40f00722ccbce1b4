// The file operation sheet: rows and height by file kind, operation list and share switch; each
// action's request and report against devservice; the busy delete; the picker cancelled; the
// sheet or its page gone before the reply.
#include "routed_window_fixture.h"

#include "data/app_user_config.h"
#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/loading_overlay_widget.h"
#include "framework/ui/modal_route.h"
#include "download/download_hand_off.h"
#include "router/app_router.h"
#include "router/route_table.h"
#include "ui/dialogs/bottom_task_entity_operation_dialog.h"
#include "ui/file/folder_picker.h"
#include "ui/file/main_file_page.h"
#include "ui/file/paged_list_state.h"
#include "ui/user/user_center_holders.h"
#include "services/user_provider.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QListView>
#include <QTest>

namespace qv {
// Declared by hand so that SetUp can build the route list. If the parameters of the definition
// change, this shows up as a link error, not a compile error here.
AreaRoutes filesRoutes(const RouteKeys &keys);
} // namespace qv

using namespace qv;
using namespace qv::test;

namespace {

using A = CloudFileOperationAction;
using Sheet = _ShowBottomTaskEntityOperationDialog;

// One call of the sheet's callback. The type held in value depends on the action: the tests below
// read a CloudFileRef for star, a bool for delete_, and text through sheetValueText for rename and
// error.
struct Report {
    A action;
    std::any value;
};

// Order counts here: the result is compared as a whole list with visibleRows, so the names must be
// given in the order the sheet shows them.
QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *n : list)
        out.push_back(QString::fromLatin1(n));
    return out;
}

// Builds a row in memory only; nothing is put on the service. The sha1 is derived from the id (id
// 7 gives "sha-7"), so a request body can be checked against the row that caused it.
CloudFileRow record(qint64 id, const char *title, int type, int status = 2, bool star = false)
{
    CloudFileData d;
    d.fileId = id;
    d.title = QString::fromUtf8(title);
    d.type = type;
    d.status = status;
    d.level = 2;
    d.star = star ? 1 : 0;
    d.createTime = 1'765'000'000'000;
    // Type 8 is the folder type in these tests, and a folder carries no length.
    d.length = type == 8 ? 0 : 2'400'000;
    d.sha1 = QStringLiteral("sha-%1").arg(id);
    return std::make_shared<const CloudFileData>(d);
}

// Returns the first visible match at any depth, or null, so callers can poll it inside waitFor. A
// widget that exists under a hidden parent does not count, which is how the tests tell a covered
// page from the one on top. An empty name matches every W.
template <class W> W *shown(QWidget *root, const QString &name = {})
{
    for (W *w : root->findChildren<W *>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

} // namespace

class FileSheetTest : public RoutedWindowTest
{
protected:
    // The base fixture must be up before routes are opened, and the window is shown last. The
    // overridden user has the same uid as the rows written by addLocalRow.
    void SetUp() override
    {
        RoutedWindowTest::SetUp();
        User user;
        user.uid = QStringLiteral("demo");
        openRoutes(QStringLiteral("/file"),
                   [](const RouteKeys &keys) { return std::vector<AreaRoutes>{filesRoutes(keys)}; },
                   {userProvider.overrideWithValue(std::optional<User>(user))});
        showRouter();
    }

    // Starts the dialog without awaiting its result, then polls until a sheet is visible. On a
    // timeout the pointer stays null, so callers assert it before use. An older sheet that is
    // still visible would be returned instead of the new one, so a test must wait for the previous
    // sheet to go before calling this again.
    Sheet *open(CloudFileRow file, TaskEntityOperationOptions options = {})
    {
        spawn(showBottomTaskEntityOperationDialog(
            window.get(), std::move(file),
            [this](A a, std::any v) {
                // Only the fixture is captured, not the sheet, so a report that arrives after the
                // sheet has been destroyed is still recorded.
                reports.push_back({a, std::move(v)});
            },
            std::move(options)));
        Sheet *sheet = nullptr;
        waitFor([&] { return (sheet = shown<Sheet>(window.get())) != nullptr; });
        return sheet;
    }
    // Finds the button whether or not it is shown; it is null when the sheet has no child of that
    // name.
    static QAbstractButton *row(Sheet *sheet, const char *name)
    {
        return sheet->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }
    // Visibility is judged relative to the sheet, so the answer does not depend on what lies above
    // it in the window. The "Row" suffix leaves out other buttons, and the order is that of the
    // sheet's children.
    static QStringList visibleRows(Sheet *sheet)
    {
        QStringList names;
        for (auto *b : sheet->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(sheet) && b->objectName().endsWith(QLatin1String("Row")))
                names.push_back(b->objectName());
        return names;
    }
    // Covers three states: nullopt means no configuration is loaded at all, while true and false
    // load one with the switch set. The state lives in the provider and outlasts a sheet, so a
    // table test has to set it again for each case.
    void setShareSwitch(std::optional<bool> on)
    {
        std::optional<AppUserConfig> config;
        if (on) {
            config.emplace();
            config->openUserShare = *on;
        }
        c().notifier(appUserConfigProvider).setState(config);
    }
    bool sheetShown() { return shown<Sheet>(window.get()) != nullptr; }
    // Picks the operate calls out of the service's log, counted since the last clearLog. Refused
    // calls are in the log too, so a count of 1 does not mean that the operation succeeded.
    std::vector<dev::LoggedRequest> operateRequests()
    {
        std::vector<dev::LoggedRequest> out;
        for (const auto &r : service().requests())
            if (r.path == "/cloudFile/cloudFileOperate")
                out.push_back(r);
        return out;
    }
    // The title is "local" on purpose: it differs from the title on the service, so a test can see
    // whether the local row was rewritten.
    void addLocalRow(qint64 fileId, FileOperation op)
    {
        CloudFileData d;
        d.fileId = fileId;
        d.url = dbDir.filePath(QStringLiteral("local-%1").arg(fileId));
        d.uid = QStringLiteral("demo");
        d.title = QStringLiteral("local");
        d.operation = int(op);
        // A failed ASSERT in a helper returns from the helper only; the calling test is marked as
        // failed but runs on.
        ASSERT_EQ(c().read(cloudFileDaoProvider)->insertDownload(DownloadCloudFile(d)), 1);
    }
    // Creates the file on the service and returns a row with the same id. The star flag goes into
    // the returned row only, not to the service.
    CloudFileRow serviceFile(const std::string &title, bool star = false)
    {
        const qint64 id = addFile(0, title, 1'600'000'000'000);
        return record(id, title.c_str(), 5, 2, star);
    }

    // Filled by the callback given in open, which does not clear it. Tests that loop over cases
    // must clear it themselves before they open the next sheet.
    std::vector<Report> reports;
};

TEST_F(FileSheetTest, RowsAndHeightFollowKindListAndShareSwitch)
{
    const QStringList all =
        names({"starRow", "downloadRow", "renameRow", "copyRow", "moveRow", "shareSquareRow", "deleteRow"});
    // Listed as download, star, delete, share, yet the expected rows are star, download, delete:
    // the list chooses which rows appear, not their order.
    const QList<A> starred{A::download, A::star, A::delete_, A::share};
    struct Case {
        const char *name;
        CloudFileRow file;
        // No list and an empty list differ: without one the options keep their default, while an
        // empty list offers nothing.
        std::optional<QList<A>> list; // none: the default list
        std::optional<bool> shareSwitch;
        bool isNeedShare;
        QStringList rows;
        // Kept apart from the number of visible rows because the two can differ. The starred list
        // shows three rows but counts four, since its share entry adds height without a row; error
        // plus share shows none and counts two.
        int counted; // rows of height over the 80
    };
    // Folders lose the download row, both in the list and in the height: delete plus download on a
    // folder gives one row and a count of 1. A folder with status 5 is the exception and keeps all
    // seven.
    const Case cases[] = {
        {"a file, no configuration loaded", record(1, "a.txt", 5), std::nullopt, std::nullopt, true, all, 7},
        {"a file, share switch on", record(1, "a.txt", 5), std::nullopt, true, true, names({"shareRow"}) + all, 8},
        {"share switch on, not wanted", record(1, "a.txt", 5), std::nullopt, true, false, all, 7},
        {"share switch off", record(1, "a.txt", 5), std::nullopt, false, true, all, 7},
        {"a folder: no download, one row lower", record(2, "dir", 8), std::nullopt, std::nullopt, true,
         names({"starRow", "renameRow", "copyRow", "moveRow", "shareSquareRow", "deleteRow"}), 6},
        {"a cloud-download task folder keeps download", record(3, "task", 8, 5), std::nullopt, std::nullopt, true, all,
         7},
        {"starred list: share adds height, no row", record(1, "a.txt", 5), starred, false, true,
         names({"starRow", "downloadRow", "deleteRow"}), 4},
        {"search list on a folder", record(2, "dir", 8), QList<A>{A::delete_, A::download}, std::nullopt, true,
         names({"deleteRow"}), 1},
        {"nothing offered on a folder: never below 80", record(2, "dir", 8), QList<A>{}, std::nullopt, true,
         QStringList(), 0},
        {"error and share entries add no row", record(1, "a.txt", 5), QList<A>{A::error, A::share}, std::nullopt, true,
         QStringList(), 2},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        setShareSwitch(cs.shareSwitch);
        TaskEntityOperationOptions options;
        options.isNeedShare = cs.isNeedShare;
        if (cs.list)
            options.operation = *cs.list;
        Sheet *sheet = open(cs.file, options);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(visibleRows(sheet), cs.rows);
        // A row is 8% of the window height. In a window 800 high that is 64, so seven rows give 80
        // + 7 * 64 = 528. The tolerance of 1.0 leaves room for rounding.
        const double rowHeight = window->height() * 0.08;
        EXPECT_NEAR(sheet->sheetHeight(), 80 + rowHeight * cs.counted, 1.0);
        // This goes over all visible buttons, not just those named "Row", so a new button without
        // an accessible name fails here.
        for (auto *b : sheet->findChildren<QAbstractButton *>()) {
            if (b->isVisibleTo(sheet)) {
                EXPECT_FALSE(b->accessibleName().isEmpty()) << b->objectName().toStdString();
            }
        }
        ModalRoute::of(sheet)->dismiss();
        // Without this wait the next open could find the sheet that is still closing and check the
        // wrong case.
        ASSERT_TRUE(waitFor([&] { return !sheetShown(); }));
    }
    // Opening and dismissing a sheet must not count as an action.
    EXPECT_TRUE(reports.empty());
}

TEST_F(FileSheetTest, StarTextFollowsTheFile)
{
    for (const bool starred : {false, true}) {
        Sheet *sheet = open(record(1, "a.txt", 5, 2, starred));
        ASSERT_TRUE(sheet);
        // The text names what a tap will do, not the present state: a starred file offers to
        // cancel the favourite.
        EXPECT_EQ(row(sheet, "starRow")->text(),
                  Localization::i18n(starred ? QStringLiteral("cancelFavorites") : QStringLiteral("addFavorites")));
        ModalRoute::of(sheet)->dismiss();
        ASSERT_TRUE(waitFor([&] { return !sheetShown(); }));
    }
}

TEST_F(FileSheetTest, StarSendsTheNegationAndReportsOnlyOnSuccess)
{
    CloudFileRow file = serviceFile("song.txt");
    // Gives the local database a row whose star column can be checked after the refusal and again
    // after the success.
    addLocalRow(file->getFileId(), FileOperation::normal);
    // A refusal: no report, no toast of the sheet's own, the sheet stays, the local row unchanged.
    service().setFault(
        {.kind = dev::Fault::CodeInBody, .code = 500, .pathPrefix = "/cloudFile/cloudFileOperate", .times = 1});
    Sheet *sheet = open(file);
    ASSERT_TRUE(sheet);
    service().clearLog();
    row(sheet, "starRow")->click();
    // The request is logged before its reply has been handled, so the log alone is not enough; the
    // overlay going away marks the end of the operation. The extra turn then lets a wrongly sent
    // report arrive before reports is checked.
    ASSERT_TRUE(waitFor([&] { return operateRequests().size() == 1 && !installLoadingOverlay().isShowing(); }));
    turn();
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(sheetShown());
    EXPECT_FALSE(c().read(cloudFileDaoProvider)->findByCloudFileId(file->getFileId())->star);

    service().clearLog();
    // The fault was set for one request, so the same sheet is tapped again and now succeeds. This
    // also shows that a refusal leaves the sheet usable.
    row(sheet, "starRow")->click();
    ASSERT_TRUE(waitFor([&] { return !reports.empty(); }));
    const auto sent = operateRequests();
    ASSERT_EQ(sent.size(), 1u);
    Json body = sent[0].json();
    body.erase("sign"); // the signature and device block the client adds to every body
    body.erase("ext");
    // The whole body is compared, so an added or missing key fails. The file was not starred,
    // hence data is true; condition 4 is the star operation.
    EXPECT_EQ(body.dump(),
              Json({{"fileId", {file->getFileId()}},
                    {"sha1", file->getShaHash().toStdString()},
                    {"data", true},
                    {"condition", 4},
                    {"other", Json::object()}})
                  .dump());
    EXPECT_EQ(reports[0].action, A::star);
    // The report carries the row the sheet was opened with, while the new star value is checked on
    // the service and in the local database.
    EXPECT_EQ(std::any_cast<CloudFileRef>(reports[0].value), file);
    EXPECT_EQ(fileRow(file->getFileId())->star, 1);
    EXPECT_EQ(c().read(cloudFileDaoProvider)->findByCloudFileId(file->getFileId())->star, 1);
    EXPECT_TRUE(waitFor([&] { return !sheetShown(); }));
}

TEST_F(FileSheetTest, RenameClosesAsksAndReportsTheNameOrTheRefusal)
{
    CloudFileRow file = serviceFile("report.txt");
    // Exists only to collide with the first case, where typing "taken" leads to "taken.txt".
    serviceFile("taken.txt");
    addLocalRow(file->getFileId(), FileOperation::normal);
    struct Case {
        const char *typed;
        A action;
        QString value;
        std::string title; // on the service afterwards
    };
    // The refusal comes first because it leaves the title as "report.txt", so the second case
    // starts from the same state. The typed names have no extension; "renamed" becomes
    // "renamed.txt".
    const Case cases[] = {
        {"taken", A::error, QStringLiteral("同名文件或文件夹已存在"), "report.txt"},
        {"renamed", A::rename, QStringLiteral("renamed.txt"), "renamed.txt"},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.typed);
        reports.clear();
        Sheet *sheet = open(file);
        ASSERT_TRUE(sheet);
        row(sheet, "renameRow")->click();
        QLineEdit *field = nullptr;
        // The name field belongs to a dialog that follows the sheet, so both conditions are
        // needed: the sheet gone and the field visible.
        ASSERT_TRUE(waitFor(
            [&] { return !sheetShown() && (field = shown<QLineEdit>(window.get(), QStringLiteral("nameField"))); }));
        field->setText(QString::fromLatin1(cs.typed));
        shown<QPushButton>(window.get(), QStringLiteral("doneButton"))->click();
        ASSERT_TRUE(waitFor([&] { return !reports.empty(); }));
        EXPECT_EQ(reports[0].action, cs.action);
        EXPECT_EQ(sheetValueText(reports[0].value), cs.value);
        EXPECT_EQ(fileRow(file->getFileId())->title, cs.title);
        // A refused rename must leave the local title at "local"; a successful one writes the
        // reported name there as well.
        EXPECT_EQ(c().read(cloudFileDaoProvider)->findByCloudFileId(file->getFileId())->title,
                  cs.action == A::rename ? cs.value : QStringLiteral("local"));
    }
}

TEST_F(FileSheetTest, DeleteAsksThenRefusesBusyFilesOrDeletes)
{
    struct Case {
        const char *name;
        // This state alone decides between refusal and deletion once the user has confirmed:
        // download and upload are refused without a request, normal goes to the service.
        FileOperation local; // the local row's state
        bool confirm;
        std::optional<A> report;
        std::size_t requests;
    };
    const Case cases[] = {
        {"cancelled", FileOperation::normal, false, std::nullopt, 0},
        {"downloading", FileOperation::download, true, A::error, 0},
        {"uploading", FileOperation::upload, true, A::error, 0},
        {"finished copy", FileOperation::normal, true, A::delete_, 1},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        reports.clear();
        // A fresh file for each case, so that the local state and deletion of one case cannot
        // affect another.
        CloudFileRow file = serviceFile(std::string(cs.name) + ".txt");
        addLocalRow(file->getFileId(), cs.local);
        Sheet *sheet = open(file);
        ASSERT_TRUE(sheet);
        service().clearLog();
        row(sheet, "deleteRow")->click();
        QPushButton *answer = nullptr;
        const QString button = cs.confirm ? QStringLiteral("okButton") : QStringLiteral("cancelButton");
        ASSERT_TRUE(waitFor([&] { return !sheetShown() && (answer = shown<QPushButton>(window.get(), button)); }));
        EXPECT_EQ(shown<QLabel>(window.get(), QStringLiteral("dialogTitle"))->text(),
                  Localization::plural(QStringLiteral("确定删除%d条云文件吗?"), 1));
        answer->click();
        if (cs.report) {
            ASSERT_TRUE(waitFor([&] { return !reports.empty(); }));
        } else {
            // A cancelled dialog produces nothing to wait for. The turn gives a stray request or
            // report the chance to appear before both are checked for absence.
            turn();
        }
        EXPECT_EQ(operateRequests().size(), cs.requests);
        if (!cs.report) {
            EXPECT_TRUE(reports.empty());
            continue;
        }
        EXPECT_EQ(reports[0].action, *cs.report);
        const auto local = c().read(cloudFileDaoProvider)->findByCloudFileId(file->getFileId());
        if (*cs.report == A::error) {
            // Downloading and uploading files get the same message, and the local row keeps its
            // busy state.
            EXPECT_EQ(sheetValueText(reports[0].value), Localization::i18n(QStringLiteral("文件正在下载、禁止删除")));
            EXPECT_EQ(local->operation, int(cs.local));
        } else {
            EXPECT_TRUE(std::any_cast<bool>(reports[0].value));
            EXPECT_EQ(fileRow(file->getFileId())->dirty, 1);
            // Deleting does not remove the local row at once: it stays findable with its operation
            // changed, just as the service keeps its row and marks it dirty.
            EXPECT_EQ(local->operation, int(FileOperation::drity));
            EXPECT_EQ(operateRequests()[0].json()["condition"], 1);
        }
    }
}

TEST_F(FileSheetTest, CopyAndMoveGoThroughThePicker)
{
    const qint64 target = makeFolder("target", 0);
    struct Case {
        const char *row;
        bool confirm;
        // Decides what is reported after a confirmed request. With the sheet alive a move reports
        // A::move and a copy reports nothing; with it gone a copy reports its message under
        // A::error and a move reports nothing.
        bool sheetGone; // closed while the picker is shown
        // The condition expected in the request: 5 for a copy, 0 for a move.
        int condition;
        std::optional<A> report;
    };
    const Case cases[] = {
        {"copyRow", false, false, 5, std::nullopt}, {"copyRow", true, false, 5, std::nullopt},
        {"copyRow", true, true, 5, A::error},       {"moveRow", true, false, 0, A::move},
        {"moveRow", true, true, 0, std::nullopt},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(std::string(cs.row) + (cs.confirm ? " confirmed" : " cancelled")
                     + (cs.sheetGone ? ", sheet gone" : ""));
        reports.clear();
        CloudFileRow file = serviceFile(std::string(cs.row) + std::to_string(cs.confirm) + ".txt");
        Sheet *sheet = open(file);
        ASSERT_TRUE(sheet);
        service().clearLog();
        row(sheet, cs.row)->click();
        SelectCloudFileToFileFolderPage *picker = nullptr;
        // The picker is visible before its folders have loaded, so the wait also asks for at least
        // one row.
        ASSERT_TRUE(waitFor([&] {
            return (picker = shown<SelectCloudFileToFileFolderPage>(window.get())) && picker->model()->rowCount() > 0;
        }));
        EXPECT_FALSE(sheetShown()) << "the picker is not under the sheet";
        if (cs.sheetGone) {
            // The sheet is already hidden behind the picker, so sheetShown cannot tell whether it
            // is closed. The QPointer turns null only when the widget is destroyed, which is the
            // state this case needs.
            QPointer<Sheet> gone(sheet);
            ModalRoute::of(sheet)->close();
            ASSERT_TRUE(waitFor([&] { return gone.isNull(); }));
        }
        if (!cs.confirm) {
            spawn(picker->cancel());
            // Cancelling the picker brings the sheet back instead of ending the operation, so it
            // has to be dismissed before the next case.
            ASSERT_TRUE(waitFor([&] { return sheetShown(); }));
            turn();
            EXPECT_TRUE(operateRequests().empty());
            ModalRoute::of(shown<Sheet>(window.get()))->dismiss();
            ASSERT_TRUE(waitFor([&] { return !sheetShown(); }));
            continue;
        }
        // The target is looked up by id because the picker's order is not assumed; -1 means it was
        // not listed.
        int at = -1;
        for (int i = 0; i < picker->model()->rowCount(); ++i)
            if (picker->model()->rowAt(i)->getFileId() == target)
                at = i;
        ASSERT_GE(at, 0);
        spawn(picker->openFolder(picker->model()->rowAt(at)));
        // The visible picker page is looked up again, as the page for the opened folder need not
        // be the widget held in picker.
        ASSERT_TRUE(waitFor([&] {
            auto *p = shown<SelectCloudFileToFileFolderPage>(window.get());
            return p && p->folderId() == target;
        }));
        for (auto *p : window->findChildren<SelectCloudFileToFileFolderPage *>())
            if (p->isVisible() && p->folderId() == target)
                p->confirmButton()->click();
        // The request is logged before its reply is read: wait for the overlay to go, and the report.
        ASSERT_TRUE(waitFor([&] {
            return operateRequests().size() == 1 && !installLoadingOverlay().isShowing() && !sheetShown()
                && (!cs.report || !reports.empty());
        }));
        const Json body = operateRequests()[0].json();
        EXPECT_EQ(body["condition"], cs.condition);
        EXPECT_EQ(body["other"], Json({{"folderId", target}}));
        // One more turn before counting, so that a second report, or one where none is expected,
        // is caught.
        turn();
        ASSERT_EQ(reports.size(), cs.report ? 1u : 0u);
        if (cs.report) {
            EXPECT_EQ(reports[0].action, *cs.report);
        }
        // A successful copy also uses A::error here, as the carrier for a message; the action
        // alone therefore does not mean failure.
        if (cs.report == A::error) {
            EXPECT_EQ(sheetValueText(reports[0].value), Localization::i18n(QStringLiteral("successful")))
                << "the copy's message";
        }
    }
}

TEST_F(FileSheetTest, DownloadAsksForAFolderThenHandsOff)
{
    CloudFileRow file = serviceFile("clip.txt");
    CloudFileRow parent = record(77, "parent", 8);
    Sheet *sheet = open(file, {.parentFolder = parent});
    ASSERT_TRUE(sheet);
    QTemporaryDir downloads;
    bool stored = false;
    // The flag is passed as a pointer parameter, not captured: parameters are copied into the
    // coroutine frame, while captures live in the lambda object.
    auto store = [](QString path, bool *done) -> QCoro::Task<> {
        co_await Settings::defaultFileSavePath(path);
        *done = true;
    };
    spawn(store(downloads.path(), &stored));
    // The save path must be stored before the download row is tapped, so that the tap finds a
    // folder already set.
    ASSERT_TRUE(waitFor([&] { return stored; }));
    row(sheet, "downloadRow")->click();
    ASSERT_TRUE(waitFor([&] { return !sheetShown(); }));
    // The queue is read as soon as the sheet has gone, so the hand-off must be complete by then.
    const auto queued = c().notifier(awaitCreateDownloadTaskProvider).state();
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0]->getFileId(), file->getFileId());
    EXPECT_TRUE(reports.empty()) << "downloads are not reported";
}

// The files tab: a row's "more", its right-click and a tap on a file without a local copy (the
// opener's fallback) open the row's sheet; a star there repaints the tab's row.
TEST_F(FileSheetTest, FilesTabRowsOpenTheirSheet)
{
    const CloudFileRow file = serviceFile("plan.txt");
    auto *tab = shown<MainFilePage>(window.get());
    ASSERT_TRUE(tab);
    // The file was added after the page had been opened, so the list is reloaded before the row is
    // searched for.
    spawn(c().notifierPtr(mianFolderCloudFileProvider)->refresh());
    int at = -1;
    ASSERT_TRUE(waitFor([&] {
        for (int i = 0; i < tab->model()->rowCount(); ++i)
            if (tab->model()->rowAt(i)->getFileId() == file->getFileId())
                at = i;
        return at >= 0;
    }));
    // Returns an empty string while no sheet is visible, so one wait checks both that a sheet came
    // up and that it belongs to the right row.
    auto sheetTitle = [&]() -> QString {
        Sheet *sheet = shown<Sheet>(window.get());
        return sheet ? sheet->file()->getFileTitle() : QString();
    };
    auto dismiss = [&] {
        ModalRoute::of(shown<Sheet>(window.get()))->dismiss();
        return waitFor([&] { return !sheetShown(); });
    };
    QListView *view = tab->list()->view();
    // This point is in viewport coordinates: moreRow is given it mapped to global ones, while the
    // simulated click takes it as it is.
    const QPoint centre = view->visualRect(tab->model()->index(at)).center();

    tab->list()->moreRow(at, view->viewport()->mapToGlobal(centre));
    ASSERT_TRUE(waitFor([&] { return sheetTitle() == QStringLiteral("plan.txt"); }));
    ASSERT_TRUE(dismiss());

    // Sent to the viewport because that is the widget of a scroll area that receives mouse events.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, centre);
    ASSERT_TRUE(waitFor([&] { return sheetTitle() == QStringLiteral("plan.txt"); }));
    ASSERT_TRUE(dismiss());

    tab->list()->tapRow(at);
    ASSERT_TRUE(waitFor([&] { return sheetTitle() == QStringLiteral("plan.txt"); }));
    EXPECT_EQ(visibleRows(shown<Sheet>(window.get())).size(), 7) << "the opener's sheet has every default row";
    ASSERT_TRUE(dismiss());

    tab->list()->moreRow(at, {});
    ASSERT_TRUE(waitFor([&] { return sheetShown(); }));
    row(shown<Sheet>(window.get()), "starRow")->click();
    ASSERT_TRUE(waitFor([&] { return !sheetShown(); }));
    // The star reaches the list on its own, without a refresh from the test. The row is read at
    // the same index, so this relies on the star not changing the order.
    ASSERT_TRUE(waitFor([&] { return tab->model()->rowAt(at)->getStar(); }));
    EXPECT_EQ(fileRow(file->getFileId())->star, 1);
}

// Pictures of the sheet over the files tab, for looking at them: runs only when
// QV_SCREENSHOT_DIR names a folder (under Xvfb: QT_QPA_PLATFORM=xcb xvfb-run -a ...).
TEST_F(FileSheetTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "QV_SCREENSHOT_DIR not set";
    // The catalogues, as the application loads them.
    bool loaded = false;
    auto load = [](bool *done) -> QCoro::Task<> {
        co_await MyI18n::loadTranslations();
        *done = true;
    };
    spawn(load(&loaded));
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    makeFolder("旅行照片", 3);
    serviceFile("年度报告-最终版-修订稿-2026-第三季度-财务与运营数据汇总.pdf", true);
    // Lets the folder and file just added, and anything else pending, be processed before the
    // first picture.
    for (int i = 0; i < 30; ++i)
        turn();
    // With the switch on, the pictures include the share row as well.
    setShareSwitch(true);
    struct Shot {
        const char *name;
        CloudFileRow file;
    };
    const Shot shots[] = {
        {"sheet-file", record(1, "年度报告-最终版-修订稿-2026-第三季度-财务与运营数据汇总.pdf", 3, 2, true)},
        {"sheet-folder", record(2, "旅行照片", 8)},
        {"sheet-task-folder", record(3, "ubuntu-24.04-desktop-amd64", 8, 5)},
    };
    for (const Shot &s : shots) {
        Sheet *sheet = open(s.file);
        ASSERT_TRUE(sheet);
        // Up to 40 rounds of at most about 10 ms each, so the sheet gets up to roughly 400 ms to
        // settle before it is grabbed.
        for (int i = 0; i < 40; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Grabs the whole window, so the tab behind the sheet is in the picture; the first one is
        // saved as "sheet-file.png".
        window->grab().save(dir + QLatin1Char('/') + QLatin1String(s.name) + QStringLiteral(".png"));
        ModalRoute::of(sheet)->dismiss();
        ASSERT_TRUE(waitFor([&] { return !sheetShown(); }));
    }
}
