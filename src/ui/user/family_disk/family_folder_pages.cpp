/*
 * Puts the family roles on top of the two general folder pages, the top folder and its
 * sub-folders. FamilyFolderPage holds what both share: the role decides the selection header's
 * operations, the row sheet's operations and whether an add button exists. extraHeaderActions has
 * to run before widgetsMade, which copies the button's pointer into a signal handler. Sheets come
 * from seams read from the page's container, so a missing one changes what a tap does. Slots spawn
 * the coroutines without waiting for them.
 */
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

#include <type_traits>

namespace qv {

// Any role but admin gets download alone, even one that may add folders: the add button is
// withheld only from read.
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

// The button shows just a plus sign, so the accessible name carries the word for screen readers
// and doubles as the tooltip. The page owns it as its parent.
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

// The new-folder entry of the add sheet (familyAddSheetSeam of the page's container); true when a
// folder was made. Ends its (guarded) caller when the page goes meanwhile.
GuardedTask<bool> addFolder(BaseStateWidget *context, FolderHandle folder)
{
    // Preset so that without an add sheet the flow goes straight to the new-folder dialog. With a
    // sheet its answer replaces the preset, and an empty answer compares unequal and ends here
    // too.
    std::optional<AddTaskDialogAction> action = AddTaskDialogAction::newFolder;
    if (const auto sheet = context->container().read(familyAddSheetSeam)) {
        action = co_await sheet(context, folder);
    }
    if (action != AddTaskDialogAction::newFolder)
        co_return false;
    QCoro::Task<std::optional<bool>> made = showBottomNewCreateCloudFolderDialog(context, folder);
    const std::optional<bool> result = co_await std::move(made);
    // Only the presence of an answer counts, not the bool inside it.
    co_return result.has_value();
}

} // namespace

// ---- both pages ----

template <class FolderPage> QList<SelectionOperation> FamilyFolderPage<FolderPage>::operations() const
{
    return FamilyRoleRules::selectionOperations(role());
}

template <class FolderPage> QList<QWidget *> FamilyFolderPage<FolderPage>::extraHeaderActions()
{
    // Leaving early makes no button, which is why the handler in widgetsMade checks the pointer
    // before using it.
    if (this->isCloudDownloadFolder() || role() == FamilyDiskRole::read)
        return {};
    m_add = makeAddButton(this);
    QObject::connect(m_add, &QToolButton::clicked, this, [this] { spawn(add()); });
    return {m_add};
}

template <class FolderPage> void FamilyFolderPage<FolderPage>::widgetsMade()
{
    // The add button gives way while rows are being selected and comes back when the mode ends.
    QObject::connect(this->selection(), &CloudFileSelection::modeChanged, this, [add = m_add](bool on) {
        if (add)
            add->setVisible(!on);
    });
    // Without an operation sheet the list keeps the options it has and its rows get no handler for
    // more.
    if (this->container().read(familyOperationSheetSeam)) {
        // Replaces the options as a whole: a field not named here takes the struct's default, not
        // the list's present value.
        CloudFileListOptions o{.showStatusIcon = false, .dividers = true, .longPressSelection = true, .hasMore = true};
        this->list()->setOptions(o);
        this->list()->setOnMore([this](CloudFileRow row, QPoint) { spawn(moreTap(row)); });
    }
}

// The page's coroutines end with it (GuardedTask), under the plain task type the header declares.
template <class FolderPage> QCoro::Task<> FamilyFolderPage<FolderPage>::moreTap(CloudFileRow row)
{
    // The lambda captures nothing and takes the page and row as parameters. Parameters are copied
    // into the coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension. The add coroutines below follow the same pattern.
    return [](FamilyFolderPage *page, CloudFileRow row) -> GuardedTask<> {
        constexpr bool subFolder = std::is_base_of_v<CloudFileChildsPage, FolderPage>;
        const auto sheet = page->container().read(familyOperationSheetSeam);
        if (!sheet)
            co_return;
        // A sub-folder passes itself as the parent of the row; the top page passes an empty
        // handle.
        const FamilySheetResult result = co_await sheet(page, row, FamilyRoleRules::sheetOperations(page->role()),
                                                        subFolder ? page->folder() : FolderHandle());
        if (!result)
            co_return;
        page->onSheetResult(row, result->first, result->second);
        // Decided at compile time, so the instance for the top page needs no resetRefresh; there
        // onSheetResult alone deals with the outcome.
        if constexpr (subFolder)
            co_await page->resetRefresh();
    }(this, std::move(row));
}

