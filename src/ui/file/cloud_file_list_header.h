// The bar that replaces a page's header while its file list is selecting: the count, one button
// per operation the page offers (always in the order share, play, pause, download, move, star,
// resume, delete) and "全选". In self mode it deletes, stars and restores itself before telling
// the page.
#pragma once

#include "enmus/enums.h"
#include "framework/guarded_task.h"
#include "framework/seam.h"
#include "http/base_resp.h"
#include "ui/file/cloud_file_selection.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace qv {

// Restores bin entries by file id under the loading overlay, as the bin does: the service's reply;
// throws RequestFailed when none came. The bin's view model serves it (src/app_wiring.cpp); not
// wired, the header's restore does nothing.
inline const Seam<QCoro::Task<ResponseResult>(ProviderContainer &c, QList<qint64> fileIds)> binRestoreSeam{
    QStringLiteral("binRestoreSeam")};

class CloudFileListHeader : public QWidget
{
    Q_OBJECT
public:
    using Callback = std::function<void(QList<CloudFileRow>, SelectionOperation)>;
    static constexpr int kHeight = 66;

    CloudFileListHeader(CloudFileSelection *selection, QList<SelectionOperation> operations, Callback callback,
                        bool handlesItself, QWidget *parent = nullptr);

    // The buttons shown, in their order (tests).
    QList<SelectionOperation> shownOperations() const { return m_shown; }
    QToolButton *button(SelectionOperation op) const;

    GuardedTask<> handlerDelete();
    GuardedTask<> handlerStar();
    GuardedTask<> handlerResume();
    QCoro::Task<> handlerDownloadToLocal();
    void handlerMove();

    // The tooltip of an operation's button: share, pause, download and delete in the current
    // language; play, move, star and resume stay in Chinese.
    static QString label(SelectionOperation op);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pressed(SelectionOperation op);
    void refreshCount();
    // The selected rows; with none, the user is told so.
    QList<CloudFileRow> selectedOrTold();
    GuardedTask<> deleteConfirmed(QList<CloudFileRow> rows);

    QPointer<CloudFileSelection> m_selection;
    Callback m_callback;
    bool m_self;
    QList<SelectionOperation> m_shown;
    QLabel *m_count;
    QList<QToolButton *> m_buttons;
};

} // namespace qv
