// The family disk's folder pages: its top folder ("/myFamilyDiskChild", rows in the shared holder
// of the routed folder page) and every folder below it (rows of its own). They are the file
// pages with what the member's role allows: the role comes from the folder record that opened the
// page (absent: read-only). Administrators copy, delete, rename and move; everybody downloads.
// A folder of a cloud-download task has neither menu nor "+", and lists by name.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "enmus/enums.h"
#include "framework/seam.h"
#include "ui/file/folder_pages.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

class QToolButton;

namespace qv {

// What a row's operation sheet reports: the action and its value (rename: the new title, error:
// a text), or none when it closed without one.
using FamilySheetResult = std::optional<std::pair<CloudFileOperationAction, QString>>;
// The file operation sheet with the role's operations, no share entry, and the folder passed as
// parent (none on the top page); filled by appWiring. Unset, rows have no "more".
inline const Seam<QCoro::Task<FamilySheetResult>(QWidget *context, CloudFileRow row,
                                                 QList<CloudFileOperationAction> operations, FolderHandle parent)>
    familyOperationSheetSeam{QStringLiteral("familyOperationSheetSeam")};
// The add sheet of "+", answering its new-folder entry; unset, "+" goes straight to a new folder.
inline const Seam<QCoro::Task<std::optional<AddTaskDialogAction>>(QWidget *context, FolderHandle folder)>
    familyAddSheetSeam{QStringLiteral("familyAddSheetSeam")};

// What a member's role allows on the family pages.
struct FamilyRoleRules {
    static QList<SelectionOperation> selectionOperations(FamilyDiskRole role);
    static QList<CloudFileOperationAction> sheetOperations(FamilyDiskRole role);
};

// What both family folder pages add to their folder page: the role's operations, a "+" (none in a
// cloud-download folder or for a reader) that hides while selecting, rows with their "more" when
// the operation sheet is installed, and downloads through the hand-off. The top page passes no
// parent folder to the sheet and the downloads; a sub-folder page passes its folder and reloads
// after a sheet acted.
template <class FolderPage> class FamilyFolderPage : public FolderPage
{
public:
    FamilyDiskRole role() const { return this->folder()->getRole(); }
    QList<SelectionOperation> operations() const override;
    QToolButton *addButton() const { return m_add; }

    // The row's operation sheet with the role's operations.
    QCoro::Task<> moreTap(CloudFileRow row);
    QCoro::Task<> onSelection(QList<CloudFileRow> rows, SelectionOperation op) override;
    // The add sheet of "+"; a folder made shows in the list.
    virtual QCoro::Task<> add() = 0;

protected:
    using FolderPage::FolderPage;
    QList<QWidget *> extraHeaderActions() override;
    void widgetsMade() override;
    // The family's search starts with no rows of the page.
    QList<CloudFileRow> rowsForSearch() const override { return {}; }

private:
    QToolButton *m_add = nullptr;
};

extern template class FamilyFolderPage<CloudFileChildPage>;
extern template class FamilyFolderPage<CloudFileChildsPage>;

class FamilyCloudFileChildPage : public FamilyFolderPage<CloudFileChildPage>
{
    Q_OBJECT
public:
    explicit FamilyCloudFileChildPage(FolderHandle folder, QWidget *parent = nullptr);
    QCoro::Task<> add() override;
    void openRow(const CloudFileRow &row) override;
};

class FamilyCloudFileChildsPage : public FamilyFolderPage<CloudFileChildsPage>
{
    Q_OBJECT
public:
    explicit FamilyCloudFileChildsPage(FolderHandle folder, QWidget *parent = nullptr);
    QCoro::Task<> add() override;
    void openRow(const CloudFileRow &row) override;

protected:
    bool showsMenu() const override;
};

} // namespace qv
