// FamilyDiskMember: one member of a family disk. Every key is required.
#pragma once

#include "framework/record.h"

namespace qv {

class FamilyDiskMember
{
public:
    qint64 memberId = 0;
    QString memberName;
    QString avatar;
    qint64 joinTime = 0;
    qint64 role = 0; // FamilyDiskRole index: 0 read, 1 write, 2 admin

    static constexpr std::string_view typeName = "FamilyDiskMember";
    static constexpr auto fields()
    {
        using R = FamilyDiskMember;
        using namespace rec;
        return std::tuple{field<&R::memberId>("memberId", Required), field<&R::memberName>("memberName", Required),
                          field<&R::avatar>("avatar", Required), field<&R::joinTime>("joinTime", Required),
                          field<&R::role>("role", Required)};
    }
    QV_RECORD(FamilyDiskMember)

    bool isAdmin() const { return role == 2; }
};

} // namespace qv
