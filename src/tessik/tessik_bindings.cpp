/*
 * Keeps the lookup for later use and falls back to free when no release function is given.
 */
#include "tessik/tessik_bindings.h"

#include <cstdlib>

namespace qv {

TessikBindings::TessikBindings(Lookup lookup, Release release)
    : m_lookup(std::move(lookup)), m_release(release ? release : &std::free)
{
}

} // namespace qv
