/*
 * Sends each request to the native side by method name and turns the QVariant answer into an
 * optional.
 */
#include "tessik/method_channel_tessik.h"

#include <QVariantList>

namespace qv {
namespace {
const QString kInstallApp = QStringLiteral("installApp");
const QString kGetBuildChannel = QStringLiteral("getBuildChannel");
} // namespace

QCoro::Task<std::optional<bool>> MethodChannelTessik::installApp(QString path)
{
    QVariantList arguments; // no braced list here: GCC 12 miscompiles it inside a coroutine
    arguments.append(path);
    const QVariant answer = co_await methodChannel.invokeMethod(kInstallApp, arguments);
    // An invalid or null answer becomes nullopt, so a caller can tell no answer from an explicit
    // false.
    if (answer.isNull() || !answer.isValid())
        co_return std::nullopt;
    co_return answer.toBool();
}

QCoro::Task<std::optional<QString>> MethodChannelTessik::getBuildChannel()
{
    const QVariant answer = co_await methodChannel.invokeMethod(kGetBuildChannel);
    // An empty string that is not null still counts as an answer.
    if (answer.isNull() || !answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}

} // namespace qv
