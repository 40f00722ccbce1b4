/*
 * Sends the user's message operations to the service and keeps the shared list in
 * myMessageProvider in step. Marking as read, deleting and acting each start a new fetch of the
 * list once the service has replied, without waiting for it; clearing empties the held list
 * directly. Exceptions end here: they are logged and become a plain result.
 */
#include "ui/user/messages/message_view_model.h"

#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "i18n/localization.h"
#include "ui/user/user_center_holders.h"

#include <QDebug>

namespace qv {

namespace {

// Identifiers go out as decimal text.
Json idBody(qint64 messageId)
{
    Json b = Json::object();
    b["data"] = std::to_string(messageId);
    return b;
}

// For id 42 and true the body is {"data": "42", "other": {"resultOk": true}}.
Json actionBody(qint64 messageId, bool resultOk)
{
    Json b = idBody(messageId);
    b["other"] = Json{{"resultOk", resultOk}};
    return b;
}

} // namespace

QCoro::Task<void> fetchMessagesInto(ProviderContainer &container, UserService service)
{
    // The timers, the screens and each answer fetch on their own, and the replies can come back
    // in another order: the list of a later fetch, or a clear, stays.
    const quint64 ticket = container.notifier(myMessageProvider).takeTicket();
    // An unsuccessful reply or an exception leaves the held list as it was, so a failed fetch
    // never blanks the screen.
    try {
        BaseRespList<Message> reply = co_await service.message();
        if (reply.isSuccess())
            container.notifier(myMessageProvider).setStateFor(ticket, std::move(reply.data));
    } catch (const std::exception &e) {
        qDebug().noquote() << "messages:" << e.what();
    }
}

QCoro::Task<void> MessageViewModel::fetchMessage()
{
    co_await fetchMessagesInto(ref(), service());
}

QCoro::Task<bool> MessageViewModel::messageRead(qint64 messageId)
{
    const Json body = idBody(messageId);
    try {
        const BaseResp<QString> reply = co_await service().messageRead(body);
        // Started whether or not the service accepted the change, so the list follows the
        // service's state in both cases.
        spawn(fetchMessage());
        co_return reply.isSuccess();
    } catch (const std::exception &e) {
        qDebug().noquote() << "message read:" << e.what();
    }
    // False covers both a refusal by the service and a request that threw.
    co_return false;
}

QCoro::Task<bool> MessageViewModel::messageDelete(QPointer<QWidget> context, qint64 messageId)
{
    const Json body = idBody(messageId);
    try {
        const BaseResp<QString> reply =
            co_await request(service().messageDelete(body), Localization::i18n(QStringLiteral("操作中")));
        // The widget may be gone by the time the reply comes; then only the toast is skipped, and
        // the fetch and the result still follow.
        if (context)
            AppUtils::toast(context.data(), reply.msg);
        spawn(fetchMessage());
        co_return reply.isSuccess();
    } catch (const std::exception &e) {
        qDebug().noquote() << "message delete:" << e.what();
    }
    co_return false;
}

// Has three outcomes: true or false is the service's own answer, while no value means that the
// request threw.
QCoro::Task<std::optional<bool>> MessageViewModel::messageAction(QPointer<QWidget> context, qint64 messageId,
                                                                 bool resultOk)
{
    const Json body = actionBody(messageId, resultOk);
    try {
        const BaseResp<QString> reply =
            co_await request(service().messageAction(body), Localization::i18n(QStringLiteral("操作中")));
        if (context)
            AppUtils::toast(context.data(), reply.msg);
        spawn(fetchMessage());
        co_return reply.isSuccess();
    } catch (const std::exception &e) {
        qDebug().noquote() << "message action:" << e.what();
    }
    co_return std::nullopt;
}

QCoro::Task<void> MessageViewModel::clearAll(QPointer<QWidget> context)
{
    try {
        const BaseResp<QString> reply =
            co_await request(service().clearAll(), Localization::i18n(QStringLiteral("清空所有信息")));
        if (context)
            AppUtils::toast(context.data(), reply.msg);
        // A refused clear keeps the messages. No fetch is needed on success, as the new list is
        // known to be empty.
        if (reply.isSuccess())
            ref().notifier(myMessageProvider).setState(QList<Message>());
    } catch (const std::exception &e) {
        qDebug().noquote() << "message clear:" << e.what();
    }
}

} // namespace qv
