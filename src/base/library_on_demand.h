// A shared library the program calls without linking it: opened with dlopen (RTLD_NOW |
// RTLD_LOCAL) the first time one of its functions is asked for, so that start-up neither loads it
// nor the libraries it pulls in. The first of its file names that opens is kept for the process;
// when none does, the report gets the loader's messages, once. Header only and without Qt: the
// transfer engine compiles it too.
#pragma once

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class LibraryOnDemand
{
public:
    using Report = void (*)(const std::string &errors);

    LibraryOnDemand(std::vector<const char *> names, Report report) : m_names(std::move(names)), m_report(report) { }

    // The file names tried, in order. Only before the first open (a test names a missing file).
    void setNames(std::vector<const char *> names) { m_names = std::move(names); }

    // The library, opened on the first call; null when it cannot be.
    void *handle()
    {
        std::call_once(m_opened, [this] { open(); });
        return m_handle;
    }

    // The function of that name in the library, or null.
    template <typename F> F resolve(const char *name)
    {
        void *lib = handle();
        return lib ? reinterpret_cast<F>(::dlsym(lib, name)) : nullptr;
    }

private:
    void open()
    {
        std::string errors;
        for (const char *name : m_names) {
            if (void *h = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
                m_handle = h;
                return;
            }
            if (const char *e = ::dlerror())
                errors += std::string(errors.empty() ? "" : "; ") + e;
        }
        m_report(errors);
    }

    std::vector<const char *> m_names;
    Report m_report;
    std::once_flag m_opened;
    void *m_handle = nullptr;
};

} // namespace qv

// Defines the library's C function name in the binary that compiles it, typed by the library's
// own header, forwarding to the library through a resolve<F>(name) in scope; fallback when the
// function cannot be had. Hidden: no binary exports these names, so the library itself, and any
// other library or program that links it, binds to the real functions and never here. A header
// that marks its functions exported itself (libmpv's) cannot be overruled here: its file defines
// QV_FORWARD_VISIBILITY empty and leaves the hiding to its binaries' build.
#ifndef QV_FORWARD_VISIBILITY
#define QV_FORWARD_VISIBILITY __attribute__((visibility("hidden")))
#endif
#define QV_FORWARD(ret, name, params, args, fallback)                                                                  \
    extern "C" QV_FORWARD_VISIBILITY ret(name) params                                                                  \
    {                                                                                                                  \
        static const auto f = resolve<decltype(&::name)>(#name);                                                       \
        return f ? f args : fallback;                                                                                  \
    }
// The same for a function that returns nothing: without the library it does nothing.
#define QV_FORWARD_VOID(name, params, args)                                                                            \
    extern "C" QV_FORWARD_VISIBILITY void(name) params                                                                 \
    {                                                                                                                  \
        static const auto f = resolve<decltype(&::name)>(#name);                                                       \
        if (f)                                                                                                         \
            f args;                                                                                                    \
    }
