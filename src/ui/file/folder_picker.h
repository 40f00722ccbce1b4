// The folder picker ("/selectFileFolder", query "mode"): one folder level per screen, pushed
// again for each folder opened. Its opener awaits a SelectFolderAction; on ok the chosen folder
// is in Settings::selectFolderId (0: the top level).
#pragma once

#include "data/cloud_file_wrappers.h"
#include "enmus/enums.h"
#include "framework/guarded_task.h"
#include "framework/state.h"
#include "framework/ui/base_state_widget.h"
#include "ui/file/cloud_file_list.h"

#include <QCoro/QCoroTask>
#include <QPushButton>

namespace qv {

// The subfolders of the level shown last; every level fills it.
inline const StateProvider<QList<FolderHandle>> cloudFolderListStateNotifierProvider{
    QStringLiteral("cloudFolderListStateNotifierProvider"), [](Ref &) { return QList<FolderHandle>(); }};

class SelectCloudFileToFileFolderPage : public BaseStateWidget
{
    Q_OBJECT
public:
    SelectCloudFileToFileFolderPage(FolderHandle folder, int mode, QWidget *parent = nullptr);

    // The confirm button's label of a mode (before translation).
    static QString confirmLabel(int mode);
    // Closes every level of the picker with action; the opener gets it.
    static void pop(std::any action);

    const FolderHandle &folder() const { return m_folder; }
    int mode() const { return m_mode; }
    qint64 folderId() const { return m_folder ? m_folder->getFileId() : 0; }
    CloudFileListModel *model() const { return m_model; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *newFolderButton() const { return m_newFolder; }

    // Fills the shared list with the subfolders of id.
    GuardedTask<> load(qint64 id);
    GuardedTask<> openFolder(CloudFileRow row);
    GuardedTask<> confirm();
    GuardedTask<> cancel();
    GuardedTask<> newFolder();
    void back();

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    void showRows(const QList<FolderHandle> &rows);

    FolderHandle m_folder;
    int m_mode;
    CloudFileListModel *m_model;
    CloudFileSelection *m_selection;
    CloudFileList *m_list = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_newFolder = nullptr;
    ProviderSubscription m_rows;
};

} // namespace qv
