// libcrypto, opened the first time something needs it instead of at start-up: loading and
// relocating it costs the first frame several milliseconds, and that frame needs no
// cryptography. Every OpenSSL function the program calls is defined here under its own name and
// forwards to the library, opened with dlopen on first use; callers include the OpenSSL headers
// and change nothing. libcurl, opened later, brings the same libcrypto.so.3 as its dependency:
// the process holds one copy, so objects made through here (certificates for curl's store) are
// that copy's. Without the library, the functions fail as OpenSSL reports failure (0, or null
// for the ones that make something) and those that return nothing do nothing; one line on
// stderr says why.
//
// Compiled into the application, the transfer engine and its stream relay's module, each with
// its own copy. The definitions are hidden: no binary exports these names, so libcurl and
// libssl, and a test program that links libcrypto itself, bind to the library and never here.
#include "crypto_on_demand.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "library_on_demand.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

qv::LibraryOnDemand &cryptoLibrary()
{
    static qv::LibraryOnDemand library({"libcrypto.so.3"}, [](const std::string &errors) {
        std::fprintf(stderr, "libcrypto cannot be loaded: %s\n", errors.c_str());
    });
    return library;
}

template <typename F> F resolve(const char *name)
{
    return cryptoLibrary().resolve<F>(name);
}

} // namespace

namespace qv::crypto_on_demand {

bool available()
{
    return cryptoLibrary().handle() != nullptr;
}

void setLibraryNames(std::initializer_list<const char *> names)
{
    cryptoLibrary().setNames(names);
}

} // namespace qv::crypto_on_demand

// Set-up
QV_FORWARD(int, OPENSSL_init_crypto, (uint64_t opts, const OPENSSL_INIT_SETTINGS *settings), (opts, settings), 0)
QV_FORWARD_VOID(ERR_clear_error, (void), ())
QV_FORWARD(int, RAND_bytes, (unsigned char *buf, int num), (buf, num), 0)

// Digests and HMAC
QV_FORWARD(const EVP_MD *, EVP_md5, (void), (), nullptr)
QV_FORWARD(const EVP_MD *, EVP_sha1, (void), (), nullptr)
QV_FORWARD(const EVP_MD *, EVP_sha256, (void), (), nullptr)
QV_FORWARD(EVP_MD *, EVP_MD_fetch, (OSSL_LIB_CTX * ctx, const char *algorithm, const char *properties),
           (ctx, algorithm, properties), nullptr)
QV_FORWARD(EVP_MD_CTX *, EVP_MD_CTX_new, (void), (), nullptr)
QV_FORWARD_VOID(EVP_MD_CTX_free, (EVP_MD_CTX * ctx), (ctx))
QV_FORWARD(int, EVP_DigestInit_ex, (EVP_MD_CTX * ctx, const EVP_MD *type, ENGINE *impl), (ctx, type, impl), 0)
QV_FORWARD(int, EVP_DigestUpdate, (EVP_MD_CTX * ctx, const void *d, size_t cnt), (ctx, d, cnt), 0)
QV_FORWARD(int, EVP_DigestFinal_ex, (EVP_MD_CTX * ctx, unsigned char *md, unsigned int *s), (ctx, md, s), 0)
QV_FORWARD(int, EVP_Digest,
           (const void *data, size_t count, unsigned char *md, unsigned int *size, const EVP_MD *type, ENGINE *impl),
           (data, count, md, size, type, impl), 0)
QV_FORWARD(unsigned char *, HMAC,
           (const EVP_MD *evp_md, const void *key, int key_len, const unsigned char *data, size_t data_len,
            unsigned char *md, unsigned int *md_len),
           (evp_md, key, key_len, data, data_len, md, md_len), nullptr)

// Symmetric ciphers
QV_FORWARD(const EVP_CIPHER *, EVP_aes_128_cbc, (void), (), nullptr)
QV_FORWARD(const EVP_CIPHER *, EVP_aes_256_cbc, (void), (), nullptr)
QV_FORWARD(EVP_CIPHER *, EVP_CIPHER_fetch, (OSSL_LIB_CTX * ctx, const char *algorithm, const char *properties),
           (ctx, algorithm, properties), nullptr)
QV_FORWARD(EVP_CIPHER_CTX *, EVP_CIPHER_CTX_new, (void), (), nullptr)
QV_FORWARD_VOID(EVP_CIPHER_CTX_free, (EVP_CIPHER_CTX * ctx), (ctx))
QV_FORWARD(int, EVP_EncryptInit_ex,
           (EVP_CIPHER_CTX * ctx, const EVP_CIPHER *cipher, ENGINE *impl, const unsigned char *key,
            const unsigned char *iv),
           (ctx, cipher, impl, key, iv), 0)
QV_FORWARD(int, EVP_EncryptUpdate,
           (EVP_CIPHER_CTX * ctx, unsigned char *out, int *outl, const unsigned char *in, int inl),
           (ctx, out, outl, in, inl), 0)
QV_FORWARD(int, EVP_EncryptFinal_ex, (EVP_CIPHER_CTX * ctx, unsigned char *out, int *outl), (ctx, out, outl), 0)

// Public keys
QV_FORWARD(OSSL_DECODER_CTX *, OSSL_DECODER_CTX_new_for_pkey,
           (EVP_PKEY * *pkey, const char *input_type, const char *input_struct, const char *keytype, int selection,
            OSSL_LIB_CTX *libctx, const char *propquery),
           (pkey, input_type, input_struct, keytype, selection, libctx, propquery), nullptr)
QV_FORWARD(int, OSSL_DECODER_from_data, (OSSL_DECODER_CTX * ctx, const unsigned char **pdata, size_t *pdata_len),
           (ctx, pdata, pdata_len), 0)
