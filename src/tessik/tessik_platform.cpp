#include "tessik/tessik_platform.h"

#include "tessik/method_channel_tessik.h"

#include <stdexcept>

namespace qv {
namespace {

const char g_token = 0;
std::unique_ptr<TessikPlatform> g_instance;

} // namespace

const void *TessikPlatform::verifyToken()
{
    return &g_token;
}

TessikPlatform &TessikPlatform::instance()
{
    if (!g_instance)
        g_instance = std::make_unique<MethodChannelTessik>();
    return *g_instance;
}

void TessikPlatform::setInstance(std::unique_ptr<TessikPlatform> platform)
{
    if (!platform || platform->m_token != &g_token)
        throw std::invalid_argument("TessikPlatform implementation without the platform token");
    g_instance = std::move(platform);
}

} // namespace qv
