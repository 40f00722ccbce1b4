/*
 * Maps each key kind to a newly built encryptor that the caller owns; enctyptFactory in the header
 * calls create and then narrows the result to the requested type.
 */
#include "x_enctypt/encrypt/encrypt_helper.h"

#include "x_enctypt/factory/aes_encrypt_factory.h"
#include "x_enctypt/factory/farnet_encrypt_factory.h"
#include "x_enctypt/factory/irretraceable_encrypt_factory.h"
#include "x_enctypt/factory/rsa_encrypt_factory.h"
#include "x_enctypt/factory/salsa20_encrypt_factory.h"

namespace qv {

std::unique_ptr<XEncryptModel> EncryptHelper::create(KeyType kind)
{
    switch (kind) {
    case KeyType::rsa:
        return std::make_unique<RSAEncryptFactory>();
    case KeyType::fernet:
        return std::make_unique<FarnetEncryptFactory>();
    case KeyType::salsa20:
        return std::make_unique<Salsa20EncryptFactory>();
    case KeyType::aes:
        return std::make_unique<AESEncryptFactory>();
    case KeyType::md5:
        return std::make_unique<IrretraceableEncryptFactory>();
    // Shares the throw below with values outside the enum, so create never returns null.
    case KeyType::unsupported:
        break;
    }
    throw EncryptException(QStringLiteral("EnctyptFactory没有当前类型的工厂"));
}

} // namespace qv
