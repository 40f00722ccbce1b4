// The selection header and the disk dialogs: button order, empty selections, the busy delete,
// name splitting, validation, the confirm dialog's answers and the sheets' texts in both languages.
#include "await_task.h"
#include "file_fixture.h"
#include "settle.h"

#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/modal_route.h"
#include "ui/file/cloud_file_list_header.h"
#include "ui/file/disk_dialogs.h"
#include "ui/file/paged_list_state.h"
#include "widget/form_widgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

// Builds a row without asking the service. The creation time equals the id, so rows with different
// ids also differ in time.
CloudFileRow listRow(qint64 id, const QString &title, int type = 5)
{
    CloudFileData d;
    d.fileId = id;
    d.title = title;
    d.type = type;
    d.level = 2;
    d.createTime = id;
    return std::make_shared<const CloudFileData>(d);
}

// Returns the first visible button of that name. A closed dialog's button may still exist under
// the same name, so hidden ones are passed over; null means not shown yet, which lets callers poll
// this in waitFor.
QPushButton *buttonNamed(QWidget *root, const QString &name)
{
    for (QPushButton *b : root->findChildren<QPushButton *>(name))
        if (b->isVisible())
            return b;
    return nullptr;
}

// The same search for any widget class, used where several sheets give their widgets the same
// object name.
template <class W> W *shownNamed(QWidget *root, const QString &name)
{
    for (W *w : root->findChildren<W *>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

// Stores the dialog's answer where the test can poll it. The outer optional stays empty while the
// sheet is open, and the inner one is what the dialog returned. The shared pointer is passed by
// value, so the suspended coroutine keeps the result alive even if the caller drops it.
QCoro::Task<> renameInto(QWidget *w, std::shared_ptr<std::optional<std::optional<QString>>> out)
{
    *out = co_await showBottomRenameCloudFileDialog(w, listRow(1, QStringLiteral("report.pdf"), 3));
}

// Works like renameInto, with the inner optional holding whether a folder was created.
QCoro::Task<> newFolderInto(QWidget *w, std::shared_ptr<std::optional<std::optional<bool>>> out)
{
    *out = co_await showBottomNewCreateCloudFolderDialog(w, nullptr);
}

} // namespace

class FileDialogsTest : public FileTest
{
protected:
    QString lastToast() { return SnackBarHost::of(window.get())->currentText(); }
    int toasts()
    {
        // Counts the toasts waiting plus the one on screen. The count may already be above zero,
        // so tests compare it with the value taken before an action.
        return SnackBarHost::of(window.get())->queued() + (SnackBarHost::of(window.get())->isShowing() ? 1 : 0);
    }
};

TEST_F(FileDialogsTest, HeaderShowsTheOfferedButtonsInTheFixedOrder)
{
    CloudFileListModel m;
    CloudFileSelection s(&m);
    using S = SelectionOperation;
    // Each pair is the list offered and the order expected. Offering delete then download must
    // show download then delete, and the last pair, which offers all eight, spells out the whole
    // order.
    const std::vector<std::pair<QList<S>, QList<S>>> cases = {
        {{S::star}, {S::star}},
        {{S::delete_, S::download}, {S::download, S::delete_}},
        {{S::delete_, S::resume, S::star, S::move, S::download, S::pause, S::play, S::share},
         {S::share, S::play, S::pause, S::download, S::move, S::star, S::resume, S::delete_}},
    };
    for (const auto &[offered, order] : cases) {
        CloudFileListHeader h(&s, offered, {}, true);
        EXPECT_EQ(h.shownOperations(), order);
        for (const S op : order)
            EXPECT_EQ(h.button(op)->accessibleName(), CloudFileListHeader::label(op));
    }
}

TEST_F(FileDialogsTest, EmptySelectionToastsOrCallsBackByMode)
{
    CloudFileListModel m;
    m.setRows({listRow(1, QStringLiteral("a"))});
    CloudFileSelection s(&m);
    // Selection mode is on but no row is selected, which is the state the first half of the test
    // needs.
    s.setMode(true);
    using S = SelectionOperation;
    QList<S> called;
    auto cb = [&called](QList<CloudFileRow>, S op) { called.push_back(op); };
    const QList<S> all{S::share, S::play, S::pause, S::download, S::move, S::star, S::resume, S::delete_};
    // The two headers share one selection and one callback and differ only in the fourth argument:
    // true makes the header act itself, false leaves the action to the page.
    auto *self = new CloudFileListHeader(&s, all, cb, true, window.get());
    auto *page = new CloudFileListHeader(&s, all, cb, false, window.get());
    // These three answer an empty selection with a toast in self mode. The other five, clicked
    // next, must do nothing at all.
    for (const S op : {S::download, S::star, S::delete_}) {
        const int before = toasts();
        self->button(op)->click();
        turn();
        EXPECT_EQ(toasts(), before + 1) << int(op);
    }
    for (const S op : {S::share, S::play, S::pause, S::move, S::resume})
        self->button(op)->click();
    turn();
    EXPECT_TRUE(called.isEmpty()) << "self mode does nothing without rows";
    // With the page in charge, the same five clicks arrive at the callback in click order,
    // although no row is selected.
    for (const S op : {S::share, S::play, S::pause, S::move, S::resume})
        page->button(op)->click();
    turn();
    EXPECT_EQ(called, (QList<S>{S::share, S::play, S::pause, S::move, S::resume}));
    // Pause with rows in self mode still does nothing; play calls back.
    called.clear();
    // Selects the only row, so the next two clicks have something to act on.
    s.toggle(0);
    self->button(S::pause)->click();
    self->button(S::play)->click();
    turn();
    EXPECT_EQ(called, (QList<S>{S::play}));
    // The clear icon and the count end the selection.
    self->findChild<QToolButton *>(QStringLiteral("clearSelection"))->click();
    EXPECT_FALSE(s.mode());
}

TEST_F(FileDialogsTest, BusyDeleteIsRefusedOnceAndDeletesNothing)
{
    CloudFileListModel m;
    m.setRows({listRow(11, QStringLiteral("a")), listRow(12, QStringLiteral("b")), listRow(13, QStringLiteral("c"))});
    CloudFileSelection s(&m);
    s.setSelectAll(true);
    s.setMode(true);
    s.setSelectAll(true);
    // Only file 12, the middle one of the three selected, has a running download. That one entry
    // must stop the whole delete, including files 11 and 13.
    CloudFileData busy;
    busy.fileId = 12;
    busy.url = QStringLiteral("/tmp/b");
    busy.uid = QStringLiteral("u");
    busy.operation = int(FileOperation::download);
    ASSERT_EQ(container->read(cloudFileDaoProvider)->insertDownload(DownloadCloudFile(busy)), 1);
    int reports = 0;
    auto *h = new CloudFileListHeader(
        &s, {SelectionOperation::delete_}, [&](auto, auto) { ++reports; }, true, window.get());
    // In Qt, a child created after its window is on screen stays hidden until it is shown.
    h->show();
    service().clearLog();
    const int before = toasts();
    h->button(SelectionOperation::delete_)->click();
    QPushButton *ok = nullptr;
    // The confirm dialog still opens and its title counts all three rows, so the refusal comes
    // only after OK is pressed.
    ASSERT_TRUE(waitFor([&] { return (ok = buttonNamed(window.get(), QStringLiteral("okButton"))) != nullptr; }));
    const auto *title = window->findChild<QLabel *>(QStringLiteral("dialogTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), Localization::plural(QStringLiteral("确定删除%d条云文件吗?"), 3));
    ok->click();
    // The end of selection mode shows that the click was handled. The checks below are mostly
    // about things that must not happen and would pass trivially before that.
    ASSERT_TRUE(waitFor([&] { return !s.mode(); }));
    turn();
    EXPECT_EQ(toasts(), before + 1) << "one toast";
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(service().requestsTo("/cloudFile/cloudFileOperate").size(), 0u);
}

// In self mode the header restores: the bin's resume goes out with the selected ids, and the page
// hears of it only once the service has restored them. A refusal or a request without a reply
// leaves the page untold and the selection on.
TEST_F(FileDialogsTest, SelfRestoreReportsOnlyAfterTheServiceRestored)
{
    using dev::Fault;
    // How the service answers one restore and what the page should hear. The refusal needs no
    // fault: the files are simply not in the bin, so the service itself turns the request down.
    struct Case {
        const char *name;
        bool inBin; // the service refuses files that are not in the bin
        Fault fault;
        bool reported;
    } const cases[] = {
        {"restored", true, Fault{.kind = Fault::Hold, .pathPrefix = "/cloudFile/cloudFileOperate"}, true},
        {"refused", false, Fault{}, false},
        {"no reply", true, Fault{.kind = Fault::Drop, .pathPrefix = "/cloudFile/cloudFileOperate"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case name goes into the file names so that files from different passes don't share a
        // name.
        const qint64 a = addFile(0, std::string("a ") + c.name, 1);
        const qint64 b = addFile(0, std::string("b ") + c.name, 2);
        if (c.inBin)
            service().withDb([&](QSqlDatabase &db) {
                // Moves the files directly in the service's database, so the test sends no request
                // of its own to get them there.
                for (const qint64 id : {a, b})
                    dev::moveToBin(db, *dev::fileById(db, id));
            });
        CloudFileListModel m;
        m.setRows({listRow(a, QStringLiteral("a")), listRow(b, QStringLiteral("b"))});
        CloudFileSelection s(&m);
        s.setMode(true);
        s.setSelectAll(true);
        QList<SelectionOperation> reports;
        auto *h = new CloudFileListHeader(
            &s, {SelectionOperation::resume}, [&](auto, SelectionOperation op) { reports.push_back(op); }, true,
            window.get());
        // Clearing the log makes entry 0 of the operate requests the one from this click. The
        // fault is set before the click, so that it applies to that request.
        service().clearLog();
        service().setFault(c.fault);
        h->button(SelectionOperation::resume)->click();
        ASSERT_TRUE(waitFor([&] { return !service().requestsTo("/cloudFile/cloudFileOperate").empty(); }));
        const Json body = service().requestsTo("/cloudFile/cloudFileOperate")[0].json();
        EXPECT_EQ(body["condition"], int(Condition::resume));
        Json selected = Json::array();
        // The expected list is built from the selection itself, so the check also covers the order
        // of the ids; the size check below rules out two empty lists matching.
        for (const CloudFileRow &r : s.selectedRows())
            selected.push_back(r->getFileId());
        EXPECT_EQ(body["fileId"], selected) << "the selected files, in selection order";
        EXPECT_EQ(selected.size(), 2u);
        // While the answer is held back, the request has already arrived but the page must not
        // have been told. Releasing it lets the restore complete.
        if (c.fault.kind == Fault::Hold) {
            ASSERT_TRUE(waitFor([&] { return service().heldAnswers() == 1; }));
            turn();
            EXPECT_TRUE(reports.isEmpty()) << "nothing is reported before the reply";
            service().releaseHeld();
        }
        // Waits until the requests and the window are at rest. Without this, the two cases that
        // expect no report could pass just because the reply was still on its way.
        ASSERT_TRUE(test::settle(harness->http(), window.get()));
        service().clearFault();
        EXPECT_EQ(reports,
                  c.reported ? QList<SelectionOperation>{SelectionOperation::resume} : QList<SelectionOperation>{});
        // A restored file ends at 0. Without a reply the file is still in the bin, so 1 is
        // expected; the refused file was never there, so 0.
        EXPECT_EQ(fileRow(a)->dirty, c.reported ? 0 : int(c.inBin));
        EXPECT_TRUE(s.mode()) << "the header leaves the selection to the page";
        // The window owns the header and outlives this pass, while the selection and model it uses
        // are locals. Deleting it here keeps it from pointing at objects that are gone.
        delete h;
    }
}

TEST_F(FileDialogsTest, RenameSplitsTheNameAndRefusesNoChange)
{
    struct Case {
        QString title;
        int type;
        QStringList parts;
    };
    // The split is at the last dot, so "a.b.txt" gives "a.b" and ".txt". A leading dot gives an
    // empty first part, a trailing dot leaves "." as the second, and a name without a dot stays in
    // one piece. Type 8 is not split, so "photos.2023" stays whole.
    const Case cases[] = {
        {QStringLiteral("report.pdf"), 3, {QStringLiteral("report"), QStringLiteral(".pdf")}},
        {QStringLiteral("a.b.txt"), 5, {QStringLiteral("a.b"), QStringLiteral(".txt")}},
        {QStringLiteral("photos.2023"), 8, {QStringLiteral("photos.2023")}},
        {QStringLiteral(".profile"), 10, {QString(), QStringLiteral(".profile")}},
        {QStringLiteral("notes."), 10, {QStringLiteral("notes"), QStringLiteral(".")}},
        {QStringLiteral("README"), 10, {QStringLiteral("README")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_ShowBottomRenameCloudFileDialog::getName(*listRow(1, c.title, c.type)), c.parts)
            << c.title.toStdString();

    auto result = std::make_shared<std::optional<std::optional<QString>>>();
    spawn(renameInto(window.get(), result));
    QLineEdit *field = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (field = window->findChild<QLineEdit *>(QStringLiteral("nameField"))) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return buttonNamed(window.get(), QStringLiteral("doneButton")) != nullptr; }));
    // Only the part before the extension can be edited; ".pdf" is put back when the answer is
    // given, as the last check shows.
    EXPECT_EQ(field->text(), QStringLiteral("report"));
    const int before = toasts();
    // The name is still "report", so this press must show a toast and leave the sheet open.
    buttonNamed(window.get(), QStringLiteral("doneButton"))->click();
    EXPECT_EQ(toasts(), before + 1);
    EXPECT_FALSE(result->has_value()) << "no change: the sheet stays";
    field->setText(QStringLiteral("summary"));
    buttonNamed(window.get(), QStringLiteral("doneButton"))->click();
    ASSERT_TRUE(waitFor([&] { return result->has_value(); }));
    // The first dereference opens the shared pointer, the second the outer optional. What remains
    // is the dialog's own optional answer.
    EXPECT_EQ(**result, QStringLiteral("summary.pdf"));
}

TEST_F(FileDialogsTest, NewFolderValidatesAndKeepsTheTextWhenRefused)
{
    auto result = std::make_shared<std::optional<std::optional<bool>>>();
    spawn(newFolderInto(window.get(), result));
    QLineEdit *field = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (field = window->findChild<QLineEdit *>(QStringLiteral("nameField"))) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return buttonNamed(window.get(), QStringLiteral("doneButton")) != nullptr; }));
    EXPECT_EQ(field->text(), Localization::i18n(QStringLiteral("新建文件夹")));
    // An empty name is refused by the dialog itself: one toast, and no request goes out.
    field->clear();
    int before = toasts();
    buttonNamed(window.get(), QStringLiteral("doneButton"))->click();
    turn();
    EXPECT_EQ(toasts(), before + 1);
    EXPECT_EQ(service().requestsTo("/cloudFile/createCloudFile").size(), 0u);
    // This name gets past the dialog and is turned down by the service, so exactly one request is
    // expected.
    field->setText(QStringLiteral("a/b"));
    buttonNamed(window.get(), QStringLiteral("doneButton"))->click();
    ASSERT_TRUE(waitFor([&] { return service().requestsTo("/cloudFile/createCloudFile").size() == 1; }));
    // A refusal leaves the result empty and so gives nothing to wait for. The extra turns give the
    // reply time to be handled before the checks.
    turn(10);
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(field->text(), QStringLiteral("a/b")) << "refused: the text stays";
    field->setText(QStringLiteral("新的"));
    buttonNamed(window.get(), QStringLiteral("doneButton"))->click();
    ASSERT_TRUE(waitFor([&] { return result->has_value(); }));
    EXPECT_EQ(**result, true);
}

TEST_F(FileDialogsTest, ConfirmDialogAnswersWithTheSwitch)
{
    // The value is the switch's state when confirmed and 0 when cancelled, even if the switch was
    // on. For example, on by default gives 1 with OK and 0 with Cancel, and one tap before OK also
    // gives 0. Without a label there is no switch, and the value is 0.
    struct Case {
        QString label;
        bool defaultOn;
        bool flip; // the user taps the switch once
        const char *press;
        bool confirmed;
        int value;
    };
    const Case cases[] = {
        {QString(), false, false, "okButton", true, 0},
        {QString(), false, false, "cancelButton", false, 0},
        {QStringLiteral("isDeleteLocalFile"), true, false, "okButton", true, 1},
        {QStringLiteral("isDeleteLocalFile"), true, false, "cancelButton", false, 0},
        {QStringLiteral("isDeleteLocalFile"), true, true, "okButton", true, 0},
        {QStringLiteral("isDeleteLocalFile"), false, true, "okButton", true, 1},
    };
    for (const Case &c : cases) {
        auto answer = std::make_shared<std::optional<std::pair<bool, int>>>();
        // The callback holds its own reference to the answer, so it stays valid for as long as the
        // dialog keeps the callback.
        std::function<void(bool, int)> cb = [answer](bool ok, int v) { *answer = std::make_pair(ok, v); };
        spawn(showCenterDoubleCustomeleteDialog(window.get(), cb, c.label, QStringLiteral("t"), c.defaultOn));
        QPushButton *b = nullptr;
        ASSERT_TRUE(waitFor([&] { return (b = buttonNamed(window.get(), QString::fromLatin1(c.press))) != nullptr; }));
        auto *toggle = window->findChild<QCheckBox *>(QStringLiteral("switchRow"));
        EXPECT_EQ(toggle != nullptr, !c.label.isEmpty());
        if (toggle) {
            // The lookup by QCheckBox would accept a plain check box too, so the cast is what
            // tells the two apart.
            EXPECT_TRUE(qobject_cast<SwitchBox *>(toggle)) << "the form row holds a switch, not a check box";
            EXPECT_EQ(toggle->accessibleName(), c.label);
            if (c.flip)
                QTest::mouseClick(toggle, Qt::LeftButton);
        }
        b->click();
        // There is no wait between the click and this check: the callback must run during the
        // click itself.
        ASSERT_TRUE(answer->has_value());
        EXPECT_EQ((*answer)->first, c.confirmed);
        EXPECT_EQ((*answer)->second, c.value);
        // Lets the closed dialog finish before the next pass looks for a switch by name, because
        // findChild also returns hidden widgets.
        turn();
    }
}

TEST_F(FileDialogsTest, ServiceTextsShowAsTyped)
{
    AppUtils::toast(window.get(), QStringLiteral("<b>refused</b>"));
    turn();
    auto *label = window->findChild<QLabel *>(QStringLiteral("snackBarText"));
    ASSERT_TRUE(label);
    // This check matters more than the next one. A QLabel guesses the format by default and would
    // show this text in bold, while text() returns the same string either way.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>refused</b>"));
}

// The three sheets take every text from the catalogues in the language in use: none shows a raw
// message key ("newCreateFolder", "addDate"), and the English interface shows no Chinese title.
TEST_F(FileDialogsTest, SheetsShowTheirTextsInTheLanguageInUse)
{
    // Loaded once before the loop, which then only switches the locale.
    awaitTask(MyI18n::loadTranslations());
    struct Case {
        const char *locale;
        QString newFolder, folderName, rename, sortTitle;
        QStringList sorts;
        QString close, done;
    };
    const Case cases[] = {
        {"zh",
         QStringLiteral("新建文件夹"),
         QStringLiteral("新建文件夹"),
         QStringLiteral("重命名"),
         QStringLiteral("过滤排序"),
         {QStringLiteral("添加日期"), QStringLiteral("名称"), QStringLiteral("大小")},
         QStringLiteral("取消"),
         QStringLiteral("确定")},
        {"en",
         QStringLiteral("New folder"),
         QStringLiteral("New folder"),
         QStringLiteral("Rename"),
         QStringLiteral("Sort by"),
         {QStringLiteral("Date added"), QStringLiteral("Name"), QStringLiteral("Size")},
         QStringLiteral("Cancel"),
         QStringLiteral("OK")},
    };
    // Waits until no sheet is left, so the next lookup cannot pick up the one being closed. A
    // failed ASSERT here returns from the lambda only, not from the test.
    const auto closeTop = [&] {
        ModalRoute::top(window.get())->dismiss();
        ASSERT_TRUE(waitFor([&] { return ModalRoute::top(window.get()) == nullptr; }));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        // Set before any sheet of this pass opens, so every text is read from sheets built in the
        // new language.
        MyI18n::translations().setLocale(QString::fromLatin1(c.locale));

        spawn(showBottomNewCreateCloudFolderDialog(window.get(), nullptr));
        QLabel *title = nullptr;
        ASSERT_TRUE(waitFor([&] { return (title = shownNamed<QLabel>(window.get(), QStringLiteral("sheetTitle"))); }));
        EXPECT_EQ(title->text(), c.newFolder);
        EXPECT_EQ(shownNamed<QLineEdit>(window.get(), QStringLiteral("nameField"))->text(), c.folderName);
        EXPECT_EQ(buttonNamed(window.get(), QStringLiteral("closeButton"))->accessibleName(), c.close);
        EXPECT_EQ(buttonNamed(window.get(), QStringLiteral("doneButton"))->accessibleName(), c.done);
        closeTop();

        // The answer is not needed here; the coroutine's own reference keeps the temporary result
        // alive until the sheet closes.
        spawn(renameInto(window.get(), std::make_shared<std::optional<std::optional<QString>>>()));
        ASSERT_TRUE(waitFor([&] { return (title = shownNamed<QLabel>(window.get(), QStringLiteral("sheetTitle"))); }));
        EXPECT_EQ(title->text(), c.rename);
        closeTop();

        spawn(showBottomCloudFileSortDialog(window.get()));
        ASSERT_TRUE(waitFor([&] { return (title = shownNamed<QLabel>(window.get(), QStringLiteral("sortTitle"))); }));
        EXPECT_EQ(title->text(), c.sortTitle);
        QStringList sorts;
        // A missing row makes the list shorter, so the comparison below reports it instead of the
        // test dereferencing null.
        for (int i = 0; i < 3; ++i)
            if (auto *row = shownNamed<QRadioButton>(window.get(), QStringLiteral("sort%1").arg(i)))
                sorts << row->text();
        EXPECT_EQ(sorts, c.sorts);
        closeTop();
    }
    // The translations are shared through a static accessor, so the language is set back to
    // Chinese, which other tests here compare their texts with.
    MyI18n::translations().setLocale(QStringLiteral("zh"));
}
