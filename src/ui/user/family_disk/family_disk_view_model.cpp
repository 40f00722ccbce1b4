/*
 * Sends the family disk's requests and reduces the replies to what the pages need: a flag, a
 * result with a message, or a list of tasks. Operations share one body shape, built by
 * operationBody or, for the task list, by hand. Only loading the disk writes shared state,
 * myFamilyDiskProvider; the other calls return or toast their outcome. Refreshing tasks runs in
 * two steps: the list is first cut down to the fids worth asking about, then these go to the cloud
 * disk service in one request.
 */
#include "ui/user/family_disk/family_disk_view_model.h"

#include "framework/loading_helper.h"
#include "framework/ui/app_utils.h"
#include "i18n/localization.h"
#include "services/cloud_disk_service.h"
#include "ui/user/user_center_holders.h"

#include <QSet>

namespace qv {

Json FamilyDiskViewModel::operationBody(int operation, const std::optional<Json> &data,
                                        const std::optional<Json> &other)
{
    Json body = Json::object();
    body["operation"] = operation;
    body["data"] = data ? *data : Json(nullptr);
    body["other"] = other ? *other : Json(nullptr);
    return body;
}

QCoro::Task<bool> FamilyDiskViewModel::myFamilyDisk()
{
    // A reply overtaken by a later one, or by a clear (leaving the family, the log-out), changes
    // nothing.
    const quint64 ticket = ref().notifier(myFamilyDiskProvider).takeTicket();
    const BaseResp<FamilyDiskData> reply =
        co_await request(service().myFamilyDisk(Json::object()), Localization::i18n(QStringLiteral("loading")));
    if (reply.isSuccess() && reply.data)
        ref().notifier(myFamilyDiskProvider).setStateFor(ticket, reply.data);
    // Reports what the reply carried, not what was stored: it is also true when the code was not a
    // success or a later ticket kept the disk out of the provider.
    co_return reply.data.has_value();
}

QCoro::Task<ResponseResult> FamilyDiskViewModel::familyDiskOperation(int operation, std::optional<Json> data,
                                                                     std::optional<Json> other)
{
    const Json body = operationBody(operation, data, other);
    const BaseResp<QString> reply =
        co_await request(service().familyDiskOperation(body), Localization::i18n(QStringLiteral("操作中")));
    ResponseResult r;
    // Success follows the presence of data rather than the reply's code; the message is passed on
    // in both cases, so the caller can show the reason for a refusal.
    r.success = reply.data.has_value();
    r.message = reply.msg;
    if (reply.data)
        r.data = *reply.data;
    co_return r;
}

QCoro::Task<void> FamilyDiskViewModel::familyDiskIntiveOperation(QWidget *context, QString account)
{
    Json other{{"account", account.toStdString()}};
    const Json body = operationBody(2, Json(""), other);
    const BaseResp<QString> reply =
        co_await request(service().familyDiskOperation(body), Localization::i18n(QStringLiteral("操作中")));
    AppUtils::toast(context, reply.msg);
}

QCoro::Task<QList<CloudDownloadFile>> FamilyDiskViewModel::fetachAllCloudDownloadTask(qint64 page)
{
    // Pages count from 0. The task list takes a page shorter than its kPageSize as the last one,
    // so the size here has to agree with that constant.
    Json other{{"page", page}, {"size", 30}};
    Json body = Json::object();
    body["operation"] = 9;
    body["other"] = std::move(other);
    BaseRespPage<CloudFileData> reply;
    // Only a refusal by the service becomes an empty page. Other exceptions pass through to the
    // task list, whose refresh then keeps the rows it shows and reports a failure.
    try {
        reply = co_await service().familyDiskAllCloudDownloadTask(std::move(body));
    } catch (const EnvelopeError &e) {
        // A refusal comes without a page: an empty one.
        LoadingHelper::print(QStringLiteral("family tasks: ") + QString::fromUtf8(e.what()));
        co_return {};
    }
    if (!reply.isSuccess())
        co_return {};
    co_return ToCloudFileEntityS::toCloudDownloadFile(reply.pagination.data);
}

QStringList FamilyDiskViewModel::unfinishedFids(const QList<CloudDownloadFile> &tasks)
{
    QStringList fids;
    QSet<QString> seen;
    for (const CloudDownloadFile &t : tasks) {
        // Keeps the order of first appearance: unfinished tasks with fids a, "", b, a, -1 give a,
        // b.
        const QString fid = t.record().fid;
        if (t.isFinish() || fid.isEmpty() || fid == QLatin1String("-1") || seen.contains(fid))
            continue;
        seen.insert(fid);
        fids.push_back(fid);
    }
    return fids;
}

// The tasks come by value because the task list spawns this without waiting and replaces its state
// right after.
QCoro::Task<void> FamilyDiskViewModel::updateCloudDownload(QList<CloudDownloadFile> tasks)
{
    const QStringList fids = unfinishedFids(tasks);
    if (!fids.isEmpty())
        co_await cloudDownloadOperation(fids);
}

QCoro::Task<void> FamilyDiskViewModel::cloudDownloadOperation(QStringList fids)
{
    Json list = Json::array();
    for (const QString &f : std::as_const(fids))
        list.push_back(f.toStdString());
    Json body = Json::object();
    body["operation"] = 0;
    body["fids"] = std::move(list);
    body["other"] = Json::object();
    body["fileIds"] = Json::array();
    // The inherited service() is the user service, so this request builds its own from the shared
    // HTTP client; as a local of the coroutine it lives until the reply is in.
    const CloudDiskService disk(ref().read(httpClientProvider));
    co_await disk.cloudDownloadFileOperation(std::move(body));
}

} // namespace qv
