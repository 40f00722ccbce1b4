// The network policy: made at its first read and kept for the process, it follows the desktop's
// connectivity. On a mobile link (unless mobile transfers are allowed) it remembers the downloads
// that were running or waiting, cancels the uploads and stops the downloads; on Wi-Fi it queues
// the remembered downloads again. The remembered list (Settings::unexpectedStopDownloadCloudFile)
// survives restarts. Other kinds of link change nothing.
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
    NetworkPolicy(ProviderContainer &ref, Connectivity &connectivity);

    static Action decide(const QList<ConnectivityResult> &results, bool allowMobileNetwork);

    Action lastAction() const { return m_last; }

    // Remember the unfinished downloads, cancel the uploads, stop the downloads.
    void _mobiliMode();
    // Queue the remembered downloads again and take them off the list.
    void _wifiMode();

private:
    void apply(const QList<ConnectivityResult> &results);
    ProviderContainer *m_ref;
    Action m_last = Action::none;
};

inline const Provider<std::shared_ptr<NetworkPolicy>> connectivityProvider{
    QStringLiteral("connectivityProvider"), [](Ref &ref) {
        qDebug("connectivityProvider");
        return std::make_shared<NetworkPolicy>(ref.container(), Platform<Connectivity>::get());
    }};

} // namespace qv
