/*
 * Encrypts and digests byte arrays through OpenSSL, and runs Salsa20 through a libsodium opened at
 * run time. Each call works on its own context and output buffer; what calls share is the fetched
 * algorithms and the loaded library, kept in function-local statics that are set up once. Failures
 * leave as EncryptException. prepareCiphers goes through the ordinary functions to fill the
 * OpenSSL statics ahead of the first real use.
 */
#include "x_enctypt/encrypt/cipher_primitives.h"

#include "x_enctypt/encrypt/x_encrypt_model.h"

#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rsa.h>
#include <sodium.h>

#include <dlfcn.h>

#include <memory>

namespace qv::encrypt_detail {
namespace {

// These deleters let unique_ptr own the OpenSSL objects, so a throw between two steps still frees
// them.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};
struct DecoderCtxFree {
    void operator()(OSSL_DECODER_CTX *c) const { OSSL_DECODER_CTX_free(c); }
};

// libsodium serves one cipher of a few requests, so it is opened the first time that cipher
// runs rather than loaded with the program.
struct Sodium {
    // decltype takes the signatures from sodium.h without using the symbols, so these pointers
    // need no linking against libsodium.
    decltype(&::sodium_init) init = nullptr;
    decltype(&::crypto_stream_salsa20_xor) salsa20Xor = nullptr;
};

const Sodium &sodium()
{
    // Runs once, even with several threads arriving together. A failed load is kept as well: the
    // library is not tried again in this process.
    static const Sodium loaded = [] {
        Sodium s;
        // RTLD_NOW makes unresolved symbols fail here rather than at a later call. The handle is
        // never closed, since the function pointers lead into the library.
        if (void *lib = ::dlopen("libsodium.so.23", RTLD_NOW | RTLD_LOCAL)) {
            s.init = reinterpret_cast<decltype(s.init)>(::dlsym(lib, "sodium_init"));
            s.salsa20Xor = reinterpret_cast<decltype(s.salsa20Xor)>(::dlsym(lib, "crypto_stream_salsa20_xor"));
        }
        // Both pointers or neither, so callers need to test only one of them.
        if (!s.init || !s.salsa20Xor)
            s = {};
        return s;
    }();
    return loaded;
}

const unsigned char *bytes(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}
// data() detaches a shared array first, so writes through this overload reach only this array's
// own buffer.
unsigned char *bytes(QByteArray &a)
{
    return reinterpret_cast<unsigned char *>(a.data());
}

// The implementations of the ciphers and digests signing uses, looked up once: the plain
// getters (EVP_aes_256_cbc(), EVP_md5()) have OpenSSL look them up again at every use, which
// is a good part of signing a short text. Those getters stay the fallback.
const EVP_CIPHER *aes256Cbc()
{
    // The fetched object is held until the process ends and is not freed. A failed fetch stays
    // null, and each call then takes the fallback.
    static const EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    return cipher ? cipher : EVP_aes_256_cbc();
}

const EVP_CIPHER *aes128Cbc()
{
    static const EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    return cipher ? cipher : EVP_aes_128_cbc();
}

const EVP_MD *md5Digest()
{
    static const EVP_MD *const md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md ? md : EVP_md5();
}

} // namespace

QByteArray aesCbcEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain)
{
    const EVP_CIPHER *cipher = nullptr;
    // The key length alone picks the cipher: 24 bytes, an AES-192 key, is refused.
    if (key.size() == 32)
        cipher = aes256Cbc();
    else if (key.size() == 16)
        cipher = aes128Cbc();
    else
        throw EncryptException(QStringLiteral("AES key must be 16 or 32 bytes, got %1").arg(key.size()));
    // OpenSSL gets only a pointer and reads 16 bytes from it, so a shorter array would be read
    // past its end.
    if (iv.size() != 16)
        throw EncryptException(QStringLiteral("AES initialisation vector must be 16 bytes"));

    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, bytes(key), bytes(iv)) != 1)
        throw EncryptException(QStringLiteral("AES initialisation failed"));
    // Padding adds 1 to 16 bytes, so 16 spare bytes are enough: 20 bytes of text become 32, 16
    // become 32, and none become 16.
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    int len = 0;
    int total = 0;
    // Writes whole blocks and holds back the rest. For 20 bytes it writes 16; the final call pads
    // the other 4 to a block and writes it behind them, at offset total.
    if (EVP_EncryptUpdate(ctx.get(), bytes(out), &len, bytes(plain), static_cast<int>(plain.size())) != 1)
        throw EncryptException(QStringLiteral("AES encryption failed"));
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), bytes(out) + total, &len) != 1)
        throw EncryptException(QStringLiteral("AES encryption failed"));
    total += len;
    out.truncate(total);
    return out;
}

