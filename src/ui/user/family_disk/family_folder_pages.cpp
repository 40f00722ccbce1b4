#include "ui/user/family_disk/family_folder_pages.h"

#include "download/download_hand_off.h"
#include "framework/async.h"
#include "framework/guarded_task.h"
#include "framework/ui/app_utils.h"
#include "i18n/localization.h"
#include "router/app_router.h"
#include "router/navigation_ext.h"
#include "ui/file/disk_dialogs.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "utils/cloud_file_utils.h"

#include <QToolButton>

namespace qv {

FamilyOperationSheet &familyOperationSheet()
{
    static FamilyOperationSheet sheet;
    return sheet;
}

FamilyAddSheet &familyAddSheet()
{
    static FamilyAddSheet sheet;
    return sheet;
}

QList<SelectionOperation> FamilyRoleRules::selectionOperations(FamilyDiskRole role)
{
    if (role == FamilyDiskRole::admin)
        return {SelectionOperation::delete_, SelectionOperation::move, SelectionOperation::download};
    return {SelectionOperation::download};
}

QList<CloudFileOperationAction> FamilyRoleRules::sheetOperations(FamilyDiskRole role)
{
    if (role == FamilyDiskRole::admin)
        return {CloudFileOperationAction::copy, CloudFileOperationAction::delete_, CloudFileOperationAction::rename,
                CloudFileOperationAction::move, CloudFileOperationAction::download};
    return {CloudFileOperationAction::download};
}

namespace {

QToolButton *makeAddButton(QWidget *page)
{
    auto *b = new QToolButton(page);
    b->setObjectName(QStringLiteral("addButton"));
    b->setText(QStringLiteral("+"));
    b->setAutoRaise(true);
    b->setAccessibleName(Localization::i18n(QStringLiteral("添加")));
    b->setToolTip(b->accessibleName());
    return b;
}

void downloadRows(ProviderContainer &container, const QList<CloudFileRow> &rows, const FolderHandle &parent)
{
    auto handOff = container.read(downloadHandOffProvider);
    for (const CloudFileRow &r : rows)
        handOff->addAwiatDownloadTask(r, parent);
}

// The "+" of a family folder page: none in a cloud-download folder or for a reader.
template <class Page> QList<QWidget *> familyAddAction(Page *page, QToolButton *&add)
{
    if (page->isCloudDownloadFolder() || page->role() == FamilyDiskRole::read)
        return {};
    add = makeAddButton(page);
    QObject::connect(add, &QToolButton::clicked, page, [page] { spawn(page->add()); });
    return {add};
}

// What both family folder pages add to their list: "+" hides while selecting, and rows get their
// "more" when the operation sheet is installed.
template <class Page> void familyListMade(Page *page, QToolButton *add)
{
    QObject::connect(page->selection(), &CloudFileSelection::modeChanged, page, [add](bool on) {
        if (add)
            add->setVisible(!on);
    });
    if (familyOperationSheet()) {
        CloudFileListOptions o{.showStatusIcon = false, .dividers = true, .longPressSelection = true, .hasMore = true};
        page->list()->setOptions(o);
        page->list()->setOnMore([page](CloudFileRow row, QPoint) { spawn(page->moreTap(row)); });
    }
}

// The new-folder entry of the add sheet; true when a folder was made. Ends its (guarded) caller
// when the page goes meanwhile.
GuardedTask<bool> addFolder(QWidget *context, FolderHandle folder)
{
    std::optional<AddTaskDialogAction> action = AddTaskDialogAction::newFolder;
    if (FamilyAddSheet sheet = familyAddSheet()) {
        action = co_await sheet(context, folder);
    }
    if (action != AddTaskDialogAction::newFolder)
        co_return false;
    QCoro::Task<std::optional<bool>> made = showBottomNewCreateCloudFolderDialog(context, folder);
    const std::optional<bool> result = co_await std::move(made);
    co_return result.has_value();
}

} // namespace

// ---- top page ----

FamilyCloudFileChildPage::FamilyCloudFileChildPage(FolderHandle folder, QWidget *parent)
    : CloudFileChildPage(std::move(folder), parent)
{
    setObjectName(QStringLiteral("familyCloudFileChildPage"));
}

QList<SelectionOperation> FamilyCloudFileChildPage::operations() const
{
    return FamilyRoleRules::selectionOperations(role());
}

QList<QWidget *> FamilyCloudFileChildPage::extraHeaderActions()
{
    return familyAddAction(this, m_add);
}

void FamilyCloudFileChildPage::widgetsMade()
{
    familyListMade(this, m_add);
}

// The page's coroutines end with it (GuardedTask), under the plain task type the header declares.
QCoro::Task<> FamilyCloudFileChildPage::add()
{
    return [](FamilyCloudFileChildPage *page) -> GuardedTask<> {
        GuardedTask<bool> adding = addFolder(page, page->folder());
        const bool made = co_await std::move(adding);
        if (made)
            spawn(page->container()
                      .notifierPtr(folderChildCloudFileListStateNotifierProvider)
                      ->refresh(Json{{"folderId", page->folder()->getFileId()}}));
    }(this);
}

QCoro::Task<> FamilyCloudFileChildPage::moreTap(CloudFileRow row)
{
    return [](FamilyCloudFileChildPage *page, CloudFileRow row) -> GuardedTask<> {
        FamilyOperationSheet sheet = familyOperationSheet();
        if (!sheet)
            co_return;
        const FamilySheetResult result =
            co_await sheet(page, row, FamilyRoleRules::sheetOperations(page->role()), FolderHandle());
        if (result)
            page->onSheetResult(row, result->first, result->second);
    }(this, std::move(row));
}

QCoro::Task<> FamilyCloudFileChildPage::onSelection(QList<CloudFileRow> rows, SelectionOperation op)
{
    if (op != SelectionOperation::download) {
        co_await CloudFileChildPage::onSelection(std::move(rows), op);
        co_return;
    }
    // The top page hands files over without a parent folder.
    downloadRows(container(), rows, FolderHandle());
    selection()->setMode(false);
}

void FamilyCloudFileChildPage::openRow(const CloudFileRow &row)
{
    if (row->fileType() != FileType::folder) {
        openCloudFileRow(this, container(), model()->rows(), row);
        return;
    }
    auto router = container().read(rootRouter);
    spawn(router->push(QStringLiteral("/myFamilyDiskChild/myFamilyDiskChilds"), recordOf(*row)));
}

// ---- sub-folder page ----

FamilyCloudFileChildsPage::FamilyCloudFileChildsPage(FolderHandle folder, QWidget *parent)
    : CloudFileChildsPage(std::move(folder), parent)
{
    setObjectName(QStringLiteral("familyCloudFileChildsPage"));
}

QList<SelectionOperation> FamilyCloudFileChildsPage::operations() const
{
    return FamilyRoleRules::selectionOperations(role());
}

bool FamilyCloudFileChildsPage::showsMenu() const
{
    return !isCloudDownloadFolder() && role() != FamilyDiskRole::read;
}

QList<QWidget *> FamilyCloudFileChildsPage::extraHeaderActions()
{
    return familyAddAction(this, m_add);
}

void FamilyCloudFileChildsPage::widgetsMade()
{
    familyListMade(this, m_add);
}

QCoro::Task<> FamilyCloudFileChildsPage::add()
{
    return [](FamilyCloudFileChildsPage *page) -> GuardedTask<> {
        GuardedTask<bool> adding = addFolder(page, page->folder());
        const bool made = co_await std::move(adding);
        if (!made)
            co_return;
        co_await page->refresh();
        page->showState();
    }(this);
}

QCoro::Task<> FamilyCloudFileChildsPage::moreTap(CloudFileRow row)
{
    return [](FamilyCloudFileChildsPage *page, CloudFileRow row) -> GuardedTask<> {
        FamilyOperationSheet sheet = familyOperationSheet();
        if (!sheet)
            co_return;
        const FamilySheetResult result =
            co_await sheet(page, row, FamilyRoleRules::sheetOperations(page->role()), page->folder());
        if (!result)
            co_return;
        page->onSheetResult(row, result->first, result->second);
        co_await page->resetRefresh();
    }(this, std::move(row));
}

QCoro::Task<> FamilyCloudFileChildsPage::onSelection(QList<CloudFileRow> rows, SelectionOperation op)
{
    if (op != SelectionOperation::download) {
        co_await CloudFileChildsPage::onSelection(std::move(rows), op);
        co_return;
    }
    selection()->setMode(false);
    // A sub-folder's files keep their place under this folder in the download folder.
    downloadRows(container(), rows, folder());
}

void FamilyCloudFileChildsPage::openRow(const CloudFileRow &row)
{
    if (row->fileType() != FileType::folder) {
        openCloudFileRow(this, container(), model()->rows(), row);
        return;
    }
    spawn(NavigationExt::to(this, new FamilyCloudFileChildsPage(makeFolderHandle(recordOf(*row)))));
}

} // namespace qv
