// AppUserConfig: configuration for the signed-in account (activity entry, share switch).
// Every key is optional; an empty object reads as all defaults.
#pragma once

#include "framework/record.h"

namespace qv {

class AppUserConfig
{
public:
    QString marqueeText; // not empty: the user page shows the current activity's entry
    QString activityCode;
    QString title;
    QString message;
    bool openUserShare = false;

    static constexpr std::string_view typeName = "AppUserConfig";
    static constexpr auto fields()
    {
        using R = AppUserConfig;
        using namespace rec;
        return std::tuple{field<&R::marqueeText>("marqueeText"), field<&R::activityCode>("activityCode"),
                          field<&R::title>("title"), field<&R::message>("message"),
                          field<&R::openUserShare>("openUserShare")};
    }
    QV_RECORD(AppUserConfig)
};

} // namespace qv
