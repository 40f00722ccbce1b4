// The one-way encryptor: an MD5 digest; it refuses to "encrypt".
#pragma once

#include "x_enctypt/encrypt/x_encrypt_model.h"

namespace qv {

class IrretraceableEncryptFactory : public XEncryptModel
{
public:
    // Always throws EncryptException("bacause one-way encrypt so method invaild").
    QString encryptText(const QString &text) const override;
    // The MD5 digest of the UTF-8 bytes of text as 32 lowercase hexadecimal digits.
    QString md5Encrypt(const QString &text) const;
};

} // namespace qv
