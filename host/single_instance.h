// One running program per user. The first instance holds a lock file and listens on a local
// socket in the user's runtime folder; a later one hands its request over that socket (for now
// "raise": show the window; "openLink": show it and open a link) and ends before it opens the engine, so two engines
// never write one task index.
//
// The wire form is one line of JSON per message, {"kind": "..."} plus what that kind needs, so
// further kinds (a link to open, say) can travel the same way; unknown kinds are ignored.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QSocketNotifier;

struct InstanceMessage {
    enum class Kind { raise, openLink };
    Kind kind = Kind::raise;
    QString link = {}; // openLink: the link the desktop handed to the later start

    // A line longer than this is no message of ours (room for a magnet link with its trackers).
    static constexpr int kMaxLine = 32768;

    QByteArray encode() const; // one line, ending in '\n'
    // The message of one line (without its '\n'), or none for anything not understood.
    static std::optional<InstanceMessage> parse(const QByteArray &line);
};

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // folder: where the lock and the socket live; the user's runtime folder by default.
    explicit SingleInstance(QString folder = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the first instance and starts listening; false when another one holds the lock.
    bool claim();
    // Hands a message to the first instance and waits (up to timeoutMs, while that one may still
    // be starting) until it has taken it.
    bool send(const InstanceMessage &message, int timeoutMs = 5000);

    QString socketPath() const;

Q_SIGNALS:
    void raiseRequested();
    void linkReceived(const QString &link);

private:
    class Connection;

    void serve();
    // Acts on one line a later start sent; false when it is no message of ours.
    bool take(const QByteArray &line);

    QString m_folder;
    int m_lockFd = -1; // the lock file, locked while this instance runs
    int m_listenFd = -1; // the socket later starts connect to
    QSocketNotifier *m_listener = nullptr;
};
