// libcrypto is opened the first time something hashes, encrypts, signs or reads a certificate,
// not at start-up (crypto_on_demand.cpp). Callers include the OpenSSL headers and call it as
// usual; these two functions are for the few places that want to know about the library itself.
#pragma once

#include <initializer_list>

namespace qv::crypto_on_demand {

// Whether libcrypto could be opened; opens it on the first call.
bool available();

// The file names tried, in order, when libcrypto is first opened. Only before anything touched
// OpenSSL: a test names a missing file to see the program without the library.
void setLibraryNames(std::initializer_list<const char *> names);

} // namespace qv::crypto_on_demand
