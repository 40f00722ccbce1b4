// Every service call of a view model runs under the one process-wide modal loading overlay:
//
//   QCoro::Task<ResponseResult> UserViewModel::login(QString account, QString password) {
//       auto reply = co_await request(service().login(account, password), Localization::i18n(u"loging"_s));
//       ...
//   }
//
// The overlay itself is a widget (installed by the widget layer); without one, a headless
// stand-in keeps the shown/hidden state so view models work in tests without widgets.
#pragma once

#include "base/platform_slot.h"
#include "framework/async.h"
#include "framework/request_handle.h"
#include "i18n/localization.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace qv {

class LoadingOverlay
{
public:
    virtual ~LoadingOverlay() = default;
    // Shows the overlay with text (a later text replaces the earlier one); may throw.
    virtual void show(const QString &text) = 0;
    virtual void dismiss() = 0;
    virtual bool isShowing() const = 0;
    virtual QString text() const = 0;
};

// The process overlay: the headless stand-in until the widget layer installs its own.
template <> std::shared_ptr<LoadingOverlay> makeDefaultPlatform<LoadingOverlay>();

// Where the failures of service calls are printed: the debug console unless a test puts a
// FakeDebugConsole in.
class DebugConsole
{
public:
    virtual ~DebugConsole() = default;
    virtual void print(const QString &line) = 0;
};

template <> std::shared_ptr<DebugConsole> makeDefaultPlatform<DebugConsole>();

class FakeDebugConsole : public DebugConsole
{
public:
    void print(const QString &line) override { lines.append(line); }
    QStringList lines;
};

// The error a failed call with a result turns into.
class RequestFailed : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class LoadingHelper
{
public:
    // Shows the overlay with showMessage (the translation of "loading" when none), awaits call,
    // hides the overlay. A failing call is printed; a call without a result then ends normally,
    // one with a result fails with RequestFailed after the overlay is gone. A call cancelled by
    // its caller's handle is no failure: nothing is printed, and any call ends with
    // RequestCancelled after the overlay is gone, so no code after the await runs.
    template <class T>
    static QCoro::Task<T> showLoading(QCoro::Task<T> call, std::optional<QString> showMessage = std::nullopt);

    static QCoro::Task<> dismiss();

    // A line of a failure to Platform<DebugConsole>.
    static void print(const QString &line);

private:
    static void hide() { Platform<LoadingOverlay>::get().dismiss(); }
    static QString showOrThrow(const std::optional<QString> &showMessage);
};

template <class T> QCoro::Task<T> LoadingHelper::showLoading(QCoro::Task<T> call, std::optional<QString> showMessage)
{
    showOrThrow(showMessage);
    bool failed = false;
    bool cancelled = false;
    QString failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(call);
        } catch (const RequestCancelled &) {
            cancelled = true;
        } catch (...) {
            failed = true;
            failure = errorText(std::current_exception());
        }
        hide();
        if (cancelled)
            throw RequestCancelled();
        if (failed)
            print(failure);
        co_return;
    } else {
        std::optional<T> value;
        try {
            value.emplace(co_await std::move(call));
        } catch (const RequestCancelled &) {
            cancelled = true;
        } catch (...) {
            failed = true;
            failure = errorText(std::current_exception());
        }
        hide();
        if (cancelled)
            throw RequestCancelled();
        if (failed) {
            print(failure);
            hide();
            print(QStringLiteral("request failed -> ") + failure);
            throw RequestFailed("request failed: " + failure.toStdString());
        }
        co_return std::move(*value);
    }
}

} // namespace qv
