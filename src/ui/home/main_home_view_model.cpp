#include "ui/home/main_home_view_model.h"

#include "databases/settings.h"
#include "framework/async.h"
#include "ui/user/user_center_holders.h"
#include "utils/package_info_utils.h"

#include <stdexcept>

namespace qv {

namespace {
QCoro::Task<Json> packageInfoBody()
{
    Json *info = co_await PackageInfoUtils::getPackgeInfo();
    co_return info ? *info : Json::object();
}
} // namespace

QCoro::Task<void> MianHomeViewModel::initialize()
{
    if (ref().read(homeDataProvider))
        co_return;
    const Json body = co_await packageInfoBody();
    const BaseResp<HomeData> reply = co_await service().appConfig(body);
    if (reply.isSuccess()) {
        if (!reply.data)
            throw std::runtime_error("home data not can is null1");
        m_version = reply.data->version;
        ref().notifier(homeDataProvider).setState(reply.data);
    }
    if (!Settings::token().isEmpty())
        spawn(loadSearchConfig());
}

QCoro::Task<void> MianHomeViewModel::loadSearchConfig()
{
    const Json body = co_await packageInfoBody();
    const BaseResp<SearchConfigData> reply = co_await service().searchConfig(body);
    if (reply.isSuccess())
        ref().notifier(searchConfigDataProvider).setState(reply.data);
}

} // namespace qv
