// RSA (PKCS #1 v1.5) public-key encryption; Base64 of the cipher bytes.
// No public key ships with the program: the encryptor is handed the configured key text, which
// is no PEM, so every use of it fails with a key-format error. Nothing in the program calls it.
#pragma once

#include "x_enctypt/encrypt/x_encrypt_model.h"

namespace qv {

class RSAEncryptFactory : public XEncryptModel
{
public:
    QString encryptText(const QString &text) const override;
    // Encryption under an explicit PEM public key.
    static QString encryptWithPem(const QByteArray &pemPublicKey, const QString &text);
};

} // namespace qv
