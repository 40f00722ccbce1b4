// The account session: sign-in by password or stored token, registration, e-mail codes, the
// forgotten password, account operations and status, the per-user configurations, the log-out
// and the account deletion. The signed-in user lives in userProvider.
//
//   auto vm = ref.read(userViewModelProvider);
//   ResponseResult r = co_await vm->login(account, RegExpUtil::checkEmail(account) ? 0 : 1, password);
//
// Passwords go into request bodies and nowhere else: no holder, no debug line, no preference.
#pragma once

#include "services/user_provider.h"

#include "data/activity.h"
#include "data/feedback.h"
#include "data/user.h"
#include "databases/user_repository.h"
#include "enmus/enums.h"
#include "framework/guarded_task.h"
#include "framework/state.h"
#include "http/base_resp.h"
#include "services/user_service.h"
#include "ui/base/base_view_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class UserDAO;

// The signed-in user; none while nobody is signed in.

class UserViewModel : public BaseViewModel<UserService>, public UserRepository
{
public:
    explicit UserViewModel(Ref &ref) : BaseViewModel(ref) { }
    explicit UserViewModel(ProviderContainer &container) : BaseViewModel(container) { }

    // Sign-in and sign-up. loginType: 0 for an e-mail address, 1 for an account name.
    QCoro::Task<ResponseResult> login(QString account, qint64 loginType, QString password);
    QCoro::Task<ResponseResult> tokenLogin();
    QCoro::Task<void> loginSuccess(User user);
    QCoro::Task<void> enterApplication();
    QCoro::Task<ResponseResult> register_(QString email, QString invitationCode, QString password, QString verifyCode);
    QCoro::Task<ResponseResult> accountRegister(QString account, QString invitationCode, QString password);

    // E-mail codes (type 0 registration, 1 binding, 2 forgotten password), password, e-mail.
    QCoro::Task<ResponseResult> sendEmailVerifyCode(QString email, qint64 type);
    QCoro::Task<bool> forgetPassword(QPointer<QWidget> context, QString newPassword, Json other);
    QCoro::Task<ResponseResult> bindingEmail(QString email, QString verifyCode);

    // Account operations, status and configurations. operation is a UserOperation index (also
    // the unnamed ones: 1 avatar, 2 membership expiry, 6 status).
    QCoro::Task<ResponseResult> userOperation(QString data, int operation);
    QCoro::Task<void> clearAllUploadTask(QPointer<QWidget> context, UserOperation operation);
    QCoro::Task<ResponseResult> checkVipStatus();
    // The quota configuration, asked with the package block; the plug-in call that fills that
    // block is not cancelled with the view model, so this ends with it instead.
    GuardedTask<> requestVipConfigData();
    QCoro::Task<void> fetchAppUserConfigInfo();
    QCoro::Task<std::optional<Activity>> firstEnterApplicationActivity();
    QCoro::Task<std::optional<QString>> fetchActivityData(QString url);
    QCoro::Task<void> jubao(QPointer<QWidget> context, QString because, QString link);
    // Feedback: the entries and replies into their holders (on code 200), the replies of one
    // entry (empty unless code 200), and a new entry (then the reply's message and a fetch).
    QCoro::Task<void> getFeedback();
    QCoro::Task<QList<Feedback>> getFeedbackReply(Feedback feedback);
    QCoro::Task<void> addFeedback(QPointer<QWidget> context, QString message);
    // The user page's timed fetch of the messages, the same as MessageViewModel::fetchMessage.
    QCoro::Task<void> fetchMessage();
    // Turns a torrent file into a magnet link for onParsed(name, magnetLink). A torrent without a
    // v1 info hash toasts "文件格式不正确"; a file the parser rejects (or one too large for it)
    // ends the operation with the parser's failure, without a toast.
    QCoro::Task<void> parsertTorrentFile(QPointer<QWidget> context, QString file,
                                         std::function<void(const QString &name, const QString &magnetLink)> onParsed);

    // The end of a session: the log-out, and the deletion of the account with this machine's data.
    QCoro::Task<void> exitAccount(QPointer<QWidget> context);
    QCoro::Task<void> claerUserInfo(QPointer<QWidget> context, QString confirmation);
    QCoro::Task<void> _clearUserAllData();

    // The transfer engine's user token, sent with an account-name registration.
    virtual QString engineUserToken() const;

private:
    // Sends a registration body; on success remembers name among the accounts and signs in.
    QCoro::Task<ResponseResult> registerWith(Json body, QString name);
    std::shared_ptr<UserDAO> userDao() const;
    std::optional<User> heldUser() const;
    void publish(std::optional<User> user) const;
};

// The log-out's transfer step: cancel every upload, then stop every download. One step, so an
// error in the first skips the second; tests replace it.
extern const Provider<std::function<void()>> logoutTransferStopProvider;

inline const Provider<std::shared_ptr<UserViewModel>> userViewModelProvider{
    QStringLiteral("userViewModelProvider"), [](Ref &ref) { return std::make_shared<UserViewModel>(ref); }};

// True while context is alive and, for a screen, still built and not gone.
bool contextShown(const QPointer<QWidget> &context);

} // namespace qv
