// Joins the areas at start-up: the one place that fills the seams the lower layers leave open.
//
//   ProviderContainer c(appWiring());                       // the application's root container
//   auto o = appWiring(); o.push_back(seam.overrideWithValue(fake)); ProviderContainer t(o);   // tests
//
// appWiring() gives the seams of the state container (a later override wins, so tests add their
// fakes after it); wireApplication() installs what is process-wide before any container exists:
// how the process ends (ApplicationExit) and what a reply saying the log-in is no longer valid
// sets going (SessionLogout), unless a test put in its own.
#pragma once

#include "framework/app_exit.h"
#include "framework/state.h"

#include <vector>

namespace qv {

std::vector<Override> appWiring();
void wireApplication();

// The application's exit: the preference writes under way reach the disk, then the process ends.
class ApplicationExit : public AppExit
{
public:
    void exit(int exitCode) override;
};

} // namespace qv
