/*
 * Holds what the encryptors share: the error type's text conversion, the awaitable form of
 * encryptText, and the key lookup, where an override goes before the build's key.
 */
#include "x_enctypt/encrypt/x_encrypt_model.h"

#include "build_config.h"

#include <optional>

namespace qv {

EncryptException::EncryptException(const QString &message) : std::runtime_error(message.toStdString()) { }

QCoro::Task<QString> XEncryptModel::encryptString(QString key, QString text)
{
    Q_UNUSED(key);
    // Nothing is awaited here, so the encryption itself blocks the thread that runs it.
    co_return encryptText(text);
}

namespace encrypt_detail {
namespace {

std::optional<QByteArray> &keyOverride()
{
    static std::optional<QByteArray> key;
    return key;
}

} // namespace

QByteArray configuredKey()
{
    if (const auto &key = keyOverride())
        return *key;
    // Configure accepts only the Base64 text of 32 bytes, so this cannot fail.
    static const QByteArray key = QByteArray::fromBase64(QByteArray(build::kSignKeyBase64));
    return key;
}

} // namespace encrypt_detail

SignKeyOverride::SignKeyOverride(QByteArray key)
{
    // There is one slot per process and no stack: the end of any override clears it, so only one
    // may live at a time.
    encrypt_detail::keyOverride() = std::move(key);
}

SignKeyOverride::~SignKeyOverride()
{
    encrypt_detail::keyOverride().reset();
}
} // namespace qv
