#include "http/trust_store.h"

#include "base/work_pool.h"
#include "http/curl_multi.h"

#include <QLoggingCategory>

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <fstream>
#include <mutex>
#include <string_view>
#include <vector>

#include <dlfcn.h>

namespace qv::trust_store {

namespace {

Q_LOGGING_CATEGORY(lcTrust, "qv.http.trust")

constexpr std::chrono::hours kLifetime{24};

// The CA file's certificates, encoded, by the hash of their subject (as a CA directory names
// them). A store looks here first and decodes only the certificates with a subject a chain
// asks for; the store keeps them from then on. Decoding the whole file took over a megabyte
// held for good and some 25 ms of a worker at start-up (a bundle holds over a hundred
// authorities; a connection needs one or two); kept encoded in one block it is a sixth of that,
// and reading it only finds each certificate's subject. What a store trusts is the same: every
// certificate of the file is there under its subject, found before the directory's as when all
// of them were in the store.
class CaFile
{
public:
    // Reads `path`; empty when it cannot be read.
    static std::shared_ptr<const CaFile> read(const std::string &path)
    {
        auto file = std::make_shared<CaFile>();
        // Read in one piece of the file's size: grown piecemeal, the text would leave copies of
        // itself in the worker's heap, whose pages stay with the process after they are freed.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        std::string pem;
        if (const std::streamoff size = in ? std::streamoff(in.tellg()) : -1; size >= 0) {
            pem.resize(std::size_t(size));
            in.seekg(0);
            in.read(pem.data(), size);
            pem.resize(std::size_t(in.gcount()));
        }
        BIO *bio = in ? BIO_new_mem_buf(pem.data(), int(std::min<std::size_t>(pem.size(), INT_MAX))) : nullptr;
        if (!bio) {
            qCWarning(lcTrust) << "CA file cannot be read:" << path.c_str();
            return file;
        }
        file->m_der.reserve(pem.size() * 3 / 4);
        char *name = nullptr;
        char *header = nullptr;
        unsigned char *data = nullptr;
        long size = 0;
        // Blocks of other kinds (CRLs) are passed over: nothing here checks revocation.
        while (PEM_read_bio(bio, &name, &header, &data, &size) == 1) {
            const std::string_view kind(name);
            if (kind == "CERTIFICATE" || kind == "X509 CERTIFICATE" || kind == "TRUSTED CERTIFICATE")
                file->add(data, size);
            OPENSSL_free(name);
            OPENSSL_free(header);
            OPENSSL_free(data);
        }
        BIO_free(bio);
        ERR_clear_error(); // the end of the file reads as an error
        file->m_der.shrink_to_fit();
        std::stable_sort(file->m_entries.begin(), file->m_entries.end());
        return file;
    }

    // Puts the certificates with `name` as subject in `store`; the first of them, or null.
    X509 *addTo(X509_STORE *store, const X509_NAME *name) const
    {
        int ok = 0;
        const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
        if (!ok)
            return nullptr;
        X509 *first = nullptr;
        const auto [from, to] = std::equal_range(m_entries.begin(), m_entries.end(), Entry{hash, 0, 0});
        for (auto e = from; e != to; ++e) {
            const auto *in = reinterpret_cast<const unsigned char *>(m_der.data() + e->offset);
            X509 *cert = d2i_X509_AUX(nullptr, &in, long(e->size));
            if (!cert)
                continue;
            if (X509_NAME_cmp(X509_get_subject_name(cert), name) == 0 && X509_STORE_add_cert(store, cert) == 1
                && !first)
                first = cert; // the store holds it
            X509_free(cert);
        }
        return first;
    }

private:
    struct Entry {
        unsigned long hash;
        std::size_t offset;
        std::size_t size;
        bool operator<(const Entry &other) const { return hash < other.hash; }
    };

