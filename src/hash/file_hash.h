// SHA-1 digests of update packages, computed on a worker so the window keeps painting while a
// package of hundreds of megabytes is checked.
//
//   const QString digest = co_await FileHash::computeHash(bytes);  // 40 lower-case hex digits
//   const std::optional<QString> d = co_await FileHash::hashFile(path);  // read in pieces
#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class FileHash
{
public:
    // The digest of bytes, as 40 lower-case hexadecimal digits.
    static QCoro::Task<QString> computeHash(QByteArray bytes);
    // The digest of the file at path, read in pieces (never whole into memory); none when it
    // cannot be read or is no regular file (a link at the name, a fifo, a device, a folder).
    static QCoro::Task<std::optional<QString>> hashFile(QString path);

    // The same work on the calling thread.
    static QString sha1Hex(const QByteArray &bytes);
    static std::optional<QString> sha1HexOfFile(const QString &path);
};

} // namespace qv
