/*
 * Routes quit to the AppExit held by the platform slot, ImmediateExit by default.
 */
#include "framework/app_exit.h"

#include <cstdlib>

namespace qv {

namespace {
class ImmediateExit : public AppExit
{
public:
    // _Exit skips static destructors and atexit handlers, so unflushed stdio output may be lost.
    void exit(int exitCode) override { std::_Exit(exitCode); }
};
} // namespace

template <> std::shared_ptr<AppExit> makeDefaultPlatform<AppExit>()
{
    return std::make_shared<ImmediateExit>();
}

void AppExit::quit(int exitCode)
{
    Platform<AppExit>::get().exit(exitCode);
}

} // namespace qv
