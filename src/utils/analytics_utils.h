// Analytics events and the error hooks that report crashes. Only errors whose text names a
// null check are reported; the rest stay with the ordinary error printing.
#pragma once

#include "platform/desktop_services.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace qv {

class DefaultAnalyticsOptions
{
public:
    // Identifiers of this platform's analytics project; no keys live in the source.
    static AnalyticsOptions currentPlatform();
};

class AnalyticsUtils
{
public:
    static constexpr const char *kNullCheckText = "Null check operator used on a null value";

    static QCoro::Task<void> login();
    static QCoro::Task<void> signUp();

    // The framework error hook: errors caught while building, laying out and painting.
    static void installFrameworkErrorHook();
    // The uncaught-error hook: every error nobody caught; the process goes on.
    static void installUncaughtErrorHook();
    // Hands an error the host caught in the UI layer to the framework hook.
    static void reportFrameworkError(const QString &details);
};

} // namespace qv
