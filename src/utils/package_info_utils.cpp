#include "utils/package_info_utils.h"

#include "framework/method_channel.h"
#include "tessik/tessik.h"
#include "tessik/tessik_platform.h"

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
    // The build's channel does not change while the program runs: the platform is asked until it
    // has answered once (a channel, none, or that it has no such method), not on every request
    // (each answer is a round trip through the loop). A platform put in its place is asked anew.
    static const TessikPlatform *answered = nullptr;
    const TessikPlatform *platform = &Platform<TessikPlatform>::get();
    if (platform == answered)
        co_return &info;
    try {
        const std::optional<QString> channel = co_await Tessik().getBuildChannel();
        answered = platform;
        if (channel)
            info["channel"] = channel->toStdString();
    } catch (const MissingPluginException &) {
        // The plug-in of this platform does not answer; the map stays as it is.
        answered = platform;
    } catch (...) {
    }
    co_return &info;
}

QCoro::Task<PackageInfoData> PackageInfoUtils::getPackgeInfoEntity()
{
    co_return Platform<PackageInfo>::get().packageInfo();
}

} // namespace qv
