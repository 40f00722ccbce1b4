/*
 * Hands out the pointer AppHttp::init() returns, calling it every time.
 */
#include "framework/base_view_model.h"

#include "http/app_http.h"

namespace qv {

AppHttp *sharedHttpClient()
{
    return AppHttp::init();
}

} // namespace qv
