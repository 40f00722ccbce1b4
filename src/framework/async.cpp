#include "framework/async.h"
#include "framework/guarded_task.h"

#include "framework/request_handle.h"

#include <QDebug>

#include <stdexcept>

namespace qv {

void ErrorSink::uncaught(const QString &text, std::exception_ptr)
{
    qWarning().noquote() << "uncaught error:" << text;
}

void ErrorSink::framework(const QString &text, std::exception_ptr)
{
    qWarning().noquote() << "error while building a screen:" << text;
}

template <> std::shared_ptr<ErrorSink> makeDefaultPlatform<ErrorSink>()
{
    return std::make_shared<ErrorSink>();
}

void reportFrameworkError(std::exception_ptr error)
{
    // Held for the call: a sink may put another in while it reports.
    Platform<ErrorSink>::shared()->framework(errorText(error), error);
}

QString errorText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
    return QString();
}

void reportUncaughtError(std::exception_ptr error)
{
    Platform<ErrorSink>::shared()->uncaught(errorText(error), error);
}

namespace detail {
QCoro::Task<> spawnGuard(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const RequestCancelled &) {
        // Its caller gave the work up (a closed screen): nothing went wrong.
    } catch (const OwnerGone &) {
        // A guarded coroutine's owner went away.
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}
} // namespace detail

} // namespace qv
