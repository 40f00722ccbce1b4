// Connects the proxy's resolver to the engine binding and the settings store.
#include "proxy/engine_api_host_resolver.h"

#include "tessik/nativee_global.h"

namespace qv {

EngineApiHostResolver::Hooks EngineApiHostResolver::engineHooks()
{
    Hooks hooks;
    hooks.session = [] {
        // Opening the library happens here on the UI loop, never first on the worker.
        NativeeGlobal::_initDynamicLibrary();
        // SETTINGS NOT WIRED YET: return Settings::downloadEngineSession();
        return qint64(0);
    };
    hooks.lookup = [](qint64 session) { return NativeeGlobal::zeltSessionCloudflareDns(session); };
    // SETTINGS NOT WIRED YET: Settings::dns(address); return Settings::dns();
    hooks.store = [](const QString &address) { return address; };
    return hooks;
}

} // namespace qv