    // Keeps one certificate (DER, with the trust settings of a TRUSTED CERTIFICATE after it)
    // under its subject's hash; one that cannot be read is left out, as OpenSSL leaves it.
    void add(const unsigned char *der, long size)
    {
        const unsigned char *p = der;
        const unsigned char *const end = der + size;
        long length = 0;
        int tag = 0;
        int cls = 0;
        // Certificate, tbsCertificate: into each.
        for (int level = 0; level < 2; ++level)
            if (ASN1_get_object(&p, &length, &tag, &cls, end - p) & 0x80 || tag != V_ASN1_SEQUENCE)
                return;
        // Past the version ([0], when there), serial number, signature algorithm, issuer and
        // validity to the subject.
        for (int field = 0; field < 5; ++field) {
            const unsigned char *q = p;
            if (ASN1_get_object(&q, &length, &tag, &cls, end - p) & 0x80 || length > end - q)
                return;
            if (field == 0 && cls != V_ASN1_CONTEXT_SPECIFIC)
                continue; // no version: this is the serial number
            p = q + length;
        }
        const unsigned char *subject = p;
        X509_NAME *name = d2i_X509_NAME(nullptr, &subject, end - p);
        if (!name)
            return;
        int ok = 0;
        const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
        X509_NAME_free(name);
        if (!ok)
            return;
        m_entries.push_back({hash, m_der.size(), std::size_t(size)});
        m_der.append(reinterpret_cast<const char *>(der), std::size_t(size));
    }

    std::string m_der; // every certificate, one after another
    std::vector<Entry> m_entries; // where each lies, by subject hash
};

// A store's lookup in its CA file: answers as a CA directory's lookup does, with a certificate
// the store now holds (OpenSSL takes its own reference to it).
int lookUpInFile(X509_LOOKUP *lookup, X509_LOOKUP_TYPE type, const X509_NAME *name, X509_OBJECT *ret)
{
    const auto *file = static_cast<const std::shared_ptr<const CaFile> *>(X509_LOOKUP_get_method_data(lookup));
    X509_STORE *store = X509_LOOKUP_get_store(lookup);
    if (type != X509_LU_X509 || !file || !store)
        return 0;
    X509 *found = (*file)->addTo(store, name);
    if (!found)
        return 0;
    if (!ret)
        return 1;
    if (X509_OBJECT_set1_X509(ret, found) != 1)
        return 0;
    X509_free(found); // `ret` borrows it, as a directory lookup's answer does: the store holds it
    return 1;
}

X509_LOOKUP_METHOD *caFileLookup()
{
    static X509_LOOKUP_METHOD *const method = [] {
        X509_LOOKUP_METHOD *m = X509_LOOKUP_meth_new("CA file, decoded by subject");
        if (m) {
            X509_LOOKUP_meth_set_get_by_subject(m, &lookUpInFile);
            X509_LOOKUP_meth_set_free(m, [](X509_LOOKUP *lookup) {
                delete static_cast<std::shared_ptr<const CaFile> *>(X509_LOOKUP_get_method_data(lookup));
            });
        }
        return m;
    }();
    return method;
}

struct State {
    std::mutex lock;
    std::string file;
    std::string dir;
    Store store; // null: nothing read
    std::shared_ptr<const CaFile> caFile; // what the store's file lookup holds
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
// trusted certificates are tried before those the server sent. `file`'s certificates, then
// `dir`, are looked in as needed.
X509_STORE *newStore(const std::shared_ptr<const CaFile> &file, const std::string &dir)
{
    X509_STORE *s = X509_STORE_new();
    if (!s)
        return nullptr;
    X509_STORE_set_flags(s, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    if (file) {
        X509_LOOKUP_METHOD *method = caFileLookup();
        X509_LOOKUP *lookup = method ? X509_STORE_add_lookup(s, method) : nullptr;
        auto *held = new std::shared_ptr<const CaFile>(file);
        if (!lookup || X509_LOOKUP_set_method_data(lookup, held) != 1) {
            delete held;
            X509_STORE_free(s);
            return nullptr;
        }
    }
    if (!dir.empty() && X509_STORE_load_path(s, dir.c_str()) != 1)
        qCWarning(lcTrust) << "CA directory cannot be used:" << dir.c_str();
    ERR_clear_error();
    return s;
}

struct Read {
    std::shared_ptr<const CaFile> file;
    Store store;
};

Read read(const std::string &file, const std::string &dir)
{
    Read r;
    if (!file.empty())
        r.file = CaFile::read(file);
    r.store = own(newStore(r.file, dir));
    return r;
}

void keep(const std::string &file, const std::string &dir, Read read)
{
    State &st = state();
    const std::lock_guard g(st.lock);
    st.file = file;
    st.dir = dir;
    st.store = std::move(read.store);
    st.caFile = std::move(read.file);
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
    std::shared_ptr<const CaFile> caFile;
    {
        const std::lock_guard g(st.lock);
        base = st.store;
        dir = st.dir;
        caFile = st.caFile;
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
        X509_STORE *s = newStore(caFile, dir);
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
