// What a reply saying the log-in is no longer valid (code 401 or 422) sets going once
// UserInterceptor has cleared the token. The application puts in its account exit at start-up
// (wireApplication: SessionLogout in startup.h); tests put in a FakeForcedLogout. Until then
// nothing more happens.
//
//   Platform<ForcedLogout>::get().logOut();
//   Platform<ForcedLogout>::Override use(fake);   // tests
#pragma once

#include "base/platform_slot.h"

#include <functional>
#include <memory>

namespace qv {

class ForcedLogout
{
public:
    virtual ~ForcedLogout() = default;
    virtual void logOut() = 0;
};

// Does nothing.
template <> std::shared_ptr<ForcedLogout> makeDefaultPlatform<ForcedLogout>();

// Counts the log-outs and runs onLogOut for each.
class FakeForcedLogout : public ForcedLogout
{
public:
    void logOut() override
    {
        ++count;
        if (onLogOut)
            onLogOut();
    }
    int count = 0;
    std::function<void()> onLogOut;
};

} // namespace qv
