/*
 * Answers getPlatformVersion on the "tessik" channel with "Linux " plus the version text, and
 * reports other methods as not implemented.
 */
#include "tessik_plugin.h"

#include <QSysInfo>

namespace qv {

// Calling an empty std::function throws, so an empty osVersion is replaced by Qt's product name
// function.
TessikPlugin::TessikPlugin(OsVersion osVersion)
    : m_osVersion(osVersion ? std::move(osVersion) : OsVersion(&QSysInfo::prettyProductName))
{
}

void TessikPlugin::registerWith(PluginRegistrar &registrar, OsVersion osVersion)
{
    auto channel = std::make_shared<MethodChannel>(QStringLiteral("tessik"), registrar.messenger());
    registrar.addMethodCallDelegate(std::make_shared<TessikPlugin>(std::move(osVersion)), channel);
}

void TessikPlugin::handle(const MethodCall &call, MethodResult &result)
{
    if (call.method == QLatin1String("getPlatformVersion")) {
        result.success(QString(QStringLiteral("Linux ") + m_osVersion()));
        return;
    }
    result.notImplemented();
}

} // namespace qv
