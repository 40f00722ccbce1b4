// Connects the proxy's resolver to the engine binding and the settings store.
#include "proxy/engine_api_host_resolver.h"

#include "databases/settings.h"
#include "tessik/nativee_global.h"

namespace qv {

EngineApiHostResolver::Hooks EngineApiHostResolver::engineHooks()
{
    Hooks hooks;
    hooks.session = [] {
        // Opening the library happens here on the UI loop, never first on the worker.
        NativeeGlobal::_initDynamicLibrary();
        return Settings::downloadEngineSession();
    };
    hooks.lookup = [](qint64 session) { return NativeeGlobal::zeltSessionCloudflareDns(session); };
    hooks.store = [](const QString &address) {
        // The memory copy changes at once; the file write is not waited for.
        Settings::dns(address);
        return Settings::dns();
    };
    return hooks;
}

} // namespace qv
