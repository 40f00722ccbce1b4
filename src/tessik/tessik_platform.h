// The platform side of the "tessik" plug-in: one replaceable instance, a MethodChannelTessik
// unless a test puts another in. Only implementations built with the platform's token are
// accepted, so nothing replaces the instance by accident.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace qv {

class TessikPlatform
{
public:
    virtual ~TessikPlatform() = default;

    static TessikPlatform &instance();
    // Throws std::invalid_argument when the implementation was not built with the token.
    static void setInstance(std::unique_ptr<TessikPlatform> platform);

    virtual QCoro::Task<std::optional<bool>> installApp(QString path) = 0;
    virtual QCoro::Task<std::optional<QString>> getBuildChannel() = 0;

protected:
    explicit TessikPlatform(const void *token) : m_token(token) { }
    // The token that implementations pass to the constructor.
    static const void *verifyToken();

private:
    const void *m_token;
};

} // namespace qv
