/*
 * Encodes text as UTF-8, encrypts it and returns printable Base64; the member function only
 * supplies the configured key to the static one.
 */
#include "x_enctypt/factory/aes_encrypt_factory.h"

#include "x_enctypt/encrypt/cipher_primitives.h"

namespace qv {

QString AESEncryptFactory::encryptText(const QString &text) const
{
    return encryptWithKey(encrypt_detail::configuredKey(), text);
}

QString AESEncryptFactory::encryptWithKey(const QByteArray &key, const QString &text)
{
    if (key.size() != 32)
        throw EncryptException(QStringLiteral("AES-256 key must be 32 bytes, got %1").arg(key.size()));
    const QByteArray iv(16, '\0');
    // Padding adds 1 to 16 bytes, so 16 text bytes give 32 cipher bytes and 44 Base64 characters.
    return QString::fromLatin1(encrypt_detail::aesCbcEncrypt(key, iv, text.toUtf8()).toBase64());
}

} // namespace qv
