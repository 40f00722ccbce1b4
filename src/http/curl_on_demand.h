// libcurl is opened the first time a transfer needs it, not at start-up (curl_on_demand.cpp).
// Callers include <curl/curl.h> and call curl as usual; these two functions are for the few
// places that want to know about the library itself.
#pragma once

#include <initializer_list>

namespace qv::curl_on_demand {

// Whether libcurl could be opened; opens it on the first call.
bool available();

// The file names tried, in order, when libcurl is first opened. Only before anything touched
// curl: a test names a missing file to see the program without the library.
void setLibraryNames(std::initializer_list<const char *> names);

} // namespace qv::curl_on_demand
