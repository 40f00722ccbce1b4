/*
 * Loads a shared library by explicit path, settling for the first candidate that both opens and
 * exports what the caller needs; the anchor variant only derives the folder and delegates.
 */
#include "module_beside.h"

#include <dlfcn.h>

namespace qv {

void *openModuleIn(const std::string &dir, const std::string &fileName, std::initializer_list<const char *> required,
                   std::string *errors)
{
    // Kept apart from *errors so that a success in the second place leaves the caller's text
    // untouched.
    std::string reasons;
    for (const std::string &path : {dir + '/' + fileName, dir + "/../lib/" + fileName}) {
        // RTLD_NOW makes unresolved functions fail here, where the next place can still be tried,
        // not at a later call.
        void *lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            if (const char *e = ::dlerror())
                reasons += std::string(e) + "; ";
            continue;
        }
        bool complete = true;
        for (const char *symbol : required) {
            if (!::dlsym(lib, symbol)) {
                reasons += path + ": no " + symbol + "; ";
                complete = false;
                break;
            }
        }
        if (complete)
            return lib;
    }
    if (errors)
        *errors += reasons;
    return nullptr;
}

void *openModuleBeside(const void *anchor, const std::string &fileName, std::initializer_list<const char *> required,
                       std::string *errors)
{
    Dl_info self{};
    if (!::dladdr(anchor, &self) || !self.dli_fname) {
        if (errors)
            *errors += "the calling code's own file cannot be located; ";
        return nullptr;
    }
    // For example, /opt/x/bin/app gives /opt/x/bin, so lib/ is tried as /opt/x/bin/../lib/.
    std::string here = self.dli_fname;
    const auto slash = here.rfind('/');
    here = slash == std::string::npos ? std::string(".") : here.substr(0, slash);
    return openModuleIn(here, fileName, required, errors);
}

} // namespace qv
