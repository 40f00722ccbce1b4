/*
 * Supplies do-nothing defaults, so an interceptor overrides only the steps it needs.
 */
#include "http/interceptor.h"

namespace qv {

QCoro::Task<void> Interceptor::onRequest(HttpRequest &)
{
    co_return;
}

void Interceptor::onResponse(const HttpReply &) { }

QCoro::Task<void> Interceptor::onError(const HttpError &)
{
    co_return;
}

} // namespace qv
