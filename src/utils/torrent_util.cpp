#include "utils/torrent_util.h"

#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>

#include <libtorrent/bdecode.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/torrent_info.hpp>

#include <exception>
#include <memory>

namespace qv {

namespace {

namespace lt = libtorrent;

TorrentMagnet failure(TorrentMagnet::Error error, QString message)
{
    TorrentMagnet t;
    t.error = error;
    t.message = std::move(message);
    return t;
}

// Runs on the worker.
TorrentMagnet readAndParse(const QString &path)
{
    const lt::load_torrent_limits limits;
    const qint64 cap = limits.max_buffer_size;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(TorrentMagnet::Error::notTorrent, QStringLiteral("cannot read: ") + file.errorString());
    if (file.size() > cap)
        return failure(TorrentMagnet::Error::tooLarge, QStringLiteral("larger than %1 bytes").arg(cap));
    // A device or pipe reports no size: one byte past the limit tells it apart all the same.
    const QByteArray bytes = file.read(cap + 1);
    if (bytes.size() > cap)
        return failure(TorrentMagnet::Error::tooLarge, QStringLiteral("larger than %1 bytes").arg(cap));
    if (file.error() != QFileDevice::NoError)
        return failure(TorrentMagnet::Error::notTorrent, QStringLiteral("cannot read: ") + file.errorString());

    lt::error_code ec;
    int errorPos = 0;
    const lt::bdecode_node root = lt::bdecode(lt::span<char const>(bytes.constData(), bytes.size()), ec, &errorPos,
                                              limits.max_decode_depth, limits.max_decode_tokens);
    if (ec)
        return failure(TorrentMagnet::Error::notTorrent, QString::fromStdString(ec.message()));
    const lt::torrent_info info(root, ec);
    if (ec)
        return failure(TorrentMagnet::Error::notTorrent, QString::fromStdString(ec.message()));

    TorrentMagnet t;
    t.name = QString::fromStdString(info.name());
    if (!info.info_hashes().has_v1()) {
        t.error = TorrentMagnet::Error::noV1Hash;
        t.message = QStringLiteral("no v1 info hash");
        return t;
    }
    const lt::sha1_hash &v1 = info.info_hashes().v1;
    t.infoHash = QString::fromLatin1(QByteArray(v1.data(), int(v1.size())).toHex());
    t.magnetLink = QStringLiteral("magnet:?xt=urn:btih:") + t.infoHash;
    return t;
}

} // namespace

qint64 TorrentUtil::maxFileBytes()
{
    return lt::load_torrent_limits{}.max_buffer_size;
}

QCoro::Task<TorrentMagnet> TorrentUtil::parseFile(QString path)
{
    // The result comes back through a shared slot; the promise only says when it is there.
    auto result = std::make_shared<TorrentMagnet>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, result, path] {
        // Nothing may escape a pool thread; the parser's own failures come as error codes.
        try {
            *result = readAndParse(path);
        } catch (const std::exception &e) {
            *result = failure(TorrentMagnet::Error::notTorrent, QString::fromLocal8Bit(e.what()));
        } catch (...) {
            *result = failure(TorrentMagnet::Error::notTorrent, QStringLiteral("unknown error"));
        }
        promise->finish();
    });
    co_await done;
    co_return std::move(*result);
}

} // namespace qv
