/*
 * Asks the C++ ABI for a type's readable name and falls back to the raw mangled one on failure.
 */
#include "framework/state_text.h"

#include <cxxabi.h>

#include <cstdlib>

namespace qv {

QString demangledTypeName(const std::type_info &type)
{
    int status = 0;
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString out = QString::fromUtf8(status == 0 && name ? name : type.name());
    std::free(name);
    return out;
}

} // namespace qv
