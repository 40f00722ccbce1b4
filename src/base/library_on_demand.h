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
