// The native side of the "tessik" channel. Linking this library also brings the transfer engine
// into the process.
#pragma once

#include "framework/method_channel.h"

namespace qv {

class TessikPlugin : public MethodCallDelegate
{
public:
    // Called once by the host program's plug-in registration.
    static void registerWith(PluginRegistrar &registrar);

    void handle(const MethodCall &call, MethodResult &result) override;
};

} // namespace qv
