/*
 * Computes SHA-1 digests through OpenSSL, of bytes in memory or of a file read piece by piece. The
 * two coroutines hand the matching synchronous function to the work pool and await its future, so
 * both routes share the Sha1 helper.
 */
#include "hash/file_hash.h"

#include "base/work_pool.h"
#include "file_helper/regular_file.h"

#include <QFile>
#include <QFuture>
#include <qcoro/qcorofuture.h>

#include <openssl/evp.h>

#include <memory>

#include <unistd.h>

namespace qv {

namespace {

constexpr qint64 kPiece = 4 << 20;

// A failed step leaves ok false: later adds do nothing and hex() gives none. ctx must stay
// declared before ok, whose initialiser uses it. Call hex() once, last, since it finishes the
// context.
struct Sha1 {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) == 1;
    void add(const char *data, qint64 size) { ok = ok && EVP_DigestUpdate(ctx.get(), data, size_t(size)) == 1; }
    std::optional<QString> hex()
    {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (!ok || EVP_DigestFinal_ex(ctx.get(), out, &n) != 1)
            return std::nullopt;
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), int(n)).toHex());
    }
};

} // namespace

QString FileHash::sha1Hex(const QByteArray &bytes)
{
    Sha1 h;
    h.add(bytes.constData(), bytes.size());
    return h.hex().value_or(QString());
}

std::optional<QString> FileHash::sha1HexOfFile(const QString &path)
{
    // Hashed where it lies, never through a link, and a fifo at the name would hold this worker
    // (and the program's exit, which waits for it) for good.
    const int fd = RegularFile::openForReading(path);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    // The file owns the descriptor only once open succeeds; until then it must be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    Sha1 h;
    QByteArray piece(kPiece, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(piece.data(), kPiece);
        if (n < 0)
            return std::nullopt;
        // 0 marks the end, so an empty file gets the digest of no bytes.
        if (n == 0)
            break;
        h.add(piece.constData(), n);
    }
    return h.hex();
}

QCoro::Task<QString> FileHash::computeHash(QByteArray bytes)
{
    QFuture<QString> f = onWorkPool([bytes = std::move(bytes)] { return sha1Hex(bytes); });
    co_return co_await f;
}

QCoro::Task<std::optional<QString>> FileHash::hashFile(QString path)
{
    QFuture<std::optional<QString>> f = onWorkPool([path = std::move(path)] { return sha1HexOfFile(path); });
    co_return co_await f;
}

} // namespace qv
