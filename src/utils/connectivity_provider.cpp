/*
 * Turns each connectivity change into at most one call of onPause or onResume; a callback that is
 * not set is skipped.
 */
#include "utils/connectivity_provider.h"

#include "databases/settings.h"

namespace qv {

NetworkPolicy::NetworkPolicy(Connectivity &connectivity)
{
    connect(&connectivity, &Connectivity::connectivityChanged, this, &NetworkPolicy::apply);
}

NetworkPolicy::Action NetworkPolicy::decide(const QList<ConnectivityResult> &results, bool allowMobileNetwork)
{
    // Mobile is tested first: mobile and Wi-Fi together still pause when mobile is not allowed.
    // Allowed mobile alone gives none, so nothing is resumed.
    if (results.contains(ConnectivityResult::mobile) && !allowMobileNetwork)
        return Action::pause;
    if (results.contains(ConnectivityResult::wifi))
        return Action::resume;
    return Action::none;
}

void NetworkPolicy::apply(const QList<ConnectivityResult> &results)
{
    // Until the settings are initialized, mobile counts as not allowed.
    m_last = decide(results, Settings::isInitialized() && Settings::allowMobileNetwork());
    if (m_last == Action::pause && onPause)
        onPause();
    else if (m_last == Action::resume && onResume)
        onResume();
}

} // namespace qv
