// The route areas of devservice. Each area adds its routes and tables in its own file; the list
// in dev_service.cpp calls every function declared here.
#pragma once

namespace qv::dev {

class DevService;

// Development helpers: "_dev/echo" answers what it was sent, "_dev/ping" needs no token.
void registerDevRoutes(DevService &service);

// The service's API, one area per file (tables: dev_state.cpp, registered first).
void registerStateTables(DevService &service);
void registerUserRoutes(DevService &service);
void registerMessageRoutes(DevService &service);
void registerFamilyRoutes(DevService &service);
void registerAlbumRoutes(DevService &service);
void registerCloudDiskRoutes(DevService &service);
void registerCloudTaskRoutes(DevService &service);
void registerShareRoutes(DevService &service);
void registerHistoryRoutes(DevService &service);
void registerPublicRoutes(DevService &service);

} // namespace qv::dev
