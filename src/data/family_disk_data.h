// FamilyDiskData: the user's family disk with its members.
#pragma once

#include "data/family_disk_member.h"
#include "framework/record.h"

namespace qv {

class FamilyDiskData
{
public:
    QString name;
    QList<FamilyDiskMember> members;
    QString author;
    QString icon; // empty: the default folder picture
    qint64 size = 0;
    qint64 createTime = 0;
    qint64 cloudDownloadNumber = 0;

    static constexpr std::string_view typeName = "FamilyDiskData";
    static constexpr auto fields()
    {
        using R = FamilyDiskData;
        using namespace rec;
        return std::tuple{field<&R::name>("name", Required),
                          field<&R::members>("members", Required),
                          field<&R::author>("author", Required),
                          field<&R::icon>("icon", Required),
                          field<&R::size>("size", Required),
                          field<&R::createTime>("createTime", Required),
                          field<&R::cloudDownloadNumber>("cloudDownloadNumber")};
    }
    QV_RECORD(FamilyDiskData)

    template <class Change> FamilyDiskData copyWith(Change &&change) const
    {
        FamilyDiskData c = *this;
        std::forward<Change>(change)(c);
        return c;
    }

    // The disk after the service confirmed a removal: the first member equal to the removed one
    // is gone, the others keep their order.
    FamilyDiskData withoutMember(const FamilyDiskMember &removed) const
    {
        return copyWith([&](FamilyDiskData &c) {
            const qsizetype at = c.members.indexOf(removed);
            if (at >= 0)
                c.members.removeAt(at);
        });
    }
};

} // namespace qv
