// The steps every request, reply and error of AppHttp passes, in the order they were added.
#pragma once

#include "http/http_types.h"

#include <qcoro/qcorotask.h>

namespace qv {

class Interceptor
{
public:
    virtual ~Interceptor() = default;
    // May change the request before it leaves (awaited before the next step runs).
    virtual QCoro::Task<void> onRequest(HttpRequest &request);
    // Sees every reply with a 2xx status and a JSON object body.
    virtual void onResponse(const HttpReply &reply);
    // Sees every error; the caller gets the error afterwards in any case.
    virtual QCoro::Task<void> onError(const HttpError &error);
};

// Passes everything on; kept as its own step so later handling has a place in the chain.
class HandlerInterceptor : public Interceptor
{
};

} // namespace qv
