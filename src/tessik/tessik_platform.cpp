/*
 * Recognises accepted implementations by a token and supplies MethodChannelTessik as the default.
 */
#include "tessik/tessik_platform.h"

#include "tessik/method_channel_tessik.h"

#include <stdexcept>

namespace qv {
namespace {

// Only the address matters as the token; the value is not read.
const char g_token = 0;

} // namespace

const void *TessikPlatform::verifyToken()
{
    return &g_token;
}

void TessikPlatform::checkPlatform(const TessikPlatform *platform)
{
    // Null is tested first, because reading m_token needs an object.
    if (!platform || platform->m_token != &g_token)
        throw std::invalid_argument("TessikPlatform implementation without the platform token");
}

template <> std::shared_ptr<TessikPlatform> makeDefaultPlatform<TessikPlatform>()
{
    return std::make_shared<MethodChannelTessik>();
}

} // namespace qv
