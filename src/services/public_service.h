// PublicService: the endpoints under "home//" (the client collapses the doubled slash):
// application and search configuration, the current notice and its dismissal, the quota
// configuration.
#pragma once

#include "data/activity.h"
#include "data/home_data.h"
#include "data/search_config_data.h"
#include "data/vip_config.h"
#include "services/base_service.h"

namespace qv {

class PublicService : public BaseService
{
public:
    using BaseService::BaseService;

    QCoro::Task<BaseResp<HomeData>> appConfig(Json body) const;
    QCoro::Task<BaseResp<SearchConfigData>> searchConfig(Json body) const;
    QCoro::Task<BaseResp<Activity>> notice(Json body = Json::object()) const;
    QCoro::Task<BaseResp<QString>> noticeCancel(Json body) const;
    QCoro::Task<BaseResp<VipConfig>> vip(Json body) const;
};

} // namespace qv
