#include "ui/user/family_disk/family_folder_pages.h"

#include "download/download_hand_off.h"
#include "framework/async.h"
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

// A file row of a family page: videos play as a list of the page's videos, the rest open with the
// file opener (which opens only what its rules allow).
void openFileRow(QWidget *context, ProviderContainer &container, const QList<CloudFileRow> &rows,
                 const CloudFileRow &row)
{
    auto opener = container.read(openCloudFileExecutorProvider);
    if (row->fileType() == FileType::video)
        spawn([](std::shared_ptr<OpenCloudFile> opener, QPointer<QWidget> context, QList<CloudFileRow> rows,
                 CloudFileRow row) -> QCoro::Task<> {
            if (context)
                co_await CloudFileUtils::openListVideo(*opener, context, rows, *row);
        }(opener, QPointer<QWidget>(context), rows, row));
    else
        spawn(opener->openFile(context, row));
}

void downloadRows(ProviderContainer &container, const QList<CloudFileRow> &rows, const FolderHandle &parent)
{
    auto handOff = container.read(downloadHandOffProvider);
    for (const CloudFileRow &r : rows)
        handOff->addAwiatDownloadTask(r, parent);
}

// The new-folder entry of the add sheet; true when a folder was made.
QCoro::Task<bool> addFolder(QWidget *context, FolderHandle folder)
{
    QPointer<QWidget> self(context);
    std::optional<AddTaskDialogAction> action = AddTaskDialogAction::newFolder;
    if (FamilyAddSheet sheet = familyAddSheet()) {
        action = co_await sheet(context, folder);
    }
    if (!self || action != AddTaskDialogAction::newFolder)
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
    if (isCloudDownloadFolder() || role() == FamilyDiskRole::read)
        return {};
    m_add = makeAddButton(this);
    connect(m_add, &QToolButton::clicked, this, [this] { spawn(add()); });
    return {m_add};
}

void FamilyCloudFileChildPage::widgetsMade()
{
    connect(selection(), &CloudFileSelection::modeChanged, this, [this](bool on) {
        if (m_add)
            m_add->setVisible(!on);
    });
    if (familyOperationSheet()) {
        CloudFileListOptions o{.showStatusIcon = false, .dividers = true, .longPressSelection = true, .hasMore = true};
        list()->setOptions(o);
        list()->setOnMore([this](CloudFileRow row, QPoint) { spawn(moreTap(row)); });
    }
}

QCoro::Task<> FamilyCloudFileChildPage::add()
{
    QPointer<FamilyCloudFileChildPage> self(this);
    const bool made = co_await addFolder(this, folder());
    if (self && made)
        spawn(container()
                  .notifierPtr(folderChildCloudFileListStateNotifierProvider)
                  ->refresh(Json{{"folderId", folder()->getFileId()}}));
}

QCoro::Task<> FamilyCloudFileChildPage::moreTap(CloudFileRow row)
{
    QPointer<FamilyCloudFileChildPage> self(this);
    FamilyOperationSheet sheet = familyOperationSheet();
    if (!sheet)
        co_return;
    const FamilySheetResult result =
        co_await sheet(this, row, FamilyRoleRules::sheetOperations(role()), FolderHandle());
    if (self && result)
        onSheetResult(row, result->first, result->second);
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
        openFileRow(this, container(), model()->rows(), row);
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
    if (isCloudDownloadFolder() || role() == FamilyDiskRole::read)
        return {};
    m_add = makeAddButton(this);
    connect(m_add, &QToolButton::clicked, this, [this] { spawn(add()); });
    return {m_add};
}

void FamilyCloudFileChildsPage::widgetsMade()
{
    connect(selection(), &CloudFileSelection::modeChanged, this, [this](bool on) {
        if (m_add)
            m_add->setVisible(!on);
    });
    if (familyOperationSheet()) {
        CloudFileListOptions o{.showStatusIcon = false, .dividers = true, .longPressSelection = true, .hasMore = true};
        list()->setOptions(o);
        list()->setOnMore([this](CloudFileRow row, QPoint) { spawn(moreTap(row)); });
    }
}

QCoro::Task<> FamilyCloudFileChildsPage::add()
{
    QPointer<FamilyCloudFileChildsPage> self(this);
    const bool made = co_await addFolder(this, folder());
    if (!self || !made)
        co_return;
    co_await refresh();
    if (self)
        showState();
}

QCoro::Task<> FamilyCloudFileChildsPage::moreTap(CloudFileRow row)
{
    QPointer<FamilyCloudFileChildsPage> self(this);
    FamilyOperationSheet sheet = familyOperationSheet();
    if (!sheet)
        co_return;
    const FamilySheetResult result = co_await sheet(this, row, FamilyRoleRules::sheetOperations(role()), folder());
    if (!self || !result)
        co_return;
    onSheetResult(row, result->first, result->second);
    co_await resetRefresh();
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
        openFileRow(this, container(), model()->rows(), row);
        return;
    }
    spawn(NavigationExt::to(this, new FamilyCloudFileChildsPage(makeFolderHandle(recordOf(*row)))));
}

} // namespace qv
