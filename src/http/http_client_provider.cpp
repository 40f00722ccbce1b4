/*
 * Defines the provider with a lambda that ignores its Ref and returns AppHttp::init's pointer.
 */
#include "http/http_client_provider.h"

#include "http/app_http.h"

namespace qv {

const Provider<AppHttp *> httpClientProvider{QStringLiteral("httpClientProvider"),
                                             [](Ref &) { return AppHttp::init(); }};

} // namespace qv
