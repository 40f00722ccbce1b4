/*
 * Encrypts text with a public key and returns Base64, passing the key bytes on unchecked.
 */
#include "x_enctypt/factory/rsa_encrypt_factory.h"

#include "x_enctypt/encrypt/cipher_primitives.h"

namespace qv {

QString RSAEncryptFactory::encryptText(const QString &text) const
{
    return encryptWithPem(encrypt_detail::configuredKey(), text);
}

QString RSAEncryptFactory::encryptWithPem(const QByteArray &pemPublicKey, const QString &text)
{
    // The padding takes at least 11 bytes, so a 2048-bit key carries at most 245 UTF-8 bytes.
    return QString::fromLatin1(encrypt_detail::rsaPkcs1Encrypt(pemPublicKey, text.toUtf8()).toBase64());
}

} // namespace qv
