// The family disk's folder pages: its top folder ("/myFamilyDiskChild", rows in the shared holder
// of the routed folder page) and every folder below it (rows of its own). They are the file
// pages with what the member's role allows: the role comes from the folder record that opened the
// page (absent: read-only). Administrators copy, delete, rename and move; everybody downloads.
// A folder of a cloud-download task has neither menu nor "+", and lists by name.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "enmus/enums.h"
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
// parent (none on the top page). Unset, rows have no "more".
using FamilyOperationSheet = std::function<QCoro::Task<FamilySheetResult>(
    QWidget *context, CloudFileRow row, QList<CloudFileOperationAction> operations, FolderHandle parent)>;
FamilyOperationSheet &familyOperationSheet();
// The add sheet of "+", answering its new-folder entry; unset, "+" goes straight to a new folder.
using FamilyAddSheet =
    std::function<QCoro::Task<std::optional<AddTaskDialogAction>>(QWidget *context, FolderHandle folder)>;
FamilyAddSheet &familyAddSheet();

// What a member's role allows on the family pages.
struct FamilyRoleRules {
    static QList<SelectionOperation> selectionOperations(FamilyDiskRole role);
    static QList<CloudFileOperationAction> sheetOperations(FamilyDiskRole role);
};

class FamilyCloudFileChildPage : public CloudFileChildPage
{
    Q_OBJECT
public:
    explicit FamilyCloudFileChildPage(FolderHandle folder, QWidget *parent = nullptr);
    FamilyDiskRole role() const { return folder()->getRole(); }
    QList<SelectionOperation> operations() const override;
    QToolButton *addButton() const { return m_add; }

    QCoro::Task<> moreTap(CloudFileRow row);
    QCoro::Task<> add();
    QCoro::Task<> onSelection(QList<CloudFileRow> rows, SelectionOperation op) override;
    void openRow(const CloudFileRow &row) override;

protected:
    QList<QWidget *> extraHeaderActions() override;
    void widgetsMade() override;

private:
    QToolButton *m_add = nullptr;
};

class FamilyCloudFileChildsPage : public CloudFileChildsPage
{
    Q_OBJECT
public:
    explicit FamilyCloudFileChildsPage(FolderHandle folder, QWidget *parent = nullptr);
    FamilyDiskRole role() const { return folder()->getRole(); }
    QList<SelectionOperation> operations() const override;
    QToolButton *addButton() const { return m_add; }

    QCoro::Task<> moreTap(CloudFileRow row);
    QCoro::Task<> add();
    QCoro::Task<> onSelection(QList<CloudFileRow> rows, SelectionOperation op) override;
    void openRow(const CloudFileRow &row) override;

protected:
    bool showsMenu() const override;
    QList<QWidget *> extraHeaderActions() override;
    void widgetsMade() override;

private:
    QToolButton *m_add = nullptr;
};

} // namespace qv
