// Development routes that belong to no area of the API: echoes for the client's own tests.
#include "dev_service.h"
#include "routes.h"

#include <httplib.h>

#include <algorithm>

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
    // Raw bytes, for clients that read content rather than envelopes.
    service.raw("GET", "/_dev/bytes", [](DevService &, const httplib::Request &req, httplib::Response &res) {
        const auto n = req.has_param("n") ? std::stoul(req.get_param_value("n")) : 16u;
        res.set_content(std::string(std::min<std::size_t>(n, 1u << 24), 'q'), "application/octet-stream");
    });
}

} // namespace qv::dev
