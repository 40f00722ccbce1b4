// Kinds of encryptor. The position of each value selects its factory, so the order is fixed.
#pragma once

namespace qv {

enum class KeyType : int {
    rsa = 0,
    fernet = 1,
    salsa20 = 2,
    aes = 3,
    unsupported = 4,
    md5 = 5,
};

} // namespace qv
