// The encryptor package: known vectors computed outside this program (openssl enc, md5sum, the
// Python Fernet implementation, a reference Salsa20), the factory's kinds and its error texts.
#include "x_enctypt/encrypt/encrypt_helper.h"
#include "x_enctypt/factory/aes_encrypt_factory.h"
#include "x_enctypt/factory/farnet_encrypt_factory.h"
#include "x_enctypt/factory/irretraceable_encrypt_factory.h"
#include "x_enctypt/factory/rsa_encrypt_factory.h"
#include "x_enctypt/factory/salsa20_encrypt_factory.h"

#include "await_task.h"
#include "build_config.h"

#include <QByteArray>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace qv;

namespace {

// Exactly 32 bytes, the length the AES, Fernet and Salsa20 vectors below need. Fernet signs with
// the first 16 bytes and encrypts with the last 16, and the halves differ here, so mixing them up
// changes the token. The expected texts hold for this key alone: change one character and they
// must all be computed again.
const QByteArray kTestKey("0123456789abcdefFEDCBA9876543210");

// Decodes the build setting directly instead of asking configuredKey(), so it still gives the
// configured bytes while a SignKeyOverride is in place.
QByteArray signKey()
{
    return QByteArray::fromBase64(QByteArray(build::kSignKeyBase64));
}

// Runs encryptString to completion and returns its result or rethrows its failure.
QString awaitEncrypt(XEncryptModel &model, const QString &key, const QString &text)
{
    return test::awaitTask(model.encryptString(key, text));
}

// Catches EncryptException alone; any other exception leaves through here and fails the test. When
// nothing is thrown, the marker text comes back, which equals no expected message, so the
// comparison fails readably.
QString thrownMessage(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EncryptException &e) {
        return e.message();
    }
    return QStringLiteral("<no exception>");
}

} // namespace

// The texts cover the padding cases. Empty text still gives one block (16 bytes, 24 Base64
// characters), the four Chinese characters are 12 UTF-8 bytes and fit one block, and 16 bytes of
// text grow to 32 (44 characters).
TEST(AesEncrypt, KnownVectors)
{
    // printf '%s' TEXT | openssl enc -aes-256-cbc -K <hex of kTestKey> -iv 0...0 -nosalt | base64
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"", "XwvtpjCqv21yxzl7e36KzQ=="},
        {"hello", "t/hSRDM4vGMFAt09Box2Mg=="},
        {"appName=qv&time=1700000000", "I1OnOrkwP0hUM5n5QTCbsicqp510kSc75/jbzj4t4LE="},
        {"中文签名", "Lvhp1UZQpfeYflHVG+Xmvw=="},
        {"0123456789ABCDEF", "HUKmp6e5H7ruj4x7ExFZpVo8y8E6ZrmAn6sIvV+5Tf8="}, // full block gains a padding block
    };
    for (const auto &c : cases)
        EXPECT_EQ(AESEncryptFactory::encryptWithKey(kTestKey, QString::fromUtf8(c.text)), QLatin1String(c.expected))
            << c.text;
}

// Three different key arguments, one of them empty, must give the same cipher text for the same
// text, across two factory objects.
TEST(AesEncrypt, FactoryUsesConfiguredKeyIgnoresKeyArgumentAndIsDeterministic)
{
    auto a = EncryptHelper::enctyptFactory(KeyType::aes);
    auto b = EncryptHelper::enctyptFactory(KeyType::aes);
    ASSERT_NE(a.get(), b.get()); // a new object per request
    const QString text = QStringLiteral("a=1&b=2&other=x");
    const QString first = awaitEncrypt(*a, QStringLiteral("ignored"), text);
    EXPECT_EQ(first, AESEncryptFactory::encryptWithKey(signKey(), text));
    EXPECT_EQ(awaitEncrypt(*b, QStringLiteral("another key"), text), first);
    EXPECT_EQ(awaitEncrypt(*a, QString(), text), first);

    const QString empty = awaitEncrypt(*a, QString(), QString());
    // Empty text is padded to one 16-byte block, and Base64 writes 16 bytes as 24 characters.
    EXPECT_EQ(empty.size(), 24);
    EXPECT_EQ(QByteArray::fromBase64(empty.toLatin1()).size(), 16);
}

