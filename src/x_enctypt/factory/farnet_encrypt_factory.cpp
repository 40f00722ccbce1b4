/*
 * Builds a signed, time-stamped token in one growing byte buffer: the member function supplies key
 * and clock, and tokenAt, given both, yields the same token for the same input.
 */
#include "x_enctypt/factory/farnet_encrypt_factory.h"

#include "x_enctypt/encrypt/cipher_primitives.h"

#include <QDateTime>

namespace qv {

QString FarnetEncryptFactory::encryptText(const QString &text) const
{
    return tokenAt(encrypt_detail::configuredKey(), text, QDateTime::currentSecsSinceEpoch());
}

QString FarnetEncryptFactory::tokenAt(const QByteArray &key, const QString &text, qint64 seconds)
{
    if (key.size() != 32)
        throw EncryptException(QStringLiteral("Fernet key must be 32 bytes, got %1").arg(key.size()));
    const QByteArray signingKey = key.left(16);
    const QByteArray encryptionKey = key.mid(16);
    const QByteArray iv(16, '\0');

    // version 0x80 | time (64-bit big-endian) | IV | ciphertext | HMAC-SHA256 of all before it
    QByteArray token;
    token.append(char(0x80));
    const auto t = static_cast<quint64>(seconds);
    // Highest byte first: 258 seconds (0x102) appends six zero bytes, then 01 and 02.
    for (int shift = 56; shift >= 0; shift -= 8)
        token.append(char((t >> shift) & 0xff));
    token.append(iv);
    token.append(encrypt_detail::aesCbcEncrypt(encryptionKey, iv, text.toUtf8()));
    // The digest is computed before append changes the buffer, so it covers exactly the bytes so
    // far; signing must stay the last step.
    token.append(encrypt_detail::hmacSha256(signingKey, token));
    return QString::fromLatin1(token.toBase64());
}

} // namespace qv