template <class FolderPage>
QCoro::Task<> FamilyFolderPage<FolderPage>::onSelection(QList<CloudFileRow> rows, SelectionOperation op)
{
    // Everything but download, such as delete and move, is left to the general page.
    if (op != SelectionOperation::download) {
        co_await FolderPage::onSelection(std::move(rows), op);
        co_return;
    }
    // Selection mode can end before the hand-off because rows is this coroutine's own copy.
    this->selection()->setMode(false);
    // A sub-folder's files keep their place under this folder in the download folder; the top
    // page hands files over without a parent folder.
    constexpr bool subFolder = std::is_base_of_v<CloudFileChildsPage, FolderPage>;
    downloadRows(this->container(), rows, subFolder ? this->folder() : FolderHandle());
}

// The member templates are defined in this source file, so each base page used with
// FamilyFolderPage needs its instantiation here; a further one would otherwise fail to link.
template class FamilyFolderPage<CloudFileChildPage>;
template class FamilyFolderPage<CloudFileChildsPage>;

// ---- top page ----

FamilyCloudFileChildPage::FamilyCloudFileChildPage(FolderHandle folder, QWidget *parent)
    : FamilyFolderPage(std::move(folder), parent)
{
    setObjectName(QStringLiteral("familyCloudFileChildPage"));
}

QCoro::Task<> FamilyCloudFileChildPage::add()
{
    return [](FamilyCloudFileChildPage *page) -> GuardedTask<> {
        GuardedTask<bool> adding = addFolder(page, page->folder());
        const bool made = co_await std::move(adding);
        // The list lives in a shared notifier, so the reload is spawned there by folder id and not
        // awaited by the page.
        if (made)
            spawn(page->container()
                      .notifierPtr(folderChildCloudFileListStateNotifierProvider)
                      ->refresh(Json{{"folderId", page->folder()->getFileId()}}));
    }(this);
}

void FamilyCloudFileChildPage::openRow(const CloudFileRow &row)
{
    if (row->fileType() != FileType::folder) {
        openCloudFileRow(this, container(), model()->rows(), row);
        return;
    }
    // The first step down goes through the router with the folder's record as its argument; files
    // open in place, together with the rows now listed.
    auto router = container().read(rootRouter);
    spawn(router->push(QStringLiteral("/myFamilyDiskChild/myFamilyDiskChilds"), recordOf(*row)));
}

// ---- sub-folder page ----

FamilyCloudFileChildsPage::FamilyCloudFileChildsPage(FolderHandle folder, QWidget *parent)
    : FamilyFolderPage(std::move(folder), parent)
{
    setObjectName(QStringLiteral("familyCloudFileChildsPage"));
}

bool FamilyCloudFileChildsPage::showsMenu() const
{
    // The same condition as for the add button, so the two appear and vanish together.
    return !isCloudDownloadFolder() && role() != FamilyDiskRole::read;
}

QCoro::Task<> FamilyCloudFileChildsPage::add()
{
    return [](FamilyCloudFileChildsPage *page) -> GuardedTask<> {
        GuardedTask<bool> adding = addFolder(page, page->folder());
        const bool made = co_await std::move(adding);
        if (!made)
            co_return;
        // showState must wait for the refresh to finish, or it would show the rows from before the
        // new folder.
        co_await page->refresh();
        page->showState();
    }(this);
}

void FamilyCloudFileChildsPage::openRow(const CloudFileRow &row)
{
    if (row->fileType() != FileType::folder) {
        openCloudFileRow(this, container(), model()->rows(), row);
        return;
    }
    // Each level pushes another page of this same class, so going back returns through the parent
    // folders one by one.
    spawn(NavigationExt::to(this, new FamilyCloudFileChildsPage(makeFolderHandle(recordOf(*row)))));
}

} // namespace qv