void prepareCiphers()
{
    const QByteArray iv(16, '\0');
    // The results are dropped, as only the lookups count: the 16-byte key reaches aes128Cbc, the
    // 32-byte key aes256Cbc, and md5 fetches its digest. A failure is thrown to the caller.
    aesCbcEncrypt(QByteArray(16, '\0'), iv, QByteArrayLiteral("x"));
    aesCbcEncrypt(QByteArray(32, '\0'), iv, QByteArrayLiteral("x"));
    md5(QByteArrayLiteral("x"));
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data)
{
    // Room for the largest digest OpenSSL has; len then cuts it to the 32 raw bytes of SHA-256,
    // which are not hex text.
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()), bytes(data),
              static_cast<size_t>(data.size()), bytes(out), &len))
        throw EncryptException(QStringLiteral("HMAC-SHA256 failed"));
    out.truncate(len);
    return out;
}

QByteArray md5(const QByteArray &data)
{
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int len = 0;
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), bytes(out), &len, md5Digest(), nullptr) != 1)
        throw EncryptException(QStringLiteral("MD5 failed"));
    // Leaves the 16 raw bytes of MD5; empty data has a digest too.
    out.truncate(len);
    return out;
}

QByteArray salsa20Xor(const QByteArray &key, const QByteArray &nonce, const QByteArray &data)
{
    // The libsodium call takes bare pointers for key and nonce, so their lengths have to be
    // checked here.
    if (key.size() != crypto_stream_salsa20_KEYBYTES)
        throw EncryptException(
            QStringLiteral("Salsa20 key must be %1 bytes, got %2").arg(crypto_stream_salsa20_KEYBYTES).arg(key.size()));
    if (nonce.size() != crypto_stream_salsa20_NONCEBYTES)
        throw EncryptException(QStringLiteral("Salsa20 nonce must be %1 bytes").arg(crypto_stream_salsa20_NONCEBYTES));
    const Sodium &lib = sodium();
    if (!lib.init)
        throw EncryptException(QStringLiteral("libsodium could not be loaded"));
    // sodium_init may be called every time: it gives 0 the first time, 1 when already done, and a
    // negative value only on failure.
    if (lib.init() < 0)
        throw EncryptException(QStringLiteral("libsodium could not be initialised"));
    // A stream cipher adds no padding, so 10 bytes in give 10 bytes out. The same key and nonce
    // turn the output back into the data, and a nonce must not serve two texts under one key.
    QByteArray out(data.size(), Qt::Uninitialized);
    if (lib.salsa20Xor(bytes(out), bytes(data), static_cast<unsigned long long>(data.size()), bytes(nonce), bytes(key))
        != 0)
        throw EncryptException(QStringLiteral("Salsa20 encryption failed"));
    return out;
}

QByteArray rsaPkcs1Encrypt(const QByteArray &pemPublicKey, const QByteArray &plain)
{
    // The decoder accepts both "PUBLIC KEY" (SubjectPublicKeyInfo) and "RSA PUBLIC KEY" (PKCS #1).
    EVP_PKEY *raw = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, DecoderCtxFree> dctx(
        OSSL_DECODER_CTX_new_for_pkey(&raw, "PEM", nullptr, "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr));
    // The decoder moves this pointer and lowers the length as it reads, so it gets local copies.
    const unsigned char *data = bytes(pemPublicKey);
    size_t dataLen = static_cast<size_t>(pemPublicKey.size());
    // The result is judged by raw: if no key was decoded it stays null, and the check below
    // throws.
    if (dctx)
        OSSL_DECODER_from_data(dctx.get(), &data, &dataLen);
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(raw);
    if (!pkey || EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_RSA)
        throw EncryptException(QStringLiteral("RSA public key format is invalid: expected a PEM RSA public key"));

    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
        throw EncryptException(QStringLiteral("RSA encryption could not be set up"));
    size_t outLen = 0;
    // With a null output this call only reports the size needed, such as 256 bytes for a 2048-bit
    // key.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &outLen, bytes(plain), static_cast<size_t>(plain.size())) != 1)
        throw EncryptException(QStringLiteral("RSA encryption failed"));
    QByteArray out(static_cast<qsizetype>(outLen), Qt::Uninitialized);
    // This padding takes at least 11 bytes, so a 2048-bit key accepts at most 245 bytes of text.
    // Its filler is random, so equal texts give different results.
    if (EVP_PKEY_encrypt(ctx.get(), bytes(out), &outLen, bytes(plain), static_cast<size_t>(plain.size())) != 1)
        throw EncryptException(QStringLiteral("RSA encryption failed: the text may be too long for the key"));
    out.truncate(static_cast<qsizetype>(outLen));
    return out;
}

} // namespace qv::encrypt_detail
