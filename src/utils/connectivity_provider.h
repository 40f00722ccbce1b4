// The network-policy watcher: made at its first read and kept for the process, it follows the
// desktop's connectivity and asks the transfers to pause on a mobile link (unless mobile
// downloads are allowed) and to resume on Wi-Fi. The transfers connect their pause and resume
// to onPause / onResume.
#pragma once

#include "framework/state.h"
#include "platform/connectivity.h"

#include <QDebug>
#include <QObject>

namespace qv {

class NetworkPolicy : public QObject
{
    Q_OBJECT
public:
    enum class Action { none, pause, resume };
    explicit NetworkPolicy(Connectivity &connectivity);

    static Action decide(const QList<ConnectivityResult> &results, bool allowMobileNetwork);

    std::function<void()> onPause;
    std::function<void()> onResume;
    Action lastAction() const { return m_last; }

private:
    void apply(const QList<ConnectivityResult> &results);
    Action m_last = Action::none;
};

inline const Provider<std::shared_ptr<NetworkPolicy>> connectivityProvider{
    QStringLiteral("connectivityProvider"), [](Ref &) {
        qDebug("connectivityProvider");
        return std::make_shared<NetworkPolicy>(Connectivity::instance());
    }};

} // namespace qv
