#include "framework/app_exit.h"

#include <cstdlib>

namespace qv {

std::function<void(int)> &AppExit::hook()
{
    static std::function<void(int)> installed;
    return installed;
}

void AppExit::quit(int exitCode)
{
    if (hook())
        hook()(exitCode);
    else
        std::_Exit(exitCode);
}

} // namespace qv
