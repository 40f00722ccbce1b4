// HomeData: the reply of the application-configuration request: the configuration and, when the
// service offers one, an update.
#pragma once

#include "data/app_config_data.h"
#include "data/version.h"
#include "framework/record.h"

#include <optional>

namespace qv {

class HomeData
{
public:
    AppConfigData config;
    std::optional<Version> version;

    static constexpr std::string_view typeName = "HomeData";
    static constexpr auto fields()
    {
        using R = HomeData;
        using namespace rec;
        return std::tuple{field<&R::config>("config", Required), field<&R::version>("version")};
    }
    QV_RECORD(HomeData)
};

} // namespace qv
