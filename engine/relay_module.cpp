// The stream relay's module, opened the first time a stream is asked for: the relay serves the
// player through an HTTP server library that loads compression and TLS libraries of its own,
// which a session without streams never needs. The module is looked for beside this library, or
// in lib/ next to a bin/ folder; without it no relay starts and streams get no address.
#include "internal.h"
#include "module_beside.h"

#include <dlfcn.h>

namespace morvex {

namespace {

const RelayModule *loadModule()
{
    std::string errors;
    void *lib = qv::openModuleBeside(reinterpret_cast<const void *>(&loadModule), "libmorvex_relay.so",
                                     {"morvex_relay_module"}, &errors);
    if (!lib) {
        logLine("the stream relay's module cannot be loaded: %s", errors.c_str());
        return nullptr;
    }
    using Entry = const RelayModule *(*)();
    return reinterpret_cast<Entry>(::dlsym(lib, "morvex_relay_module"))();
}

// Opened once; a relay exists only when this gave the table.
const RelayModule *module()
{
    static const RelayModule *const m = loadModule();
    return m;
}

} // namespace

Relay *makeRelay(Session &s)
{
    const RelayModule *m = module();
    return m ? m->make(s) : nullptr;
}

std::string relayUrl(Relay &r, const std::string &fid, const std::string &token, const std::string &name)
{
    return module()->url(r, fid, token, name);
}

void relayQuit(Relay &r)
{
    module()->quit(r);
}

void relayClearCache(Relay &r)
{
    module()->clearCache(r);
}

void relayStop(Relay &r)
{
    module()->stop(r);
}

void destroyRelay(Relay *r)
{
    if (r)
        module()->destroy(r);
}

} // namespace morvex
