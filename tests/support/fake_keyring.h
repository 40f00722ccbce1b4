// A keyring backend for tests: answers from a map, fails every call, or never answers.
#pragma once

#include "platform/secure_store.h"

#include <QHash>
#include <QList>
#include <QString>

namespace qv::test {

class FakeKeyring : public KeyringBackend
{
public:
    enum Mode { Answers, Fails, Silent };

    explicit FakeKeyring(Mode mode = Answers) : m_mode(mode) { }

    void read(const QString &key, Done done) override;
    void write(const QString &key, const QString &value, Done done) override;
    void remove(const QString &key, Done done) override;

    void setMode(Mode mode) { m_mode = mode; }
    // Answers every call held back in Silent mode (as a keyring that wakes up too late).
    void answerHeldCalls();

    QHash<QString, QString> entries;
    int calls = 0;

private:
    void answer(Done done, KeyringReply reply);

    Mode m_mode;
    QList<std::pair<Done, KeyringReply>> m_held;
};

} // namespace qv::test
