/*
 * Fetches the application and search configurations, with the package information as request body,
 * and puts the replies into shared state holders. initialize is the entry: once homeDataProvider
 * is filled it returns at once, and with a stored token it starts loadSearchConfig without waiting
 * for it. The remaining methods pass a widget on to the notice, update and clipboard flows, or
 * look up an activity by its code.
 */
#include "ui/home/main_home_view_model.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "tessik/nativee_global.h"
#include "ui/home/share_clipboard.h"
#include "ui/home/update_version_dialog.h"
#include "ui/notice/activity_dialogs.h"
#include "ui/user/user_center_holders.h"
#include "utils/package_info_utils.h"

#include <QDebug>

#include <stdexcept>

namespace qv {

namespace {
QCoro::Task<Json> packageInfoBody()
{
    // A null block becomes an empty object, so the request still goes out with a JSON object as
    // its body.
    Json *info = co_await PackageInfoUtils::getPackgeInfo();
    co_return info ? *info : Json::object();
}
} // namespace

GuardedTask<> MianHomeViewModel::initialize()
{
    if (ref().read(homeDataProvider))
        co_return;
    const Json body = co_await packageInfoBody();
    const BaseResp<HomeData> reply = co_await service().appConfig(body);
    if (reply.isSuccess()) {
        // A success without data throws before m_version or the holder changes, so the next
        // initialize fetches again.
        if (!reply.data)
            throw std::runtime_error("home data not can is null1");
        m_version = reply.data->version;
        ref().notifier(homeDataProvider).setState(reply.data);
    }
    // Reached after an unsuccessful reply too, but not after the early return or the throw.
    if (!Settings::token().isEmpty())
        spawn(loadSearchConfig());
}

GuardedTask<> MianHomeViewModel::loadSearchConfig()
{
    const Json body = co_await packageInfoBody();
    const BaseResp<SearchConfigData> reply = co_await service().searchConfig(body);
    if (reply.isSuccess())
        ref().notifier(searchConfigDataProvider).setState(reply.data);
}

QCoro::Task<void> MianHomeViewModel::notice(QWidget *context)
{
    return NoticeFlow::notice(context);
}

QCoro::Task<std::optional<Activity>> MianHomeViewModel::pullNewActivity(QString code)
{
    Json body = Json::object();
    body["code"] = code.toStdString();
    body["userToken"] = NativeeGlobal::zeltUserToken().toStdString();
    try {
        QCoro::Task<BaseResp<Activity>> request = service().notice(std::move(body));
        const BaseResp<Activity> reply = co_await std::move(request);
        if (reply.code == 200)
            co_return reply.data;
    } catch (const std::exception &e) {
        qDebug() << "pullNewActivity" << e.what();
    }
    co_return std::nullopt;
}

void MianHomeViewModel::updateApplication(QWidget *context, const Version &version)
{
    if (version.isNeedUpdate)
        spawn(showCenterUpdateVersionDialog(context, version));
}

void MianHomeViewModel::listenerClipboard(QWidget *context)
{
    spawn(ref().read(shareClipboardProvider)->listenerClipboard(context));
}

} // namespace qv
