/*
 * Each call works out its reply from the map at once and hands it to answer(), where the mode
 * decides whether it is delivered, replaced by a failure or held back.
 */
#include "fake_keyring.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace qv::test {

void FakeKeyring::answer(Done done, KeyringReply reply)
{
    ++calls;
    if (m_mode == Fails) {
        reply = KeyringReply{KeyringReply::Failed, {}, QStringLiteral("fake keyring refuses")};
    } else if (m_mode == Silent) {
        m_held.append({std::move(done), std::move(reply)});
        return;
    }
    // Answer later, from the event loop, as a real keyring does.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done = std::move(done), reply = std::move(reply)] { done(reply); },
        Qt::QueuedConnection);
}

void FakeKeyring::read(const QString &key, Done done)
{
    const auto it = entries.constFind(key);
    answer(std::move(done),
           it == entries.constEnd() ? KeyringReply{KeyringReply::NotFound, {}, {}}
                                    : KeyringReply{KeyringReply::Ok, *it, {}});
}

void FakeKeyring::write(const QString &key, const QString &value, Done done)
{
    // Only Answers mode changes the map, so a held write leaves entries untouched even when its Ok
    // reply is released later.
    if (m_mode == Answers)
        entries.insert(key, value);
    answer(std::move(done), KeyringReply{KeyringReply::Ok, {}, {}});
}

void FakeKeyring::remove(const QString &key, Done done)
{
    if (m_mode == Answers)
        entries.remove(key);
    answer(std::move(done), KeyringReply{KeyringReply::Ok, {}, {}});
}

void FakeKeyring::answerHeldCalls()
{
    // The list is emptied before any callback runs, so a callback that calls the keyring again
    // adds to a fresh list and not to the one being walked.
    const auto held = std::exchange(m_held, {});
    for (const auto &[done, reply] : held)
        done(reply);
}

} // namespace qv::test
