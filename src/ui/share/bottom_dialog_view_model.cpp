/*
 * Creates and cancels share links and reduces the service's replies to what a sheet needs: a share
 * text or none, or a success flag with a message. The static body builders shape the requests, and
 * the two coroutines send them and deal with refusals and failed calls.
 */
#include "ui/share/bottom_dialog_view_model.h"

#include "framework/ui/app_utils.h"
#include "i18n/localization.h"
#include "utils/share_utils.h"

#include <QDebug>
#include <QWidget>

namespace qv {

Json BottomDialogViewModel::shareBody(const QList<qint64> &cloudFileIds, const QString &title)
{
    Json ids = Json::array();
    for (qint64 id : cloudFileIds)
        ids.push_back(id);
    Json body = Json::object();
    body["cloudFileIds"] = std::move(ids);
    body["shareTime"] = kShareTime;
    body["password"] = "";
    body["subTitle"] = "";
    body["title"] = title.toStdString();
    body["img"] = nullptr;
    return body;
}

// The share code travels in "data"; "other" is sent as an empty object, not as null.
Json BottomDialogViewModel::cancelBody(const QString &code)
{
    Json body = Json::object();
    body["operationType"] = 1;
    body["data"] = code.toStdString();
    body["other"] = Json::object();
    return body;
}

// The widget comes as a QPointer because it may be destroyed during the await; the pointer then
// reads null and the refusal goes without a toast.
QCoro::Task<std::optional<QString>> BottomDialogViewModel::shareCloudFile(QPointer<QWidget> context,
                                                                          QList<qint64> cloudFileIds, QString title)
{
    const CloudDiskService disk = service();
    BaseResp<ShareCloudFile> reply;
    try {
        reply = co_await disk.shareCloudFile(shareBody(cloudFileIds, title));
    } catch (const RequestCancelled &) {
        throw;
    } catch (const std::exception &e) {
        qDebug() << "shareCloudFile ->" << e.what();
        co_return std::nullopt;
    }
    if (reply.code != 200) {
        if (context)
            AppUtils::toast(context, reply.msg);
        co_return std::nullopt;
    }
    // Code 200 may still come without data, which leaves nothing to build a share text from.
    if (!reply.data)
        co_return std::nullopt;
    co_return ShareUtils::copyCloudFileUrl(*reply.data);
}

QCoro::Task<ResponseResult> BottomDialogViewModel::shareCloudFileOperation(QString code)
{
    const CloudDiskService disk = service();
    // Filled in only after a reply, so a RequestFailed returns it with its defaults. Other
    // exceptions are not caught here and reach the awaiting caller.
    ResponseResult result;
    try {
        const BaseResp<ShareCloudFile> reply = co_await request(disk.shareCloudFileOperation(cancelBody(code)),
                                                                Localization::i18n(QStringLiteral("分享中")));
        result.success = reply.code == 200;
        result.message = reply.msg;
    } catch (const RequestFailed &) {
        // No reply: the overlay is gone; the caller keeps its sheet open.
    }
    co_return result;
}

} // namespace qv
