// AES-256-CBC with PKCS7 padding and a zero IV under the configured key; Base64 result.
// Deterministic on purpose: the request signature relies on the same text giving the same result.
#pragma once

#include "x_enctypt/encrypt/x_encrypt_model.h"

namespace qv {

class AESEncryptFactory : public XEncryptModel
{
public:
    QString encryptText(const QString &text) const override;
    // The same transform under an explicit 32-byte key.
    static QString encryptWithKey(const QByteArray &key, const QString &text);
};

} // namespace qv
