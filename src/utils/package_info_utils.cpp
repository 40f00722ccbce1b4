#include "utils/package_info_utils.h"

#include "tessik/tessik.h"

namespace qv {

Json &PackageInfoUtils::packageInfo()
{
    static Json info = [] {
        const PackageInfoData d = Platform<PackageInfo>::get().packageInfo();
        Json m = Json::object();
        m["appName"] = d.appName.toStdString();
        m["buildNumber"] = d.buildNumber.toStdString();
        m["packageName"] = d.packageName.toStdString();
        m["version"] = d.version.toStdString();
        if (!d.installerStore.isEmpty())
            m["installerStore"] = d.installerStore.toStdString();
        if (!d.buildSignature.isEmpty())
            m["buildSignature"] = d.buildSignature.toStdString();
        return m;
    }();
    return info;
}

QCoro::Task<Json *> PackageInfoUtils::getPackgeInfo()
{
    Json &info = packageInfo();
    info.erase("buildSignature");
    try {
        // The plug-in of this platform does not answer; its failure leaves the map as it is.
        if (std::optional<QString> channel = co_await Tessik().getBuildChannel())
            info["channel"] = channel->toStdString();
    } catch (...) {
    }
    co_return &info;
}

QCoro::Task<PackageInfoData> PackageInfoUtils::getPackgeInfoEntity()
{
    co_return Platform<PackageInfo>::get().packageInfo();
}

} // namespace qv
