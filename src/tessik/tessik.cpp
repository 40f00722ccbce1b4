/*
 * Forwards both calls to the platform instance, fetched anew for each call, so a replaced instance
 * serves the next one.
 */
#include "tessik/tessik.h"

#include "tessik/tessik_platform.h"

namespace qv {

QCoro::Task<std::optional<bool>> Tessik::installApp(QString path)
{
    co_return co_await Platform<TessikPlatform>::get().installApp(std::move(path));
}

QCoro::Task<std::optional<QString>> Tessik::getBuildChannel()
{
    co_return co_await Platform<TessikPlatform>::get().getBuildChannel();
}

} // namespace qv
