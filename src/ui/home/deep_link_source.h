// The links the desktop hands to the program (magnet:, ed2k:, ftp: ... through the .desktop
// file's MimeType schemes): the one the program was started with and every one a later start
// passes on over the single-instance socket. A link that comes before anyone listens is kept
// until the first listener.
//
//   DeepLinkSource::desktop()->listen(this, [](const QString &link) { ... });
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace qv {

class DeepLinkSource : public QObject
{
    Q_OBJECT
public:
    // Links kept without a listener are capped; the oldest go first.
    static constexpr int kMaxPending = 32;

    // The process-wide source the host feeds.
    static std::shared_ptr<DeepLinkSource> desktop();

    // fn gets the kept links at once, then every later link while owner lives.
    void listen(QObject *owner, std::function<void(const QString &)> fn);
    // A link from the desktop.
    void deliver(const QString &link);
    const QStringList &pending() const { return m_pending; }

private:
    struct Listener {
        QPointer<QObject> owner;
        std::function<void(const QString &)> fn;
    };
    std::vector<Listener> m_listeners;
    QStringList m_pending;
};

} // namespace qv
