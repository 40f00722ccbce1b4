// Salsa20 under the configured key with a zero 8-byte nonce; Base64 of the cipher bytes.
#pragma once

#include "x_enctypt/encrypt/x_encrypt_model.h"

namespace qv {

class Salsa20EncryptFactory : public XEncryptModel
{
public:
    QString encryptText(const QString &text) const override;
    static QString encryptWithKey(const QByteArray &key, const QString &text);
};

} // namespace qv
