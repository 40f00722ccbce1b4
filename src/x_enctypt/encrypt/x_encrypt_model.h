// The encryptor interface and the errors of the encryptor package.
#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace qv {

// Failure of an encryptor: a refused operation or a primitive that failed (bad key, bad PEM).
// what() is the UTF-8 form of message().
class EncryptException : public std::runtime_error
{
public:
    explicit EncryptException(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The factory was asked for an encryptor of a type the kind does not produce.
class EncryptTypeError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

class XEncryptModel
{
public:
    virtual ~XEncryptModel() = default;

    // The encrypted form of text. The key argument is accepted for callers' sake and ignored:
    // every encryptor uses the configured key. Failures surface when the task is awaited.
    QCoro::Task<QString> encryptString(QString key, QString text);

    // The same result, synchronously; throws EncryptException on failure.
    virtual QString encryptText(const QString &text) const = 0;
};

namespace encrypt_detail {
// The configured 32-byte key: the bytes of the build setting's Base64 text, unless a
// SignKeyOverride is in place. Never printed or logged.
QByteArray configuredKey();
} // namespace encrypt_detail

// Puts other key bytes in place of the configured key for the life of the object, so tests can
// sign with known bytes through the real path.
class SignKeyOverride
{
public:
    explicit SignKeyOverride(QByteArray key);
    ~SignKeyOverride();
    SignKeyOverride(const SignKeyOverride &) = delete;
    SignKeyOverride &operator=(const SignKeyOverride &) = delete;
};

} // namespace qv
