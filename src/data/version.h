// Version: the update offer inside the application configuration. Every key is required.
#pragma once

#include "framework/record.h"

namespace qv {

class Version : public BaseEntity
{
public:
    bool isForceUpdate = false;
    bool isNeedUpdate = false;
    QString title; // the new version's name; also the update package's file name
    QString subtitle;
    QString message;
    qint64 packSize = 0;
    QString downloadUrl;
    QString hash; // SHA-1 of the package, upper-case hexadecimal

    static constexpr std::string_view typeName = "Version";
    static constexpr auto fields()
    {
        using R = Version;
        using namespace rec;
        return std::tuple{field<&R::isForceUpdate>("isForceUpdate", Required),
                          field<&R::isNeedUpdate>("isNeedUpdate", Required),
                          field<&R::title>("title", Required),
                          field<&R::subtitle>("subtitle", Required),
                          field<&R::message>("message", Required),
                          field<&R::packSize>("packSize", Required),
                          field<&R::downloadUrl>("downloadUrl", Required),
                          field<&R::hash>("hash", Required)};
    }
    QV_RECORD(Version)
};

} // namespace qv