QV_FORWARD_VOID(OSSL_DECODER_CTX_free, (OSSL_DECODER_CTX * ctx), (ctx))
QV_FORWARD(int, EVP_PKEY_get_base_id, (const EVP_PKEY *pkey), (pkey), 0)
QV_FORWARD_VOID(EVP_PKEY_free, (EVP_PKEY * pkey), (pkey))
QV_FORWARD(EVP_PKEY_CTX *, EVP_PKEY_CTX_new, (EVP_PKEY * pkey, ENGINE *e), (pkey, e), nullptr)
QV_FORWARD_VOID(EVP_PKEY_CTX_free, (EVP_PKEY_CTX * ctx), (ctx))
QV_FORWARD(int, EVP_PKEY_encrypt_init, (EVP_PKEY_CTX * ctx), (ctx), 0)
QV_FORWARD(int, EVP_PKEY_CTX_set_rsa_padding, (EVP_PKEY_CTX * ctx, int pad_mode), (ctx, pad_mode), 0)
QV_FORWARD(int, EVP_PKEY_encrypt,
           (EVP_PKEY_CTX * ctx, unsigned char *out, size_t *outlen, const unsigned char *in, size_t inlen),
           (ctx, out, outlen, in, inlen), 0)

// Certificates
QV_FORWARD(BIO *, BIO_new_mem_buf, (const void *buf, int len), (buf, len), nullptr)
QV_FORWARD(int, BIO_free, (BIO * a), (a), 0)
QV_FORWARD(X509 *, PEM_read_bio_X509, (BIO * bp, X509 **x, pem_password_cb *cb, void *u), (bp, x, cb, u), nullptr)
QV_FORWARD_VOID(X509_free, (X509 * a), (a))
QV_FORWARD(int, X509_STORE_add_cert, (X509_STORE * store, X509 *x), (store, x), 0)
QV_FORWARD(X509_STORE *, X509_STORE_new, (void), (), nullptr)
QV_FORWARD_VOID(X509_STORE_free, (X509_STORE * store), (store))
QV_FORWARD(int, X509_STORE_up_ref, (X509_STORE * store), (store), 0)
QV_FORWARD(int, X509_STORE_set_flags, (X509_STORE * store, unsigned long flags), (store, flags), 0)
QV_FORWARD(int, X509_STORE_load_path, (X509_STORE * store, const char *path), (store, path), 0)
QV_FORWARD(STACK_OF(X509) *, X509_STORE_get1_all_certs, (X509_STORE * store), (store), nullptr)
QV_FORWARD(X509_LOOKUP *, X509_STORE_add_lookup, (X509_STORE * store, X509_LOOKUP_METHOD *method), (store, method),
           nullptr)
QV_FORWARD(X509_LOOKUP_METHOD *, X509_LOOKUP_meth_new, (const char *name), (name), nullptr)
QV_FORWARD(int, X509_LOOKUP_meth_set_get_by_subject, (X509_LOOKUP_METHOD * method, X509_LOOKUP_get_by_subject_fn fn),
           (method, fn), 0)
QV_FORWARD(int, X509_LOOKUP_meth_set_free, (X509_LOOKUP_METHOD * method, void (*freeFn)(X509_LOOKUP *)),
           (method, freeFn), 0)
QV_FORWARD(int, X509_LOOKUP_set_method_data, (X509_LOOKUP * lookup, void *data), (lookup, data), 0)
QV_FORWARD(void *, X509_LOOKUP_get_method_data, (const X509_LOOKUP *lookup), (lookup), nullptr)
QV_FORWARD(X509_STORE *, X509_LOOKUP_get_store, (const X509_LOOKUP *lookup), (lookup), nullptr)
QV_FORWARD(int, X509_OBJECT_set1_X509, (X509_OBJECT * object, X509 *cert), (object, cert), 0)
QV_FORWARD(X509_NAME *, X509_get_subject_name, (const X509 *cert), (cert), nullptr)
QV_FORWARD(int, X509_NAME_cmp, (const X509_NAME *a, const X509_NAME *b), (a, b), -1)
QV_FORWARD(unsigned long, X509_NAME_hash_ex, (const X509_NAME *name, OSSL_LIB_CTX *ctx, const char *propq, int *ok),
           (name, ctx, propq, ok), 0)
QV_FORWARD(int, PEM_read_bio, (BIO * bp, char **name, char **header, unsigned char **data, long *len),
           (bp, name, header, data, len), 0)
QV_FORWARD_VOID(CRYPTO_free, (void *ptr, const char *file, int line), (ptr, file, line))
QV_FORWARD(int, ASN1_get_object, (const unsigned char **pp, long *plength, int *ptag, int *pclass, long omax),
           (pp, plength, ptag, pclass, omax), 0x80)
QV_FORWARD(X509_NAME *, d2i_X509_NAME, (X509_NAME * *name, const unsigned char **in, long length), (name, in, length),
           nullptr)
QV_FORWARD_VOID(X509_NAME_free, (X509_NAME * name), (name))
QV_FORWARD(X509 *, d2i_X509_AUX, (X509 * *cert, const unsigned char **in, long length), (cert, in, length), nullptr)

// Stacks (the typed sk_* helpers are inline over these)
QV_FORWARD(int, OPENSSL_sk_num, (const OPENSSL_STACK *stack), (stack), -1)
QV_FORWARD(void *, OPENSSL_sk_value, (const OPENSSL_STACK *stack, int i), (stack, i), nullptr)
QV_FORWARD_VOID(OPENSSL_sk_pop_free, (OPENSSL_STACK * stack, void (*freeFunc)(void *)), (stack, freeFunc))