TEST(ConfiguredKey, IsTheBytesOfTheBase64SettingUnlessOverridden)
{
    // 32 bytes are ten groups of three and two bytes over, so eleven groups of four characters:
    // 44.
    EXPECT_EQ(std::strlen(build::kSignKeyBase64), 44u);
    EXPECT_EQ(encrypt_detail::configuredKey().size(), 32);
    // Encoding back catches stray characters in the setting, which fromBase64 would skip without
    // an error.
    EXPECT_EQ(encrypt_detail::configuredKey().toBase64(), QByteArray(build::kSignKeyBase64));

    auto aes = EncryptHelper::enctyptFactory(KeyType::aes);
    const QString text = QStringLiteral("page0&size30");
    // Taken before the override, as the value that must differ inside the block and come back
    // after it.
    const QString underConfigured = aes->encryptText(text);
    {
        // Bytes of any value, zero and high bytes included.
        const QByteArray key = QByteArray::fromHex("00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff");
        // Acts until the end of the enclosing block. The aes object was made earlier, so the
        // checks below also show that the key is read at each encryption and not kept from
        // construction.
        const SignKeyOverride keyInPlace(key);
        EXPECT_EQ(encrypt_detail::configuredKey(), key);
        EXPECT_EQ(aes->encryptText(text), AESEncryptFactory::encryptWithKey(key, text));
        EXPECT_NE(aes->encryptText(text), underConfigured);
    }
    EXPECT_EQ(encrypt_detail::configuredKey(), signKey());
    EXPECT_EQ(aes->encryptText(text), underConfigured);
}

// One byte short and empty: neither may be padded or cut to fit, both must throw.
TEST(AesEncrypt, WrongKeyLengthIsAnError)
{
    EXPECT_THROW(AESEncryptFactory::encryptWithKey(QByteArray(31, 'k'), QStringLiteral("x")), EncryptException);
    EXPECT_THROW(AESEncryptFactory::encryptWithKey(QByteArray(), QStringLiteral("x")), EncryptException);
}

TEST(Md5Encrypt, DigestsAndRefusesToEncrypt)
{
    // The typed form of enctyptFactory returns the concrete class, which is needed here to call
    // md5Encrypt.
    auto md5 = EncryptHelper::enctyptFactory<IrretraceableEncryptFactory>(KeyType::md5);
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"hello", "5d41402abc4b2a76b9719d911017c592"},
        {"中文签名", "ff7cc2fe46e4f5c086fa942f0d300d9a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(md5->md5Encrypt(QString::fromUtf8(c.text)), QLatin1String(c.expected));

    const QRegularExpression lowerHex(QStringLiteral("^[0-9a-f]{32}$"));
    EXPECT_TRUE(lowerHex.match(md5->md5Encrypt(QStringLiteral("XYZ/+=\u00e9"))).hasMatch());

    // encryptString is common to every kind, so the one-way kind has to refuse it with an
    // exception. The text is compared word for word, spelling included.
    EXPECT_EQ(thrownMessage([&] { awaitEncrypt(*md5, QString(), QStringLiteral("x")); }),
              QStringLiteral("bacause one-way encrypt so method invaild"));
}

TEST(EncryptHelper, KindsAndErrors)
{
    // The returned pointer is a temporary that lives until the end of the whole statement, so the
    // object still exists while dynamic_cast looks at it.
    EXPECT_NE(dynamic_cast<RSAEncryptFactory *>(EncryptHelper::enctyptFactory(KeyType::rsa).get()), nullptr);
    EXPECT_NE(dynamic_cast<FarnetEncryptFactory *>(EncryptHelper::enctyptFactory(KeyType::fernet).get()), nullptr);
    EXPECT_NE(dynamic_cast<Salsa20EncryptFactory *>(EncryptHelper::enctyptFactory(KeyType::salsa20).get()), nullptr);
    EXPECT_NE(dynamic_cast<AESEncryptFactory *>(EncryptHelper::enctyptFactory(KeyType::aes).get()), nullptr);
    EXPECT_NE(dynamic_cast<IrretraceableEncryptFactory *>(EncryptHelper::enctyptFactory(KeyType::md5).get()), nullptr);

    const QString noFactory = QStringLiteral("EnctyptFactory没有当前类型的工厂");
    EXPECT_EQ(thrownMessage([] { EncryptHelper::enctyptFactory(KeyType::unsupported); }), noFactory);
    // A number cast to KeyType must end in the same error as the unsupported kind.
    EXPECT_EQ(thrownMessage([] { EncryptHelper::enctyptFactory(static_cast<KeyType>(9)); }), noFactory);

    // The kind exists but is not the class asked for: this has its own exception type, and no null
    // pointer comes back.
    EXPECT_THROW(EncryptHelper::enctyptFactory<IrretraceableEncryptFactory>(KeyType::aes), EncryptTypeError);
}

