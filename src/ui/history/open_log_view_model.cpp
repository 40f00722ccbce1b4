/*
 * Loads, filters and deletes play records and publishes the screen's list in
 * openLogsStateProvider. Changes go through OpenLogManager or the service first and end in
 * setState, which is how the screen hears of them. The static helpers work on their arguments
 * alone and touch neither the holder nor the service.
 */
#include "ui/history/open_log_view_model.h"

#include "i18n/localization.h"
#include "services/open_log_manager.h"

#include <QDebug>

#include <algorithm>

namespace qv {

void OpenLogViewModel::findAllOpenLog()
{
    ref().notifier(openLogsStateProvider).setState(ref().read(openLogManagerProvider)->findAllOpenLogs());
}

QCoro::Task<ResponseResult> OpenLogViewModel::playOpenlog(qint64 fileId)
{
    Json body = Json::object();
    body["data"] = fileId;
    body["operation"] = 5;
    const BaseResp<JsonMap> reply =
        co_await request(service().playOpenLog(std::move(body)), Localization::i18n(QStringLiteral("loading")));
    ResponseResult r;
    r.success = reply.isSuccess();
    r.message = reply.msg;
    // Copied for a refusal as well as a success, because refusalStatus reads the status out of
    // this map.
    if (reply.data)
        r.data = *reply.data;
    co_return r;
}

QCoro::Task<void> OpenLogViewModel::deleteRecord(OpenLog record)
{
    auto manager = ref().read(openLogManagerProvider);
    // Takes the manager by shared pointer and the ids by value, so the coroutine's frame holds all
    // it needs until the request ends.
    auto call = [](std::shared_ptr<OpenLogManager> m, qint64 fileId, qint64 ovid) -> QCoro::Task<bool> {
        co_await m->deleteOpenLog(fileId, false, ovid);
        co_return true;
    };
    try {
        auto task = call(manager, record.fileId, record.ovid);
        co_await request(std::move(task), Localization::i18n(QStringLiteral("deleteing")));
    } catch (const RequestFailed &) {
        co_return; // the row is still in the table, so it stays listed
    }
    // Read after the wait rather than before it, so a list changed during the request is not
    // overwritten with an old copy.
    QList<OpenLog> rows = ref().read(openLogsStateProvider);
    rows.removeIf([&](const OpenLog &r) { return r.ovid == record.ovid; });
    ref().notifier(openLogsStateProvider).setState(rows);
}

QCoro::Task<void> OpenLogViewModel::deleteAllOpenLog(bool cloud)
{
    ref().read(openLogManagerProvider)->clearOpenLog();
    if (cloud) {
        Json body = Json::object();
        body["data"] = "";
        body["operation"] = 6;
        auto call = [](CloudDiskService s, Json b) -> QCoro::Task<void> { co_await s.openLogOperation(std::move(b)); };
        auto task = call(service(), std::move(body));
        co_await request(std::move(task), Localization::i18n(QStringLiteral("deleteing")));
    }
    ref().notifier(openLogsStateProvider).setState(QList<OpenLog>());
}

QList<OpenLog> OpenLogViewModel::shownRecords(const QList<OpenLog> &records)
{
    QList<OpenLog> out;
    for (const auto &r : records)
        if (r.fileType == 1)
            out.append(r);
    // Stable, so records with equal times keep the order they came in: times 5, 9, 5 become 9, 5,
    // 5 with the first 5 still ahead.
    std::stable_sort(out.begin(), out.end(),
                     [](const OpenLog &a, const OpenLog &b) { return a.updateTime > b.updateTime; });
    return out;
}

QList<OpenLog> OpenLogViewModel::filterByTitle(const QList<OpenLog> &shown, const QString &text)
{
    QList<OpenLog> out;
    for (const auto &r : shown)
        if (r.title.contains(text, Qt::CaseSensitive))
            out.append(r);
    return out;
}

QString OpenLogViewModel::durationText(qint64 seconds)
{
    // A negative length shows as 0:00:00. Hours are not wrapped at a day: 90061 gives 25:01:01.
    if (seconds < 0)
        seconds = 0;
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    return QString::number(h) + QLatin1Char(':') + QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'))
        + QLatin1Char(':') + QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
}

qint64 OpenLogViewModel::refusalStatus(const ResponseResult &result)
{
    const JsonMap *map = result.dataAs<JsonMap>();
    if (!map)
        return -1;
    const auto it = map->find("status");
    if (it == map->end())
        return -1;
    const Json &v = it.value();
    if (v.is_number_integer())
        return v.get<qint64>();
    // A status may also come as text: "2" gives 2, and text that does not parse as a whole number
    // gives -1.
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(v.get<std::string>()).toLongLong(&ok);
        return ok ? n : -1;
    }
    return -1;
}

} // namespace qv
