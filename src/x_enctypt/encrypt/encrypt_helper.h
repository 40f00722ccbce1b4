// Hands out encryptors by kind; every request yields a new object.
#pragma once

#include "x_enctypt/encrypt/x_encrypt_model.h"
#include "x_enctypt/enums/key_type.h"

#include <memory>
#include <string>
#include <type_traits>

namespace qv {

class EncryptHelper
{
public:
    // A new encryptor of the given kind, as T. Throws EncryptException with
    // "EnctyptFactory没有当前类型的工厂" for a kind without an encryptor, and EncryptTypeError
    // when the encryptor of that kind is not a T.
    template <class T = XEncryptModel> static std::unique_ptr<T> enctyptFactory(KeyType kind)
    {
        static_assert(std::is_base_of_v<XEncryptModel, T>, "encryptors derive from XEncryptModel");
        std::unique_ptr<XEncryptModel> model = create(kind);
        if constexpr (std::is_same_v<T, XEncryptModel>) {
            return model;
        } else {
            T *typed = dynamic_cast<T *>(model.get());
            if (!typed)
                throw EncryptTypeError("EnctyptFactory: the encryptor of kind " + std::to_string(static_cast<int>(kind))
                                       + " is not of the requested type");
            model.release();
            return std::unique_ptr<T>(typed);
        }
    }

private:
    static std::unique_ptr<XEncryptModel> create(KeyType kind);
};

} // namespace qv
