// Analytics events and the error hooks that report crashes. Only errors whose text names a
// null check are reported; the rest stay with the ordinary error printing.
#pragma once

#include "framework/async.h"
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

// Errors caught while building, laying out and painting, and every error nobody caught (the
// process goes on): those that name a null check go to the analytics.
class AnalyticsErrorSink : public ErrorSink
{
public:
    void uncaught(const QString &text, std::exception_ptr error, const QString &stack) override;
    void framework(const QString &details, std::exception_ptr error) override;
};

class AnalyticsUtils
{
public:
    static constexpr const char *kNullCheckText = "Null check operator used on a null value";

    static QCoro::Task<void> login();
    static QCoro::Task<void> signUp();

    // Puts the AnalyticsErrorSink in (Platform<ErrorSink>).
    static void installErrorHooks();
    // Hands an error the host caught in the UI layer to ErrorSink::framework.
    static void reportFrameworkError(const QString &details);
};

} // namespace qv
