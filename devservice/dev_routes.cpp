// Development routes that belong to no area of the API: echoes for the client's own tests.
#include "dev_service.h"
#include "routes.h"

namespace qv::dev {

void registerDevRoutes(DevService &service)
{
    // Answers the body (POST) or the query (GET) it received as "data".
    auto echo = [](DevService &, const DevRequest &r) { return DevService::ok(r.body); };
    service.post("/_dev/echo", echo, {.auth = false});
    service.get("/_dev/echo", echo, {.auth = false});
    // The same behind the bearer token check.
    service.post("/_dev/secure", echo);
    service.get("/_dev/secure", echo);
}

} // namespace qv::dev
