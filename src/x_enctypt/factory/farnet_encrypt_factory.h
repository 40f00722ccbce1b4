// Fernet token under the configured key (first 16 bytes sign, last 16 encrypt), with a zero IV;
// Base64 (standard alphabet) of the token bytes.
#pragma once

#include "x_enctypt/encrypt/x_encrypt_model.h"

namespace qv {

class FarnetEncryptFactory : public XEncryptModel
{
public:
    QString encryptText(const QString &text) const override; // stamped with the current time
    // The token for an explicit 32-byte key and time stamp (seconds since the epoch).
    static QString tokenAt(const QByteArray &key, const QString &text, qint64 seconds);
};

} // namespace qv
