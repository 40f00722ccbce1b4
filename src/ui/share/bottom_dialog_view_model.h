// The share-link calls of the share sheets: creating a link (its text goes to the clipboard at
// once) and cancelling one. Screens read the one instance, they never watch it.
#pragma once

#include "data/share_cloud_file.h"
#include "framework/state.h"
#include "http/base_resp.h"
#include "services/cloud_disk_service.h"
#include "ui/base/base_view_model.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace qv {

class BottomDialogViewModel : public BaseViewModel<CloudDiskService>
{
public:
    using BaseViewModel::BaseViewModel;

    // The links always carry this expiry; the service gives such links its own validity.
    static constexpr qint64 kShareTime = 1707726953897;

    // A new link for the files, named after title: its share text (already on the clipboard and
    // its code remembered), or none. A refusal is toasted while context lives; a call without a
    // reply gives none quietly.
    QCoro::Task<std::optional<QString>> shareCloudFile(QPointer<QWidget> context, QList<qint64> cloudFileIds,
                                                       QString title);
    // Cancels the link of code under the "分享中" overlay; success is code 200. A call without a
    // reply gives failure with no message.
    QCoro::Task<ResponseResult> shareCloudFileOperation(QString code);

    // The request bodies, in their key order.
    static Json shareBody(const QList<qint64> &cloudFileIds, const QString &title);
    static Json cancelBody(const QString &code);
};

inline const Provider<std::shared_ptr<BottomDialogViewModel>> bottonDialogViewModeoProvider{
    QStringLiteral("bottonDialogViewModeoProvider"),
    [](Ref &ref) { return std::make_shared<BottomDialogViewModel>(ref); }};

} // namespace qv
