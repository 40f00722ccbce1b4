#include "utils/package_info_utils.h"

#include "build_config.h"

#include <QCoreApplication>

namespace qv {

Json &PackageInfoUtils::packageInfo()
{
    static Json info = [] {
        Json m = Json::object();
        const QString name = QCoreApplication::applicationName();
        m["appName"] = name.isEmpty() ? std::string("Quorvane") : name.toStdString();
        m["buildNumber"] = std::string(build::kAppVersion).substr(std::string(build::kAppVersion).rfind('.') + 1);
        m["packageName"] = "com.quorvane.desktop";
        m["version"] = build::kAppVersion;
        return m;
    }();
    return info;
}

QCoro::Task<Json *> PackageInfoUtils::getPackgeInfo()
{
    Json &info = packageInfo();
    info.erase("buildSignature");
    co_return &info;
}

} // namespace qv
