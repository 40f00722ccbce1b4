// Ending the process when the user leaves (the tray's "退出应用", a confirmed leave of the
// signed-out pages). The application puts in how it ends at start-up (wireApplication in
// app_wiring.cpp: pending preference writes reach the disk first); tests put in a FakeAppExit.
// Until then the process ends at once.
//
//   AppExit::quit(0);
//   Platform<AppExit>::Override exit(fakeExit);   // tests
#pragma once

#include "base/platform_slot.h"

#include <memory>
#include <vector>

namespace qv {

class AppExit
{
public:
    virtual ~AppExit() = default;
    // Ends the process with exitCode; only a test's stand-in returns.
    virtual void exit(int exitCode) = 0;

    // Ends the process through Platform<AppExit>.
    static void quit(int exitCode);
};

// Ends the process at once.
template <> std::shared_ptr<AppExit> makeDefaultPlatform<AppExit>();

// Records the exit codes instead of ending the process.
class FakeAppExit : public AppExit
{
public:
    void exit(int exitCode) override { codes.push_back(exitCode); }
    std::vector<int> codes;
};

} // namespace qv