TEST(FernetEncrypt, KnownTokens)
{
    // Python cryptography: Fernet(urlsafe_b64(key))._encrypt_from_parts(text, time, 16 zero bytes),
    // re-encoded in the standard Base64 alphabet.
    EXPECT_EQ(
        FarnetEncryptFactory::tokenAt(kTestKey, QStringLiteral("hello"), 1700000000),
        QStringLiteral(
            "gAAAAABlU/EAAAAAAAAAAAAAAAAAAAAAAErpuOXvB8ViQfZ/joEF4nxj/q8k7YT6yuaoobAtxhnJHZY6PHEppVdMWgGTuM8H3A=="));
    EXPECT_EQ(
        FarnetEncryptFactory::tokenAt(kTestKey, QString::fromUtf8("中文"), 0),
        QStringLiteral(
            "gAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAJc1/1CDny60XAXwkdYvWByxevEoJ0L6hXUPqERsCGssrDlLtQbURwHuxugHZKgbLA=="));

    auto fernet = EncryptHelper::enctyptFactory(KeyType::fernet);
    const QByteArray token =
        QByteArray::fromBase64(awaitEncrypt(*fernet, QString(), QStringLiteral("hello")).toLatin1());
    // Version byte, 8 bytes of time, 16 of IV, one 16-byte block for the padded "hello", and a
    // 32-byte HMAC: 73 bytes.
    ASSERT_EQ(token.size(), 1 + 8 + 16 + 16 + 32);
    // Where char is signed, the byte 0x80 reads as -128 and would never equal 128, hence the cast.
    EXPECT_EQ(static_cast<unsigned char>(token[0]), 0x80);
}

TEST(Salsa20Encrypt, KnownVectors)
{
    // A reference Salsa20/20 in Python, key kTestKey, nonce of 8 zero bytes, counter from 0.
    EXPECT_EQ(Salsa20EncryptFactory::encryptWithKey(kTestKey, QStringLiteral("hello")), QStringLiteral("uHZHySY="));
    // A stream cipher adds no padding: 12 UTF-8 bytes stay 12 bytes, which is 16 Base64 characters
    // with no "=" at the end.
    EXPECT_EQ(Salsa20EncryptFactory::encryptWithKey(kTestKey, QString::fromUtf8("中文签名")),
              QStringLiteral("NKuGQ99+9MOcB/dW"));
    // More than one 64-byte block: the counter must advance.
    EXPECT_EQ(Salsa20EncryptFactory::encryptWithKey(kTestKey, QString(100, QLatin1Char('x'))),
              QStringLiteral("qGtT3TGBaxZamh+jj0g1a2zUmqbrAYcAoykfDS3iRq/Pe0Uq26RBlyKCvE+sLrwXaqN3aEr3FCcrwo0Kt8qy42gP"
                             "fDQLbb7SVZOD6GoF0zxzfXuC6dWZQXKseWQjNagbe2mrBg=="));
    // Salsa20 itself also defines 16-byte keys, but this package must refuse them.
    EXPECT_THROW(Salsa20EncryptFactory::encryptWithKey(QByteArray(16, 'k'), QStringLiteral("x")), EncryptException);

    auto salsa = EncryptHelper::enctyptFactory(KeyType::salsa20);
    EXPECT_EQ(awaitEncrypt(*salsa, QString(), QStringLiteral("hello")),
              Salsa20EncryptFactory::encryptWithKey(signKey(), QStringLiteral("hello")));
}

// PKCS#1 padding for encryption is random, so no fixed cipher text can be expected. The test makes
// a key pair, encrypts with the public half and decrypts with OpenSSL directly.
TEST(RsaEncrypt, EncryptsUnderPemKeyAndRejectsTheConfiguredKeyText)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(EVP_RSA_gen(2048), &EVP_PKEY_free);
    ASSERT_TRUE(pkey);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    ASSERT_EQ(PEM_write_bio_PUBKEY(bio.get(), pkey.get()), 1);
    char *pemData = nullptr;
    const long pemLen = BIO_get_mem_data(bio.get(), &pemData);
    // BIO_get_mem_data gives a pointer into the BIO's own buffer, without a terminating zero; this
    // copies the bytes by length.
    const QByteArray pem(pemData, pemLen);

    const QString cipher = RSAEncryptFactory::encryptWithPem(pem, QString::fromUtf8("秘密 text"));
    const QByteArray cipherBytes = QByteArray::fromBase64(cipher.toLatin1());
    // RSA output is as long as the modulus whatever the text: 2048 bits are 256 bytes.
    ASSERT_EQ(cipherBytes.size(), 256);

    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr),
                                                                    &EVP_PKEY_CTX_free);
    ASSERT_EQ(EVP_PKEY_decrypt_init(ctx.get()), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING), 1);
    unsigned char plain[256];
    // Goes in as the room in the buffer and comes back as the length of the text, here 11 bytes,
    // which is why the comparison below uses it.
    size_t plainLen = sizeof plain;
    ASSERT_EQ(EVP_PKEY_decrypt(ctx.get(), plain, &plainLen,
                               reinterpret_cast<const unsigned char *>(cipherBytes.constData()),
                               static_cast<size_t>(cipherBytes.size())),
              1);
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char *>(plain), static_cast<qsizetype>(plainLen)),
              QString::fromUtf8("秘密 text"));

    EXPECT_THROW(RSAEncryptFactory::encryptWithPem(QByteArray("not a key"), QStringLiteral("x")), EncryptException);
    // Through the factory no PEM is passed in, and awaitEncrypt must rethrow the failure.
    auto rsa = EncryptHelper::enctyptFactory(KeyType::rsa);
    EXPECT_THROW(awaitEncrypt(*rsa, QString(), QStringLiteral("x")), EncryptException);
}
