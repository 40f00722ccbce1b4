// The package-information map sent in the "ext" block of every POST and as the body of the
// application-configuration request. It is one shared object for the process: a key a caller adds
// (the HTTP client merges the device keys and "guid" into it) stays for every later caller.
#pragma once

#include "framework/value_text.h"
#include "platform/desktop_services.h"

#include <qcoro/qcorotask.h>

namespace qv {

class PackageInfoUtils
{
public:
    // The shared map, filled on the first call; keys "appName", "buildNumber", "packageName",
    // "version", "installerStore" when the platform names one, and "channel" once the native
    // plug-in answers for the build channel. Use only on the UI loop.
    static QCoro::Task<Json *> getPackgeInfo();
    // The same map without waiting and without asking the plug-in (filled on first use).
    static Json &packageInfo();
    // The platform's record of the package (the settings page shows its version).
    static QCoro::Task<PackageInfoData> getPackgeInfoEntity();
};

} // namespace qv
