/*
 * Turns file ids and paths into the forms the transfer engine takes, and routes its stream status
 * into shared state. Both address functions escape the path themselves, so callers pass it
 * unescaped. StreamStatusSlot registers a handler for its session when built and an empty one when
 * destroyed, through the same function.
 */
#include "ui/cloud/render/player/player_addresses.h"

#include "framework/state.h"
#include "tessik/nativee_global.h"
#include "utils/player_manager.h"

#include <QUrl>

namespace qv {

// Id 1 gives 11601. Id -1 is taken as 2^64 - 1: the halves of its product XOR to all ones, the
// fold clears the low 32 bits, and the result is 0.
qint64 playerIdHash(qint64 id)
{
    const unsigned __int128 p = static_cast<unsigned __int128>(static_cast<quint64>(id)) * 11601u;
    quint64 h = static_cast<quint64>(p) ^ static_cast<quint64>(p >> 64);
    h ^= h >> 32;
    return static_cast<qint64>(h & 0x3FFFFFFF);
}

QString encodeUriComponent(const QString &text)
{
    // toPercentEncoding keeps letters, digits and - . _ ~ already.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

QString localStreamUrl(const QString &localPath, qint64 session)
{
    return NativeeGlobal::zeltSessionGetStreamUrl(QString(), encodeUriComponent(localPath), session, QString());
}

QString cloudStreamUrl(const QString &serverCloudFileId, const QString &path, qint64 session, const QString &token)
{
    return NativeeGlobal::zeltSessionGetStreamUrl(serverCloudFileId, encodeUriComponent(path), session, token);
}

StreamStatusSlot::StreamStatusSlot(ProviderContainer &container, qint64 session, Register registerHandler)
    : m_register(registerHandler ? std::move(registerHandler) : Register([](std::function<void(int, int)> h, qint64 s) {
          NativeeGlobal::zeltSessionSetStreamStatusCallback(std::move(h), s);
      })),
      m_session(session)
{
    // The container outlives every player screen.
    ProviderContainer *c = &container;
    // The handler captures the container and not this slot, so it does not depend on the slot's
    // lifetime.
    m_register([c](int status, int value) { write(*c, status, value); }, m_session);
}

StreamStatusSlot::~StreamStatusSlot()
{
    m_register({}, m_session);
}

void StreamStatusSlot::write(ProviderContainer &container, int status, int value)
{
    container.notifier(playerRequestStateProvider).setState(PlayerReqestState{status, value});
}

} // namespace qv
