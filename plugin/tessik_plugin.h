// The native side of the "tessik" channel. Linking this library also brings the transfer engine
// into the process.
#pragma once

#include "framework/method_channel.h"

#include <functional>

namespace qv {

class TessikPlugin : public MethodCallDelegate
{
public:
    // The operating system's own version text; the system's pretty product name unless given.
    using OsVersion = std::function<QString()>;

    explicit TessikPlugin(OsVersion osVersion = {});

    // Called once by the host program's plug-in registration.
    static void registerWith(PluginRegistrar &registrar, OsVersion osVersion = {});

    void handle(const MethodCall &call, MethodResult &result) override;

private:
    OsVersion m_osVersion;
};

} // namespace qv
