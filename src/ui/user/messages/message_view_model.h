// The user's messages: the fetch into myMessageProvider, reading, answering, deleting one and
// clearing all. The holder is replaced only as a whole (a fetch, or an empty list after a
// clearing), never edited in place.
//
//   auto vm = ref.read(messageViewModelProvider);
//   if (co_await vm->messageDelete(QPointer<QWidget>(this), message.messageId)) ...
#pragma once

#include "data/message.h"
#include "framework/state.h"
#include "services/user_service.h"
#include "ui/base/base_view_model.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace qv {

class MessageViewModel : public BaseViewModel<UserService>
{
public:
    explicit MessageViewModel(Ref &ref) : BaseViewModel(ref) { }
    explicit MessageViewModel(ProviderContainer &container) : BaseViewModel(container) { }

    // On code 200 the reply's list replaces myMessageProvider, unless a later fetch's list or a
    // clear came first; otherwise nothing changes.
    QCoro::Task<void> fetchMessage();
    // True on code 200; each starts a fetch without waiting. Delete and action toast the reply's
    // message whatever its code; a request without a reply ends with false (none for the
    // action, whose page closes on a refusal but not then), no toast and no fetch.
    QCoro::Task<bool> messageRead(qint64 messageId);
    QCoro::Task<bool> messageDelete(QPointer<QWidget> context, qint64 messageId);
    QCoro::Task<std::optional<bool>> messageAction(QPointer<QWidget> context, qint64 messageId, bool resultOk);
    // On code 200 the list becomes empty at once, without a fetch.
    QCoro::Task<void> clearAll(QPointer<QWidget> context);
};

// Shared by the message screens and the user page's timers (UserViewModel::fetchMessage).
QCoro::Task<void> fetchMessagesInto(ProviderContainer &container, UserService service);

inline const Provider<std::shared_ptr<MessageViewModel>> messageViewModelProvider{
    QStringLiteral("messageViewModelProvider"), [](Ref &ref) { return std::make_shared<MessageViewModel>(ref); }};

} // namespace qv
