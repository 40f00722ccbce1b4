// How the video player names files to the transfer engine: the id hash that older local download
// records are stored under, the URI-component form of paths, the engine's stream address, and the
// engine's one stream-status slot while a player lives.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace qv {

class ProviderContainer;

// Older local download records are stored under this hash of the file id: h = the low XOR the high
// half of the 128-bit product of the id and 11601; h XOR (h >> 32); its low 30 bits. A negative
// id is taken by its 64-bit pattern.
qint64 playerIdHash(qint64 id);

// Letters, digits and - _ . ! ~ * ' ( ) stay; every other character becomes the percent-escaped
// bytes of its UTF-8 form.
QString encodeUriComponent(const QString &text);

// The address of a finished local copy at localPath: no cloud id, no token.
QString localStreamUrl(const QString &localPath, qint64 session);
// The address of a cloud file through the relay; path names it (its title at least).
QString cloudStreamUrl(const QString &serverCloudFileId, const QString &path, qint64 session, const QString &token);

// While it lives, the engine's stream status goes to playerRequestStateProvider; on its end the
// slot is emptied, and later events are dropped until the next player takes it.
class StreamStatusSlot
{
public:
    using Register = std::function<void(std::function<void(int, int)>, qint64)>;

    StreamStatusSlot(ProviderContainer &container, qint64 session, Register registerHandler = {});
    ~StreamStatusSlot();
    StreamStatusSlot(const StreamStatusSlot &) = delete;
    StreamStatusSlot &operator=(const StreamStatusSlot &) = delete;

    // What the handler does with an event (the player's zeltStreamStatusCallback).
    static void write(ProviderContainer &container, int status, int value);

private:
    Register m_register;
    qint64 m_session;
};

} // namespace qv
