/*
 * Posts the home requests to the service and lets the base class read each reply into the type its
 * method names.
 */
#include "services/public_service.h"

namespace qv {

namespace {
// Kept in the unnamed namespace so that helpers of the same name in other sources do not clash
// when linked.
QString p(const char *path)
{
    return QString::fromLatin1(path);
}
} // namespace

QCoro::Task<BaseResp<HomeData>> PublicService::appConfig(Json body) const
{
    return post<BaseResp<HomeData>>(p("home//appConfig"), std::move(body));
}

QCoro::Task<BaseResp<SearchConfigData>> PublicService::searchConfig(Json body) const
{
    return post<BaseResp<SearchConfigData>>(p("home//search_config"), std::move(body));
}

QCoro::Task<BaseResp<Activity>> PublicService::notice(Json body) const
{
    return post<BaseResp<Activity>>(p("home//notice"), std::move(body));
}

QCoro::Task<BaseResp<QString>> PublicService::noticeCancel(Json body) const
{
    // Answers with a text, unlike notice, whose payload is an Activity.
    return post<BaseResp<QString>>(p("home//notice/cancel"), std::move(body));
}

QCoro::Task<BaseResp<VipConfig>> PublicService::vip(Json body) const
{
    return post<BaseResp<VipConfig>>(p("home//payInfo"), std::move(body));
}

} // namespace qv
