/*
 * Decodes a torrent's bytes with libtorrent behind a C interface and fills a result struct owned
 * by the caller. Bencode decoding comes first, then the torrent info is built from the decoded
 * tree, and each step can end the call early with a message. Exceptions stop at this boundary and
 * become NotTorrent.
 */
#include "utils/torrent_parser.h"

#include <libtorrent/bdecode.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/torrent_info.hpp>

#include <exception>

namespace lt = libtorrent;

extern "C" __attribute__((visibility("default"))) void qv_torrent_parse(const char *bytes, std::size_t size,
                                                                        qv::TorrentParse *out)
{
    // Nothing may escape into the caller's worker; the parser's own failures come as codes.
    try {
        const lt::load_torrent_limits limits;
        lt::error_code ec;
        int errorPos = 0;
        const lt::bdecode_node root = lt::bdecode(lt::span<char const>(bytes, std::ptrdiff_t(size)), ec, &errorPos,
                                                  limits.max_decode_depth, limits.max_decode_tokens);
        // The outcome is not written on this path or the next failure: both rely on the NotTorrent
        // a fresh TorrentParse starts with, so the caller passes a new one each time.
        if (ec) {
            out->message = ec.message();
            return;
        }
        const lt::torrent_info info(root, ec);
        if (ec) {
            out->message = ec.message();
            return;
        }
        out->name = info.name();
        if (!info.info_hashes().has_v1()) {
            out->outcome = qv::TorrentParse::NoV1Hash;
            out->message = "no v1 info hash";
            return;
        }
        const lt::sha1_hash &v1 = info.info_hashes().v1;
        static const char digits[] = "0123456789abcdef";
        for (const char c : v1) {
            // High half first: byte 0xa7 appends "a7", and the 20 bytes give 40 digits.
            out->infoHash += digits[(static_cast<unsigned char>(c) >> 4) & 0xf];
            out->infoHash += digits[static_cast<unsigned char>(c) & 0xf];
        }
        out->outcome = qv::TorrentParse::Ok;
    } catch (const std::exception &e) {
        out->outcome = qv::TorrentParse::NotTorrent;
        out->message = e.what();
    } catch (...) {
        out->outcome = qv::TorrentParse::NotTorrent;
        out->message = "unknown error";
    }
}

extern "C" __attribute__((visibility("default"))) long long qv_torrent_max_bytes()
{
    return lt::load_torrent_limits{}.max_buffer_size;
}
