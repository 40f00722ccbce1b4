// The route areas of devservice. Each area adds its routes and tables in its own file; the list
// in dev_service.cpp calls every function declared here.
#pragma once

namespace qv::dev {

class DevService;

// Development helpers: "_dev/echo" answers what it was sent, "_dev/ping" needs no token.
void registerDevRoutes(DevService &service);

} // namespace qv::dev
