/*
 * Generates a P-256 key and a certificate signed with that same key, then writes both as PEM
 * files. The certificate is built in memory first, so the files are touched only after signing
 * succeeded; the key file goes first, the certificate second. OpenSSL objects are held by
 * unique_ptr, so an early return through fail frees them.
 */
#include "dev_cert.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

namespace qv::dev {
namespace {

// Turns an OpenSSL free function into a stateless deleter type, so KeyPtr and CertPtr are ordinary
// unique_ptrs.
template <auto Fn> struct Deleter {
    template <class T> void operator()(T *p) const { Fn(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;

// The certificate is passed as both issuer and subject because it signs itself. X509_add_ext
// stores a copy, so ext is freed here whether or not adding worked.
bool addExtension(X509 *cert, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

bool fail(std::string *error, const char *what)
{
    if (error)
        *error = what;
    return false;
}

// A failed fclose counts as a failed write, since buffered bytes may reach the disk only then.
bool writePem(const std::string &path, const std::function<int(FILE *)> &write)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = write(f) == 1;
    return std::fclose(f) == 0 && ok;
}

} // namespace

bool generateDevCertificate(const std::string &certPath, const std::string &keyPath, std::string *error)
{
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        return fail(error, "key generation failed");
    CertPtr cert(X509_new());
    if (!cert)
        return fail(error, "certificate allocation failed");

    // X.509 counts versions from zero: 2 means v3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clears the sign bit so the serial stays positive in ASN.1: a first byte 0xff becomes 0x7f.
    serial[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starts an hour in the past, so a client whose clock runs slightly behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 365);
    X509_set_pubkey(cert.get(), key.get());

    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Quorvane devservice"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), name);

    // The "hash" key identifier is computed from the public key, so X509_set_pubkey has to come
    // earlier.
    if (!addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE")
        || !addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign")
        || !addExtension(cert.get(), NID_ext_key_usage, "serverAuth")
        || !addExtension(cert.get(), NID_subject_key_identifier, "hash")
        || !addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost"))
        return fail(error, "certificate extension failed");
    // Signing comes last because the signature covers the fields and extensions set above.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        return fail(error, "certificate signing failed");

    if (!writePem(keyPath, [&](FILE *f) {
            // Readable by its owner only.
            std::error_code ec;
            // Narrows the permissions after fopen created the file but before key bytes are
            // written to it.
            std::filesystem::permissions(keyPath,
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::replace, ec);
            return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        }))
        return fail(error, "cannot write the key file");
    if (!writePem(certPath, [&](FILE *f) { return PEM_write_X509(f, cert.get()); }))
        return fail(error, "cannot write the certificate file");
    return true;
}

} // namespace qv::dev
