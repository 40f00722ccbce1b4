/*
 * Sends a request through the given client, which must not be null, and returns just the data of
 * its reply; an exception from the client passes on to the awaiting caller.
 */
#include "services/base_service.h"

#include "http/app_http.h"

namespace qv {

QCoro::Task<Json> BaseService::postJson(AppHttp *client, QString path, Json body, CancelToken cancel)
{
    HttpReply reply = co_await client->post(std::move(path), std::move(body), std::move(cancel));
    co_return std::move(reply.data);
}

QCoro::Task<Json> BaseService::getJson(AppHttp *client, QString path, Query query, CancelToken cancel)
{
    HttpReply reply = co_await client->get(std::move(path), std::move(query), std::move(cancel));
    co_return std::move(reply.data);
}

} // namespace qv
