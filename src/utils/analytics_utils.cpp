/*
 * Sends the sign-in and sign-up events and sorts errors by their text. Once installErrorHooks has
 * put AnalyticsErrorSink in place, an error that contains the null check text goes to the
 * analytics. Other uncaught errors go on to the base sink, while other framework errors end here.
 */
#include "utils/analytics_utils.h"

#include "framework/async.h"

#include <QDebug>

#include <stdexcept>

namespace qv {

namespace {
// A substring match, so the text still counts with an exception name or other words around it.
bool isNullCheck(const QString &text)
{
    return text.contains(QLatin1String(AnalyticsUtils::kNullCheckText));
}
} // namespace

AnalyticsOptions DefaultAnalyticsOptions::currentPlatform()
{
    AnalyticsOptions o;
    o.appId = QStringLiteral("quorvane-linux");
    o.projectId = QStringLiteral("quorvane");
    o.bundleId = QStringLiteral("com.quorvane.desktop");
    return o;
}

QCoro::Task<void> AnalyticsUtils::login()
{
    Platform<Analytics>::get().logEvent(QStringLiteral("login"), {{QStringLiteral("method"), QStringLiteral("email")}});
    co_return;
}

QCoro::Task<void> AnalyticsUtils::signUp()
{
    Platform<Analytics>::get().logEvent(QStringLiteral("sign_up"),
                                        {{QStringLiteral("method"), QStringLiteral("email")}});
    co_return;
}

void AnalyticsErrorSink::uncaught(const QString &text, std::exception_ptr error, const QString &stack)
{
    // One path or the other: a matching error is recorded and does not reach the base sink.
    if (isNullCheck(text))
        Platform<Analytics>::get().recordError(text, stack, false);
    else
        ErrorSink::uncaught(text, error, stack);
}

void AnalyticsErrorSink::framework(const QString &details, std::exception_ptr)
{
    // Any other error is neither reported nor printed.
    if (isNullCheck(details))
        Platform<Analytics>::get().recordFrameworkError(details);
}

void AnalyticsUtils::installErrorHooks()
{
    Platform<ErrorSink>::set(std::make_shared<AnalyticsErrorSink>());
}

void AnalyticsUtils::reportFrameworkError(const QString &details)
{
    // The qv:: is needed, as the bare name would find this member instead of the namespace
    // function. The text is wrapped in an exception because that function takes an exception_ptr.
    qv::reportFrameworkError(std::make_exception_ptr(std::runtime_error(details.toStdString())));
}

} // namespace qv
