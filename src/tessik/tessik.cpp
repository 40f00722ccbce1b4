#include "tessik/tessik.h"

#include "tessik/tessik_platform.h"

namespace qv {

QCoro::Task<std::optional<bool>> Tessik::installApp(QString path)
{
    co_return co_await TessikPlatform::instance().installApp(std::move(path));
}

QCoro::Task<std::optional<QString>> Tessik::getBuildChannel()
{
    co_return co_await TessikPlatform::instance().getBuildChannel();
}

} // namespace qv
