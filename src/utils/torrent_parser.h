// The torrent parser's library, a module of its own opened the first time a torrent file is
// turned into a magnet link (torrent_util.cpp): the parser's library is large and most runs
// never need it. The module has one entry point.
#pragma once

#include <cstddef>
#include <string>

namespace qv {

struct TorrentParse {
    enum Outcome { Ok, NotTorrent, NoV1Hash };
    Outcome outcome = NotTorrent;
    std::string name; // also for NoV1Hash
    std::string infoHash; // the v1 info hash, 40 lower-case hex digits
    std::string message; // why it failed
};

} // namespace qv

// Parses the bytes of a torrent file within the parser's own limits; never throws.
extern "C" void qv_torrent_parse(const char *bytes, std::size_t size, qv::TorrentParse *out);
// The largest file the parser takes, in bytes.
extern "C" long long qv_torrent_max_bytes();
