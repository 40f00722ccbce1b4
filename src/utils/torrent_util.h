// A torrent file turned into a magnet link. The file is read and parsed on a worker, with the
// parser's own limits, so a large or hostile file never holds up the UI loop:
//
//   const TorrentMagnet t = co_await TorrentUtil::parseFile(path);
//   if (t.ok())
//       onParsed(t.name, t.magnetLink);                      // "magnet:?xt=urn:btih:<40 hex>"
//   else if (t.error == TorrentMagnet::Error::noV1Hash)
//       AppUtils::toast(QStringLiteral("文件格式不正确"));    // a v2-only torrent
//   else
//       throw std::runtime_error(t.message.toStdString());   // not a torrent, or too large
//
// The parser stays behind torrent_util.cpp (its headers cost seconds a file).
#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace qv {

struct TorrentMagnet {
    enum class Error {
        none,
        notTorrent, // unreadable, or the parser rejected it
        tooLarge, // larger than the parser takes; ends like a file the parser rejects, unread
        noV1Hash, // a valid torrent without a v1 info hash (v2 only): no magnet to give
    };
    Error error = Error::none;
    QString name; // the torrent's name (also for noV1Hash)
    QString infoHash; // the v1 info hash, 40 lower-case hex digits
    QString magnetLink; // "magnet:?xt=urn:btih:" followed by infoHash
    QString message; // why it failed, for the debug console

    bool ok() const { return error == Error::none; }
};

class TorrentUtil
{
public:
    // The largest file the parser takes, in bytes (its buffer limit).
    static qint64 maxFileBytes();
    // Reads and parses the file at path on a worker thread; completes on the caller's loop.
    static QCoro::Task<TorrentMagnet> parseFile(QString path);
};

} // namespace qv
