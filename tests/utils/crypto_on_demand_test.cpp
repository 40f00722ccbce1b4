// libcrypto opens at its first use; without it the program goes on and every digest, cipher and
// certificate read fails as OpenSSL reports failure. The case runs in a fresh child process,
// where nothing has opened libcrypto yet.
#include "base/crypto_on_demand.h"
#include "hash/file_hash.h"
#include "http/curl_multi.h"
#include "x_enctypt/encrypt/cipher_primitives.h"
#include "x_enctypt/encrypt/x_encrypt_model.h"

#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace qv {
namespace {

template <typename F> bool refuses(F f)
{
    try {
        f();
    } catch (const EncryptException &) {
        return true;
    }
    return false;
}

// Every call the program makes gives OpenSSL's failure, and nothing crashes.
bool failsWithoutTheLibrary()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.apk"));
    QFile f(path);
    bool ok = f.open(QIODevice::WriteOnly) && f.write("abc") == 3;
    f.close();
    ok &= !crypto_on_demand::available();
    unsigned char buf[16];
    ok &= RAND_bytes(buf, sizeof buf) == 0;
    ok &= EVP_sha1() == nullptr && EVP_MD_CTX_new() == nullptr;
    ok &= FileHash::sha1Hex(QByteArrayLiteral("abc")).isEmpty();
    ok &= FileHash::sha1HexOfFile(path) == std::nullopt;
    const QByteArray key(32, 'k'), iv(16, 'i');
    ok &= refuses([&] { encrypt_detail::aesCbcEncrypt(key, iv, QByteArrayLiteral("x")); });
    ok &= refuses([&] { encrypt_detail::hmacSha256(key, QByteArrayLiteral("x")); });
    ok &= refuses([&] { encrypt_detail::md5(QByteArrayLiteral("x")); });
    ok &= refuses([&] { encrypt_detail::rsaPkcs1Encrypt("-----BEGIN PUBLIC KEY-----", "x"); });
    ok &= ExtraCa::fromFile(path) == nullptr;
    return ok;
}

TEST(CryptoOnDemand, WithoutTheLibraryEveryCallFailsAndSaysWhy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            crypto_on_demand::setLibraryNames({"libcrypto-not-installed.so.3"});
            std::exit(failsWithoutTheLibrary() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "libcrypto cannot be loaded: .*libcrypto-not-installed.so.3");
}

} // namespace
} // namespace qv
