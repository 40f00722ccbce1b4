// VipConfig: the two storage quotas of the quota configuration; the reply's other keys are
// ignored. A default record (both quotas 0) stands in until the first reply.
#pragma once

#include "data/user.h"
#include "framework/record.h"

namespace qv {

class VipConfig : public BaseEntity
{
public:
    qint64 userMaxHaveSize = 0; // quota of a member account, bytes
    qint64 userMinHaveSize = 0; // quota of any other account, bytes

    static constexpr std::string_view typeName = "VipConfig";
    static constexpr auto fields()
    {
        using R = VipConfig;
        using namespace rec;
        return std::tuple{field<&R::userMaxHaveSize>("userMaxHaveSize", Required),
                          field<&R::userMinHaveSize>("userMinHaveSize", Required)};
    }
    QV_RECORD(VipConfig)

    // The quota that sizes the user's storage bar.
    qint64 quotaFor(const User &user) const { return user.isMember() ? userMaxHaveSize : userMinHaveSize; }
};

} // namespace qv
