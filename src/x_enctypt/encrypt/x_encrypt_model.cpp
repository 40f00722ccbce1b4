#include "x_enctypt/encrypt/x_encrypt_model.h"

#include "build_config.h"

#include <cstring>

namespace qv {

EncryptException::EncryptException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QCoro::Task<QString> XEncryptModel::encryptString(QString key, QString text)
{
    Q_UNUSED(key);
    co_return encryptText(text);
}

namespace encrypt_detail {

QByteArray configuredKey()
{
    return QByteArray(build::kSignKey, static_cast<qsizetype>(std::strlen(build::kSignKey)));
}

} // namespace encrypt_detail
} // namespace qv
