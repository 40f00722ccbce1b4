// libcurl, opened the first time something transfers instead of at start-up: the library pulls
// in some thirty others (TLS, SSH, LDAP, Kerberos, HTTP/2, compressors), which cost the start-up
// time and memory before the first request is even made. Every curl function the program calls
// is defined here under its own name and forwards to the library, opened with dlopen on first
// use; callers include <curl/curl.h> and change nothing. Without the library, curl_global_init
// and the option setters report CURLE_FAILED_INIT and the handle makers give null, as curl does
// when it cannot start; one line on stderr says why.
//
// Compiled into the application, the transfer engine (which has no Qt) and its stream relay's
// module; none exports these names, so each binds to its own copy.
#include "curl_on_demand.h"

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "../base/library_on_demand.h" // also compiled into the engine, which has no src/ on its path

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The OpenSSL build of libcurl only: the application hands curl OpenSSL objects.
qv::LibraryOnDemand &curlLibrary()
{
    static qv::LibraryOnDemand library({"libcurl.so.4"}, [](const std::string &errors) {
        std::fprintf(stderr, "libcurl cannot be loaded: %s\n", errors.c_str());
    });
    return library;
}

template <typename F> F resolve(const char *name)
{
    return curlLibrary().resolve<F>(name);
}

// The variadic option setters read their one argument by the option's type range, as curl
// itself does; callbacks travel as pointers, which the ABIs this runs on pass alike.
template <typename Handle, typename Option, typename Result>
Result forwardOption(Result (*f)(Handle *, Option, ...), Handle *h, Option option, va_list ap)
{
    const long kind = long(option);
    if (kind < CURLOPTTYPE_OBJECTPOINT)
        return f(h, option, va_arg(ap, long));
    if (kind >= CURLOPTTYPE_OFF_T && kind < CURLOPTTYPE_BLOB)
        return f(h, option, va_arg(ap, curl_off_t));
    return f(h, option, va_arg(ap, void *));
}

} // namespace

namespace qv::curl_on_demand {

bool available()
{
    return curlLibrary().handle() != nullptr;
}

void setLibraryNames(std::initializer_list<const char *> names)
{
    curlLibrary().setNames(names);
}

} // namespace qv::curl_on_demand

QV_FORWARD(CURLcode, curl_global_init, (long flags), (flags), CURLE_FAILED_INIT)
QV_FORWARD_VOID(curl_global_cleanup, (void), ())
QV_FORWARD(CURL *, curl_easy_init, (void), (), nullptr)
QV_FORWARD_VOID(curl_easy_cleanup, (CURL * curl), (curl))
QV_FORWARD_VOID(curl_easy_reset, (CURL * curl), (curl))
QV_FORWARD(CURLcode, curl_easy_perform, (CURL * curl), (curl), CURLE_FAILED_INIT)
QV_FORWARD(CURLcode, curl_easy_pause, (CURL * curl, int bitmask), (curl, bitmask), CURLE_FAILED_INIT)
QV_FORWARD(const char *, curl_easy_strerror, (CURLcode code), (code), "libcurl is not available")
QV_FORWARD(CURLM *, curl_multi_init, (void), (), nullptr)
QV_FORWARD(CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi), CURLM_BAD_HANDLE)
QV_FORWARD(CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL *easy), (multi, easy), CURLM_BAD_HANDLE)
QV_FORWARD(CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL *easy), (multi, easy), CURLM_BAD_HANDLE)
QV_FORWARD(CURLMsg *, curl_multi_info_read, (CURLM * multi, int *left), (multi, left), nullptr)
QV_FORWARD(CURLMcode, curl_multi_socket_action, (CURLM * multi, curl_socket_t s, int mask, int *running),
           (multi, s, mask, running), CURLM_BAD_HANDLE)
QV_FORWARD(const char *, curl_multi_strerror, (CURLMcode code), (code), "libcurl is not available")
QV_FORWARD(curl_slist *, curl_slist_append, (curl_slist * list, const char *text), (list, text), nullptr)
QV_FORWARD_VOID(curl_slist_free_all, (curl_slist * list), (list))

extern "C" __attribute__((visibility("hidden"))) CURLcode(curl_easy_setopt)(CURL *curl, CURLoption option, ...)
{
    static const auto f = resolve<decltype(&::curl_easy_setopt)>("curl_easy_setopt");
    if (!f)
        return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, option);
    const CURLcode rc = forwardOption(f, curl, option, ap);
    va_end(ap);
    return rc;
}

extern "C" __attribute__((visibility("hidden"))) CURLMcode(curl_multi_setopt)(CURLM *multi, CURLMoption option, ...)
{
    static const auto f = resolve<decltype(&::curl_multi_setopt)>("curl_multi_setopt");
    if (!f)
        return CURLM_BAD_HANDLE;
    va_list ap;
    va_start(ap, option);
    const CURLMcode rc = forwardOption(f, multi, option, ap);
    va_end(ap);
    return rc;
}

// Every piece of information is read through one pointer.
extern "C" __attribute__((visibility("hidden"))) CURLcode(curl_easy_getinfo)(CURL *curl, CURLINFO info, ...)
{
    static const auto f = resolve<decltype(&::curl_easy_getinfo)>("curl_easy_getinfo");
    if (!f)
        return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    void *out = va_arg(ap, void *);
    va_end(ap);
    return f(curl, info, out);
}
