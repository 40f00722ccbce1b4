// The operation sheet of one cloud file: its header, then a row per operation the opener allows
// (share, star, download, rename, copy, move, share to the plaza, delete). Every list of cloud
// files opens it from a row's "more"; the opener learns what was done only through the callback:
//
//   showBottomTaskEntityOperationDialog(this, file, [this, file](CloudFileOperationAction a, std::any v) {
//       onSheetResult(file, a, sheetValueText(v));
//   }, {.parentFolder = folder});
//
// Reports: rename (the new name, QString), delete (true), move (QString ""), star (the file,
// CloudFileRef) and error (a message, QString). Rename and delete report even after the sheet
// has closed: the callback belongs to the opener, which must guard its own lifetime.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "enmus/enums.h"
#include "framework/seam.h"
#include "framework/ui/bottom_sheet.h"
#include "utils/open_cloud_file.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

#include <any>
#include <functional>

namespace qv {

using CloudFileOperationCallback = std::function<void(CloudFileOperationAction action, std::any value)>;

struct TaskEntityOperationOptions {
    bool isNeedShare = true;
    QList<CloudFileOperationAction> operation = defaultOperations();
    CloudFileRef parentFolder; // the folder the file was listed in; passed on to the download hand-off

    static QList<CloudFileOperationAction> defaultOperations()
    {
        using A = CloudFileOperationAction;
        return {A::copy, A::delete_, A::star, A::shareSquare, A::move, A::download, A::rename};
    }
};

// The screens of other areas the sheet opens: the share-link sheet and the plaza's album page.
// Unwired, the share row only closes the sheet and the plaza row does nothing. The album call
// completes with true when the user submitted it.
inline const Seam<void(QWidget *context, QList<CloudFileRef> files)> shareSuccessDialogSeam{
    QStringLiteral("shareSuccessDialogSeam")};
inline const Seam<QCoro::Task<bool>(QWidget *context, qint64 fileId, QString title)> createAlbumSeam{
    QStringLiteral("createAlbumSeam")};

// A report's value as text ("" for values that are not text).
QString sheetValueText(const std::any &value);

class _ShowBottomTaskEntityOperationDialog : public BaseBottomDialog
{
    Q_OBJECT
public:
    _ShowBottomTaskEntityOperationDialog(CloudFileRef file, CloudFileOperationCallback callback,
                                         CloudFileRef parentFolder, QList<CloudFileOperationAction> operation,
                                         bool isNeedShare);

    const CloudFileRef &file() const { return m_file; }
    void call(CloudFileOperationAction action, std::any value) const;

    // Which rows the sheet shows, in their fixed order (share and the divider are not listed;
    // see shareShown).
    QList<CloudFileOperationAction> shownRows() const;
    bool shareShown() const;
    // 80 plus one row height per counted entry (see the source); rowHeight is 8 % of the window.
    static double sheetHeightFor(const CloudFile &file, const QList<CloudFileOperationAction> &operation,
                                 bool shareShown, double rowHeight);

    // The row actions; each runs once and closes the sheet as its step says.
    QCoro::Task<> onShare();
    QCoro::Task<> onStar();
    QCoro::Task<> onDownload();
    QCoro::Task<> onRename();
    QCoro::Task<> onCopy();
    QCoro::Task<> onMove();
    QCoro::Task<> onShareSquare();
    QCoro::Task<> onDelete();

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;

private:
    // Closes the sheet without a value.
    void close();
    // The opener's widget, or the window when it is gone: where later dialogs open.
    QWidget *anchor() const;

    CloudFileRef m_file;
    CloudFileOperationCallback m_callback;
    CloudFileRef m_parentFolder;
    QList<CloudFileOperationAction> m_operation;
    bool m_isNeedShare;
    bool m_openUserShare = false;
    QPointer<QWidget> m_opener;
    bool m_built = false;

    friend QCoro::Task<> showBottomTaskEntityOperationDialog(QWidget *, CloudFileRef, CloudFileOperationCallback,
                                                             TaskEntityOperationOptions);
};

// Opens the sheet over context's window; completes when it closes (always without a value).
QCoro::Task<> showBottomTaskEntityOperationDialog(QWidget *context, CloudFileRef file,
                                                  CloudFileOperationCallback callback,
                                                  TaskEntityOperationOptions options = {});

} // namespace qv
