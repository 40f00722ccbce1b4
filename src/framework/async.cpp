#include "framework/async.h"
#include "framework/guarded_task.h"

#include "framework/request_handle.h"

#include <QDebug>

#include <stdexcept>

namespace qv {

namespace {
UncaughtErrorHandler &handlerSlot()
{
    static UncaughtErrorHandler handler;
    return handler;
}
UncaughtErrorHandler &frameworkSlot()
{
    static UncaughtErrorHandler handler;
    return handler;
}
} // namespace

void setFrameworkErrorHandler(UncaughtErrorHandler handler)
{
    frameworkSlot() = std::move(handler);
}

void reportFrameworkError(std::exception_ptr error)
{
    const QString text = errorText(error);
    if (auto &h = frameworkSlot())
        h(text, error);
    else
        qWarning().noquote() << "error while building a screen:" << text;
}

void setUncaughtErrorHandler(UncaughtErrorHandler handler)
{
    handlerSlot() = std::move(handler);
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
    const QString text = errorText(error);
    if (auto &h = handlerSlot())
        h(text, error);
    else
        qWarning().noquote() << "uncaught error:" << text;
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
