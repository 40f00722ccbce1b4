/*
 * Encrypts text with a stream cipher, which adds no padding: 5 UTF-8 bytes give 5 cipher bytes and
 * 8 Base64 characters.
 */
#include "x_enctypt/factory/salsa20_encrypt_factory.h"

#include "x_enctypt/encrypt/cipher_primitives.h"

namespace qv {

QString Salsa20EncryptFactory::encryptText(const QString &text) const
{
    return encryptWithKey(encrypt_detail::configuredKey(), text);
}

QString Salsa20EncryptFactory::encryptWithKey(const QByteArray &key, const QString &text)
{
    const QByteArray nonce(8, '\0');
    return QString::fromLatin1(encrypt_detail::salsa20Xor(key, nonce, text.toUtf8()).toBase64());
}

} // namespace qv
