// The app-wide holder of the one HTTP client. Its first read makes the client (AppHttp::init);
// it is never released. View models and the service holders take their client from here, so a
// test points them all at another client by overriding it in its container:
//
//   ProviderContainer c({httpClientProvider.overrideWithValue(&testClient)});
//   auto svc = UserService(c.read(httpClientProvider));
#pragma once

#include "framework/state.h"

namespace qv {

class AppHttp;

extern const Provider<AppHttp *> httpClientProvider;

} // namespace qv
