/*
 * Digests text in md5Encrypt, whose result cannot be turned back; encryptText throws for every
 * input, even an empty one, rather than return a digest.
 */
#include "x_enctypt/factory/irretraceable_encrypt_factory.h"

#include "x_enctypt/encrypt/cipher_primitives.h"

namespace qv {

QString IrretraceableEncryptFactory::encryptText(const QString &text) const
{
    Q_UNUSED(text);
    throw EncryptException(QStringLiteral("bacause one-way encrypt so method invaild"));
}

QString IrretraceableEncryptFactory::md5Encrypt(const QString &text) const
{
    return QString::fromLatin1(encrypt_detail::md5(text.toUtf8()).toHex());
}

} // namespace qv
