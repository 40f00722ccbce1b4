#include "tessik_plugin.h"

#include <QSysInfo>

namespace qv {

void TessikPlugin::registerWith(PluginRegistrar &registrar)
{
    auto channel = std::make_shared<MethodChannel>(QStringLiteral("tessik"), registrar.messenger());
    registrar.addMethodCallDelegate(std::make_shared<TessikPlugin>(), channel);
}

void TessikPlugin::handle(const MethodCall &call, MethodResult &result)
{
    if (call.method == QLatin1String("getPlatformVersion")) {
        result.success(QString(QStringLiteral("Linux ") + QSysInfo::prettyProductName()));
        return;
    }
    result.notImplemented();
}

} // namespace qv
