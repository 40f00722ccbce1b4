// Joins the areas at start-up: the one place that fills the seams the lower layers leave open.
//
//   ProviderContainer c(appWiring());                       // the application's root container
//   auto o = appWiring(); o.push_back(seam.overrideWithValue(fake)); ProviderContainer t(o);   // tests
//
// appWiring() gives the seams of the state container (a later override wins, so tests add their
// fakes after it); wireApplication() installs what is process-wide before any container exists.
#pragma once

#include "framework/state.h"

#include <vector>

namespace qv {

std::vector<Override> appWiring();
void wireApplication();

} // namespace qv
