// Connects the proxy's resolver to the engine binding and the settings store.
#include "proxy/engine_api_host_resolver.h"

namespace qv {

EngineApiHostResolver::Hooks EngineApiHostResolver::engineHooks()
{
    Hooks hooks;
    // NOT WIRED YET: session = Settings::downloadEngineSession, lookup =
    // NativeeGlobal::zeltSessionCloudflareDns, store = Settings::dns then read back.
    hooks.session = [] { return qint64(0); };
    hooks.lookup = [](qint64) { return QString(); };
    hooks.store = [](const QString &address) { return address; };
    return hooks;
}

} // namespace qv
