/*
 * Turns a torrent file into a magnet link through a parser module opened at run time. parseFile
 * sends readAndParse to the work pool, where the file is read within the module's own size limit,
 * its bytes are parsed, and the plain result is translated into a TorrentMagnet. The module's
 * function pointers sit in one static, shared by the worker and maxFileBytes.
 */
#include "utils/torrent_util.h"

#include "base/work_pool.h"

#include <QFile>

#include "base/module_beside.h"
#include "utils/torrent_parser.h"

#include <QLoggingCategory>

#include <dlfcn.h>

#include <exception>
#include <memory>

namespace qv {

namespace {

Q_LOGGING_CATEGORY(lcTorrent, "qv.torrent")

// The parser's module, opened on first use from beside this code's own file (the application
// library, or a test program), or from lib/ next to its bin/.
struct Parser {
    decltype(&::qv_torrent_parse) parse = nullptr;
    decltype(&::qv_torrent_max_bytes) maxBytes = nullptr;
};

const Parser &parser()
{
    // A local static is initialised once even when several threads arrive together. A failed load
    // is kept too: both pointers stay null and no later call tries again.
    static const Parser p = [] {
        Parser found;
        std::string errors;
        void *lib = openModuleBeside(reinterpret_cast<const void *>(&parser), "libqv_torrent_parser.so",
                                     {"qv_torrent_parse", "qv_torrent_max_bytes"}, &errors);
        if (!lib) {
            qCWarning(lcTorrent) << "the torrent parser cannot be loaded:" << errors.c_str();
            return found;
        }
        // dlsym returns an untyped pointer, so the signature comes from torrent_parser.h alone;
        // the module must be built against the same declarations.
        found.parse = reinterpret_cast<decltype(found.parse)>(::dlsym(lib, "qv_torrent_parse"));
        found.maxBytes = reinterpret_cast<decltype(found.maxBytes)>(::dlsym(lib, "qv_torrent_max_bytes"));
        return found;
    }();
    return p;
}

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
    const Parser &lt = parser();
    if (!lt.parse)
        return failure(TorrentMagnet::Error::notTorrent, QStringLiteral("the torrent parser is not available"));
    const qint64 cap = lt.maxBytes();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(TorrentMagnet::Error::notTorrent, QStringLiteral("cannot read: ") + file.errorString());
    // Turns away a file by its reported size before any of it is read into memory.
    if (file.size() > cap)
        return failure(TorrentMagnet::Error::tooLarge, QStringLiteral("larger than %1 bytes").arg(cap));
    // A device or pipe reports no size: one byte past the limit tells it apart all the same.
    const QByteArray bytes = file.read(cap + 1);
    // A file of exactly cap bytes passes: with a cap of 100, the read asks for 101 and gets 100.
    if (bytes.size() > cap)
        return failure(TorrentMagnet::Error::tooLarge, QStringLiteral("larger than %1 bytes").arg(cap));
    // A read that fails midway can still return some bytes, so the error state is checked before
    // they are parsed as a whole file.
    if (file.error() != QFileDevice::NoError)
        return failure(TorrentMagnet::Error::notTorrent, QStringLiteral("cannot read: ") + file.errorString());

    TorrentParse parsed;
    lt.parse(bytes.constData(), std::size_t(bytes.size()), &parsed);
    TorrentMagnet t;
    t.name = QString::fromStdString(parsed.name);
    t.message = QString::fromStdString(parsed.message);
    switch (parsed.outcome) {
    case TorrentParse::Ok:
        t.infoHash = QString::fromStdString(parsed.infoHash);
        t.magnetLink = QStringLiteral("magnet:?xt=urn:btih:") + t.infoHash;
        break;
    case TorrentParse::NoV1Hash:
        t.error = TorrentMagnet::Error::noV1Hash;
        break;
    case TorrentParse::NotTorrent:
        t.error = TorrentMagnet::Error::notTorrent;
        // The parser may have set the name before a later step threw; a file reported as no
        // torrent carries none.
        t.name.clear();
        break;
    }
    return t;
}

} // namespace

qint64 TorrentUtil::maxFileBytes()
{
    const Parser &lt = parser();
    // 0 means that the parser could not be loaded, not that there is no limit.
    return lt.maxBytes ? lt.maxBytes() : 0;
}

QCoro::Task<TorrentMagnet> TorrentUtil::parseFile(QString path)
{
    // The lambda keeps its own copy of path, since it runs on a pool thread.
    QCoro::Task<TorrentMagnet> parsing = movedFromWorkPool([path] {
        // Nothing may escape a pool thread; the parser's own failures come as error codes.
        try {
            return readAndParse(path);
        } catch (const std::exception &e) {
            return failure(TorrentMagnet::Error::notTorrent, QString::fromLocal8Bit(e.what()));
        } catch (...) {
            return failure(TorrentMagnet::Error::notTorrent, QStringLiteral("unknown error"));
        }
    });
    co_return co_await std::move(parsing);
}

} // namespace qv
