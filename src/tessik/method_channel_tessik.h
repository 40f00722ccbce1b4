// The "tessik" platform over the method channel of the same name.
#pragma once

#include "framework/method_channel.h"
#include "tessik/tessik_platform.h"

namespace qv {

class MethodChannelTessik : public TessikPlatform
{
public:
    MethodChannelTessik() : TessikPlatform(verifyToken()) { }

    QCoro::Task<std::optional<bool>> installApp(QString path) override;
    QCoro::Task<std::optional<QString>> getBuildChannel() override;

    // On the application's messenger, where the host registers the native side.
    MethodChannel methodChannel{QStringLiteral("tessik"), BinaryMessenger::instance()};
};

} // namespace qv
