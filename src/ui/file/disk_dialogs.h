// The small dialogs of the file pages: the new-folder and rename sheets, the centred confirm
// dialog asked before every delete, and the sort sheet of the folder pages.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "framework/guarded_task.h"
#include "framework/ui/bottom_sheet.h"

#include <QLineEdit>
#include <QStringList>

#include <functional>
#include <optional>

namespace qv {

class _ShowBottomNewCrateCloudFolderDialog : public BaseBottomDialog
{
    Q_OBJECT
public:
    explicit _ShowBottomNewCrateCloudFolderDialog(FolderHandle parentFolder);

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;

private:
    GuardedTask<> done(QString title);
    FolderHandle m_parent;
    QWidget *m_picture = nullptr;
};

class _ShowBottomRenameCloudFileDialog : public BaseBottomDialog
{
    Q_OBJECT
public:
    explicit _ShowBottomRenameCloudFileDialog(CloudFileRow file);
    // [base name, extension] for a file whose title has a "." (split at the last one), else [title].
    static QStringList getName(const CloudFile &file);

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;

private:
    void done(const QString &text);
    CloudFileRow m_file;
    QString m_extension;
};

class _ShowBottomCloudFileSortDialog : public BaseBottomDialog
{
    Q_OBJECT
protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;

private:
    GuardedTask<> choose(int index);
};

// True when a folder was created; none when the sheet closed otherwise.
QCoro::Task<std::optional<bool>> showBottomNewCreateCloudFolderDialog(QWidget *context, FolderHandle parentFolder);
// The new full name, or none.
QCoro::Task<std::optional<QString>> showBottomRenameCloudFileDialog(QWidget *context, CloudFileRow file);
// Completes when the sheet closes; the chosen order is stored as "file_sort".
QCoro::Task<> showBottomCloudFileSortDialog(QWidget *context);

// The centred question before a delete: callback(confirmed, 1 when the switch is on else 0)
// runs before the dialog closes. The switch row shows only with a label.
QCoro::Task<> showCenterDoubleCustomeleteDialog(QWidget *context, std::function<void(bool, int)> callback,
                                                QString switchLabel, QString title, bool defaultIsSelect = false);

} // namespace qv
