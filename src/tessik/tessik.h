// What the application asks of the native "tessik" plug-in. No state: create one per use.
// On this platform the native side implements neither call, so both end in
// MissingPluginException, which the callers expect.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qv {

class Tessik
{
public:
    // Asks the native side to install a downloaded update package.
    QCoro::Task<std::optional<bool>> installApp(QString path);
    // The build's channel name.
    QCoro::Task<std::optional<QString>> getBuildChannel();
};

} // namespace qv
