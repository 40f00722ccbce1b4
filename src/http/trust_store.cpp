#include "http/trust_store.h"

#include "base/work_pool.h"
#include "http/curl_multi.h"

#include <QLoggingCategory>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <chrono>
#include <mutex>

#include <dlfcn.h>

namespace qv::trust_store {

namespace {

Q_LOGGING_CATEGORY(lcTrust, "qv.http.trust")

constexpr std::chrono::hours kLifetime{24};

struct State {
    std::mutex lock;
    std::string file;
    std::string dir;
    Store store; // null: nothing read
    std::chrono::steady_clock::time_point readAt;
    bool rereading = false;
};

State &state()
{
    static State s;
    return s;
}

// libssl came in with libcurl and is not linked here: the functions on TLS contexts are taken
// from the copy curl uses (null when it has none).
void *libssl()
{
    static void *const ssl = ::dlopen("libssl.so.3", RTLD_NOW | RTLD_NOLOAD);
    return ssl;
}

template <class F> F sslFunction(const char *name)
{
    void *ssl = libssl();
    return ssl ? reinterpret_cast<F>(::dlsym(ssl, name)) : F();
}

using SetStore = void (*)(SSL_CTX *, X509_STORE *);
SetStore setStoreFunction()
{
    static const SetStore f = sslFunction<SetStore>("SSL_CTX_set_cert_store");
    return f;
}

Store own(X509_STORE *s)
{
    return Store(s, &X509_STORE_free);
}

// An empty store as libcurl sets one up: a trusted intermediate certificate ends a chain, and
// trusted certificates are tried before those the server sent. `dir` is looked in as needed.
X509_STORE *newStore(const std::string &dir)
{
    X509_STORE *s = X509_STORE_new();
    if (!s)
        return nullptr;
    X509_STORE_set_flags(s, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    if (!dir.empty() && X509_STORE_load_path(s, dir.c_str()) != 1)
        qCWarning(lcTrust) << "CA directory cannot be used:" << dir.c_str();
    return s;
}

Store read(const std::string &file, const std::string &dir)
{
    X509_STORE *s = newStore(dir);
    if (s && !file.empty() && X509_STORE_load_file(s, file.c_str()) != 1)
        qCWarning(lcTrust) << "CA file cannot be read:" << file.c_str();
    ERR_clear_error();
    return own(s);
}

void keep(const std::string &file, const std::string &dir, Store store)
{
    State &st = state();
    const std::lock_guard g(st.lock);
    st.file = file;
    st.dir = dir;
    st.store = std::move(store);
    st.readAt = std::chrono::steady_clock::now();
    st.rereading = false;
}

} // namespace

void load()
{
    if (!setStoreFunction()) {
        qCInfo(lcTrust) << "libcurl's TLS is not OpenSSL's: it reads its CA certificates itself";
        return;
    }
    CURL *h = curl_easy_init();
    if (!h)
        return;
    const char *file = nullptr;
    const char *dir = nullptr;
    const bool told = curl_easy_getinfo(h, CURLINFO_CAINFO, &file) == CURLE_OK
        && curl_easy_getinfo(h, CURLINFO_CAPATH, &dir) == CURLE_OK;
    const std::string f = told && file ? file : "";
    const std::string d = told && dir ? dir : "";
    curl_easy_cleanup(h);
    if (!f.empty() || !d.empty())
        readFrom(f, d);
}

void readFrom(const std::string &file, const std::string &dir)
{
    keep(file, dir, read(file, dir));
}

Store forConnection(const ExtraCa *extra)
{
    State &st = state();
    Store base;
    std::string dir;
    {
        const std::lock_guard g(st.lock);
        base = st.store;
        dir = st.dir;
        if (base && !st.rereading && std::chrono::steady_clock::now() - st.readAt >= kLifetime) {
            st.rereading = true;
            workPool().start([file = st.file, dir = st.dir] { keep(file, dir, read(file, dir)); });
        }
    }
    if (!base || !extra)
        return base;

    // The default certificates (held by reference, not copied) and the extra ones, made once per
    // store read.
    const std::lock_guard g(extra->m_storeLock);
    if (extra->m_storeBase != base) {
        X509_STORE *s = newStore(dir);
        if (!s)
            return {};
        STACK_OF(X509) *certs = X509_STORE_get1_all_certs(base.get());
        for (int i = 0; i < sk_X509_num(certs); ++i)
            X509_STORE_add_cert(s, sk_X509_value(certs, i));
        sk_X509_pop_free(certs, X509_free);
        extra->addTo(s);
        extra->m_storeBase = base;
        extra->m_store = own(s);
    }
    return extra->m_store;
}

bool useIn(void *sslContext, X509_STORE *store)
{
    const SetStore set = setStoreFunction();
    if (!set || X509_STORE_up_ref(store) != 1)
        return false;
    set(static_cast<SSL_CTX *>(sslContext), store);
    return true;
}

bool addExtraTo(void *sslContext, const ExtraCa &extra)
{
    using GetStore = X509_STORE *(*)(const SSL_CTX *);
    static const GetStore get = sslFunction<GetStore>("SSL_CTX_get_cert_store");
    if (!get)
        return false;
    extra.addTo(get(static_cast<SSL_CTX *>(sslContext)));
    return true;
}

} // namespace qv::trust_store
