/*
 * Shows one folder level of a picker and lets the user go deeper, make a folder, confirm or
 * cancel. Opening a row pushes the same route again with that folder, and the pushing level waits
 * for the action the deeper one closes with. Every level reads its rows from one shared list, so a
 * level that is returned to has to load its own folders again. The chosen id travels through the
 * settings, the outcome through the popped action.
 */
#include "ui/file/folder_picker.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "framework/loading_helper.h"
#include "i18n/localization.h"
#include "router/app_router.h"
#include "ui/file/cloud_disk_view_model.h"
#include "ui/file/disk_dialogs.h"
#include "ui/header/default_appbar.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qv {

SelectCloudFileToFileFolderPage::SelectCloudFileToFileFolderPage(FolderHandle folder, int mode, QWidget *parent)
    : BaseStateWidget(parent), m_folder(std::move(folder)), m_mode(mode), m_model(new CloudFileListModel(this)),
      m_selection(new CloudFileSelection(m_model, this))
{
    setObjectName(QStringLiteral("selectFolderPage"));
}

QString SelectCloudFileToFileFolderPage::confirmLabel(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("移动");
    case 2:
        return QStringLiteral("保存到我的云盘");
    case 3:
        return QStringLiteral("复制");
    default:
        return QStringLiteral("保存");
    }
}

// Each level popped hands the same action to whoever awaits it. With three levels open, confirming
// pops three times, and the two lower levels wake in openFolder with ok, not load, so they don't
// fetch rows while closing.
void SelectCloudFileToFileFolderPage::pop(std::any action)
{
    auto router = ProviderContainer::global()->read(rootRouter);
    // The deepest level first; the opener (and a sheet it has open) stays.
    while (router->canPop() && router->location().contains(QStringLiteral("/selectFileFolder")))
        router->pop(action);
}

void SelectCloudFileToFileFolderPage::buildWidget(BuildContext &context, WidgetRef &)
{
    // A set m_list marks the page as built; a later build would otherwise add a second set of
    // widgets and start another load.
    if (m_list)
        return;
    auto *column = context.layout<QVBoxLayout>();
    auto *cancelButton = new QPushButton(Localization::i18n(QStringLiteral("cancel")));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setFlat(true);
    cancelButton->setAccessibleName(cancelButton->text());
    connect(cancelButton, &QPushButton::clicked, this, [this] { spawn(cancel()); });
    // The app bar is the page's own child: its back button never outlives the page.
    column->addWidget(defaultAppbar(this, QStringLiteral("选择一个目录文件"),
                                    {.actions = {cancelButton}, .backCall = [this] { back(); }, .isNeedBack = true}));
    m_list = new CloudFileList(m_model, m_selection, this);
    m_list->setOptions(
        {.showStatusIcon = false, .dividers = true, .longPressSelection = false, .hasMore = false, .showStar = false});
    m_list->setOnTap([this](CloudFileRow row) { spawn(openFolder(row)); });
    column->addWidget(m_list, 1);
    auto *bar = new QHBoxLayout;
    m_newFolder = new QPushButton(Localization::i18n(QStringLiteral("newCreateFolder")), this);
    m_newFolder->setObjectName(QStringLiteral("newFolderButton"));
    m_newFolder->setAccessibleName(m_newFolder->text());
    connect(m_newFolder, &QPushButton::clicked, this, [this] { spawn(newFolder()); });
    m_confirm = new QPushButton(Localization::i18n(confirmLabel(m_mode)), this);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setAccessibleName(m_confirm->text());
    connect(m_confirm, &QPushButton::clicked, this, [this] { spawn(confirm()); });
    bar->addWidget(m_newFolder, 1);
    bar->addWidget(m_confirm, 1);
    column->addLayout(bar);

    // Listening starts before the load below, so the rows that load puts in the shared list reach
    // showRows.
    m_rows =
        container().listen(cloudFolderListStateNotifierProvider,
                           [this](const QList<FolderHandle> *, const QList<FolderHandle> &rows) { showRows(rows); });
    spawn(load(folderId()));
    // Each level clears the stored choice to 0 when it is built; only confirm writes a folder's
    // id.
    spawn(Settings::selectFolderId(0));
}

void SelectCloudFileToFileFolderPage::showRows(const QList<FolderHandle> &rows)
{
    QList<qint64> order;
    QList<CloudFileRow> shown;
    for (const FolderHandle &h : rows) {
        order.push_back(h->getFileId());
        shown.push_back(h);
    }
    // The ids in list order give the model its sort order, set before the rows it applies to.
    m_model->setOrder(CloudFileListModel::replyOrder(order));
    m_model->setRows(shown);
}

GuardedTask<> SelectCloudFileToFileFolderPage::load(qint64 id)
{
    auto vm = container().read(cloudDiskViewModelProvider);
    auto &list = container().notifier(cloudFolderListStateNotifierProvider);
    Json other{{"folderId", id}};
    QList<CloudFileData> records;
    try {
        records = co_await LoadingHelper::showLoading(
            vm->searchCloudFile(FileType::folder, 0, 100, std::move(other), int(SearchType::folder)));
    } catch (const RequestFailed &) {
        co_return; // the list keeps what it had
    }
    QList<FolderHandle> rows;
    for (const CloudFileData &d : std::as_const(records))
        rows.push_back(makeFolderHandle(d));
    // This replaces the whole shared list, so levels still open underneath get these rows too.
    list.setState(std::move(rows));
}

GuardedTask<> SelectCloudFileToFileFolderPage::openFolder(CloudFileRow row)
{
    FolderHandle handle;
    // The tapped row is matched by object identity to recover its folder handle; if the list was
    // replaced meanwhile and nothing matches, the tap does nothing.
    for (const FolderHandle &h : container().read(cloudFolderListStateNotifierProvider))
        if (h.get() == row.get())
            handle = h;
    if (!handle)
        co_return;
    auto router = container().read(rootRouter);
    const std::any r =
        co_await router->push(QStringLiteral("/selectFileFolder?mode=") + QString::number(m_mode), handle);
    // The cast gives null for an empty or foreign result, which then counts as no reload.
    const auto *action = std::any_cast<SelectFolderAction>(&r);
    // The deeper level filled the shared list: this level's folders come back.
    if (action && *action == SelectFolderAction::load)
        co_await load(folderId());
}

GuardedTask<> SelectCloudFileToFileFolderPage::confirm()
{
    // The id is stored before the pop, so the opener finds it when it wakes. At the top level,
    // without a folder, it is 0.
    co_await Settings::selectFolderId(folderId());
    // A level closed while the choice was stored (its back arrow) leaves the levels under it.
    pop(SelectFolderAction::ok);
}

GuardedTask<> SelectCloudFileToFileFolderPage::cancel()
{
    // 0 is also what confirming the top level stores, so only the action tells the two apart.
    co_await Settings::selectFolderId(0);
    pop(SelectFolderAction::canel);
}

GuardedTask<> SelectCloudFileToFileFolderPage::newFolder()
{
    const std::optional<bool> made = co_await showBottomNewCreateCloudFolderDialog(this, m_folder);
    // A dialog closed without an answer counts as false and leaves the rows alone.
    if (made.value_or(false))
        co_await load(folderId());
}

void SelectCloudFileToFileFolderPage::back()
{
    // Only this level closes; load tells the one under it to refill the shared list.
    container().read(rootRouter)->pop(SelectFolderAction::load);
}

} // namespace qv
