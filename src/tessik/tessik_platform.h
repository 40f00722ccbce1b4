// The platform side of the "tessik" plug-in: one replaceable instance, a MethodChannelTessik
// unless a test puts another in. Only implementations built with the platform's token are
// accepted, so nothing replaces the instance by accident.
//
//   co_await Platform<TessikPlatform>::get().getBuildChannel();
//   Platform<TessikPlatform>::set(std::make_unique<Fake>());   // tests; Fake passes verifyToken()
#pragma once

#include "base/platform_slot.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace qv {

class TessikPlatform
{
public:
    virtual ~TessikPlatform() = default;

    // Asked by Platform<TessikPlatform>::set: throws std::invalid_argument when the implementation
    // is missing or was not built with the token.
    static void checkPlatform(const TessikPlatform *platform);

    virtual QCoro::Task<std::optional<bool>> installApp(QString path) = 0;
    virtual QCoro::Task<std::optional<QString>> getBuildChannel() = 0;

protected:
    explicit TessikPlatform(const void *token) : m_token(token) { }
    // The token that implementations pass to the constructor.
    static const void *verifyToken();

private:
    const void *m_token;
};

template <> std::shared_ptr<TessikPlatform> makeDefaultPlatform<TessikPlatform>();

} // namespace qv
