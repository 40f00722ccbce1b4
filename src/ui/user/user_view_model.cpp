/*
 * Carries out the account work of the client: signing in, registering, changing the profile,
 * feedback, reports, log-out and account deletion. A typical call builds a JSON body, sends it
 * through service(), often wrapped in request() with a progress text, and puts the reply into a
 * provider holder or hands it back. login, tokenLogin and registerWith meet in loginSuccess, which
 * publishes the user that the other calls read. Holders may change during a co_await, so code
 * after one reads the user again, checks that the widget is still shown, or publishes with a
 * ticket taken beforehand.
 */
#include "ui/user/user_view_model.h"

#include "base/work_pool.h"
#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "framework/async.h"
#include "framework/request_handle.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/base_state_widget.h"
#include "i18n/localization.h"
#include "router/app_router.h"
#include "services/public_service.h"
#include "tessik/nativee_global.h"
#include "ui/album/album_providers.h"
#include "ui/file/paged_list_state.h"
#include "ui/share/share_cloud_file_list.h"
#include "components/file_download_components.h"
#include "upload/upload_manager.h"
#include "ui/user/messages/message_view_model.h"
#include "ui/user/user_center_holders.h"
#include "ui/user/family_disk/family_disk_task_state.h"
#include "utils/analytics_utils.h"
#include "utils/cloud_file_cache.h"
#include "utils/data_config.h"
#include "utils/package_info_utils.h"
#include "utils/path_safety.h"
#include "utils/torrent_util.h"
#include "zo_database/database_manager.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcUser, "qv.user")

namespace qv {

namespace {

// The operating-system code the service knows this client by.
constexpr qint64 kOs = 3;

// JSON text is UTF-8, which is what toStdString produces, so Chinese names and messages pass
// through unchanged.
std::string utf8(const QString &s)
{
    return s.toStdString();
}

// Bodies are made outside the coroutines (braced lists there trip the compiler) and keep the
// key order the signature is computed over.
Json loginBody(const QString &account, qint64 loginType, const QString &password)
{
    Json b = Json::object();
    b["account"] = utf8(account);
    b["loginType"] = loginType;
    b["password"] = utf8(password);
    b["os"] = kOs;
    return b;
}

// registerType 0 marks an e-mail registration, which proves itself with verifyCode;
// accountRegisterBody sends 1 and a userToken in its place.
Json emailRegisterBody(const QString &email, const QString &invitationCode, const QString &password,
                       const QString &verifyCode)
{
    Json b = Json::object();
    b["account"] = utf8(email);
    b["registerType"] = 0;
    b["invitationCode"] = utf8(invitationCode);
    b["os"] = kOs;
    b["password"] = utf8(password);
    b["verifyCode"] = utf8(verifyCode);
    return b;
}

Json accountRegisterBody(const QString &account, const QString &invitationCode, const QString &userToken,
                         const QString &password)
{
    Json b = Json::object();
    b["account"] = utf8(account);
    b["registerType"] = 1;
    b["invitationCode"] = utf8(invitationCode);
    b["userToken"] = utf8(userToken);
    b["password"] = utf8(password);
    return b;
}

// The new password travels under "data"; other is the caller's JSON and goes out as it came.
Json forgetPasswordBody(const QString &password, const Json &other)
{
    Json b = Json::object();
    b["data"] = utf8(password);
    b["other"] = other;
    return b;
}

Json bindingBody(const QString &email, const QString &verifyCode)
{
    Json b = Json::object();
    b["data"] = utf8(email);
    b["type"] = 0;
    b["verifyCode"] = utf8(verifyCode);
    return b;
}

// The number under "operationType" is the same one userOperation switches on when it decides which
// field of the user the reply fills.
Json operationBody(int operation, const QString &data)
{
    Json b = Json::object();
    b["operationType"] = operation;
    b["data"] = utf8(data);
    b["other"] = Json::object();
    return b;
}

Json osBody()
{
    Json b = Json::object();
    b["os"] = kOs;
    return b;
}

Json urlBody(const QString &url)
{
    Json b = Json::object();
    b["url"] = utf8(url);
    return b;
}

Json jubaoBody(const QString &because, const QString &link)
{
    Json b = Json::object();
    b["because"] = utf8(because);
    b["link"] = utf8(link);
    return b;
}

// Asks for one page of size 100, with both numbers sent as strings. getFeedback makes this single
// request and does not ask for a further page.
Json feedbackListBody()
{
    Json b = Json::object();
    b["operation"] = 1;
    b["other"] = Json{{"page", "0"}, {"size", "100"}};
    return b;
}

// Goes to the same service call as feedbackListBody; operation 2 with a feedbackId asks about one
// entry, operation 1 asks for the list.
Json feedbackReplyBody(qint64 feedbackId)
{
    Json b = Json::object();
    b["operation"] = 2;
    b["feedbackId"] = feedbackId;
    return b;
}

Json feedbackBody(const QString &message)
{
    Json b = Json::object();
    b["title"] = "";
    b["message"] = utf8(message);
    return b;
}

Json emailBody(const QString &email)
{
    Json b = Json::object();
    b["email"] = utf8(email);
    return b;
}

// Data that is absent, null or of another type gives an empty string instead of the exception get
// would throw.
QString jsonText(const std::optional<Json> &data)
{
    if (data && data->is_string())
        return QString::fromStdString(data->get<std::string>());
    return QString();
}

// Accepts a number or a number written as text: 42 and "42" both give 42, and 3.9 gives 3. Text
// that is not a whole number, such as "abc" or "3.9", gives 0, as do null, a boolean, an object
// and a null pointer.
qint64 jsonInt(const Json *v)
{
    if (!v)
        return 0;
    if (v->is_number_integer() || v->is_number_unsigned())
        return v->get<qint64>();
    if (v->is_number())
        return qint64(v->get<double>());
    if (v->is_string())
        return QString::fromStdString(v->get<std::string>()).toLongLong();
    return 0;
}

// Checks the shape before at(), which throws on a missing key. A missing member therefore looks
// the same as one that is 0.
qint64 memberInt(const std::optional<Json> &data, const char *key)
{
    if (!data || !data->is_object() || !data->contains(key))
        return 0;
    return jsonInt(&data->at(key));
}

ResponseResult result(bool success, const QString &message)
{
    ResponseResult r;
    r.success = success;
    r.message = message;
    return r;
}

// "/login?from=x" gives "/login"; a location without a question mark comes back whole. exitAccount
// compares pages this way.
QString lastPathWithoutQuery(const QString &location)
{
    return location.section(QLatin1Char('?'), 0, 0);
}

} // namespace

// The managers are looked up when the returned function is called, not when the provider is built.
// The function holds a bare pointer to the container, so it must not be kept beyond the
// container's life.
const Provider<std::function<void()>> logoutTransferStopProvider{
    QStringLiteral("logoutTransferStopProvider"), [](Ref &ref) {
        ProviderContainer *c = &ref.container();
        return std::function<void()>([c] {
            c->read(fileUploadManagerProvider)->cancelAllUpload();
            c->read(fileDownloadProvider)->stopAllTask();
        });
    }};

// Ask again after each co_await that precedes a use of the widget: the QPointer turns null when
// the widget is destroyed, and a BaseStateWidget can still exist while no longer mounted. Other
// widgets count as shown for as long as they exist.
bool contextShown(const QPointer<QWidget> &context)
{
    if (!context)
        return false;
    if (auto *screen = qobject_cast<BaseStateWidget *>(context.data()))
        return screen->mounted();
    return true;
}

QString UserViewModel::engineUserToken() const
{
    return NativeeGlobal::zeltUserToken();
}

std::shared_ptr<UserDAO> UserViewModel::userDao() const
{
    return ref().read(userDaoProvider);
}

// Returns a copy, so a user read before a co_await does not follow later changes. Read again
// before building an update from it.
std::optional<User> UserViewModel::heldUser() const
{
    return ref().read(userProvider);
}

// Replaces the whole record, not single fields. Start from a fresh heldUser(), or a change made in
// the meantime is overwritten.
void UserViewModel::publish(std::optional<User> user) const
{
    ref().notifier(userProvider).setState(std::move(user));
}

namespace {

// A reply that signs the user in keeps them in the database, which a start to the sign-in form
// has not opened: the driver loads on a worker while the request is out, rather than on the UI
// thread once the reply is in.
void loadDatabaseDriverMeanwhile()
{
    if (!DatabaseManager::instance().isOpen())
        workPool().start([] { DatabaseManager::preloadDriver(); });
}

} // namespace

// A refused sign-in comes back as a result with the service's message. The account name is
// remembered only after a successful reply, so a mistyped one does not enter the list.
QCoro::Task<ResponseResult> UserViewModel::login(QString account, qint64 loginType, QString password)
{
    loadDatabaseDriverMeanwhile();
    const Json body = loginBody(account, loginType, password);
    // Must stay below the line that builds the body, which has taken its own copy by now; clearing
    // first would send an empty password.
    password.clear();
    const BaseResp<User> reply = co_await request(service().login(body), Localization::i18n(QStringLiteral("loging")));
    if (!reply.isSuccess() || !reply.data)
        co_return result(false, reply.msg);
    co_await Settings::addAccount(account);
    co_await loginSuccess(*reply.data);
    co_return result(true, QString());
}

// Shows no progress text and adds no account name, since nobody typed one. Success without a user
// in the reply counts as failure, as in login.
QCoro::Task<ResponseResult> UserViewModel::tokenLogin()
{
    const BaseResp<User> reply = co_await service().tokenLogin();
    if (!reply.isSuccess() || !reply.data)
        co_return result(false, reply.msg);
    co_await loginSuccess(*reply.data);
    co_return result(true, QString());
}

// Storing the token and sending the analytics event are started without waiting. The quota fetch
// is awaited, so the sign-in calls finish after it; an ordinary error there is caught and logged
// inside and does not undo the sign-in.
QCoro::Task<void> UserViewModel::loginSuccess(User user)
{
    spawn(Settings::token(user.token));
    publish(user);
    inserUser(user);
    co_await requestVipConfigData();
    spawn(AnalyticsUtils::login());
}

QCoro::Task<void> UserViewModel::enterApplication()
{
    const std::optional<User> user = heldUser();
    const QString stored = Settings::token();
    // Two cases need a token sign-in: a token is stored but no user is held, or the held user
    // carries another token. With "t2" stored, a user holding "t1" signs in again and one holding
    // "t2" does not; with neither token nor user nothing is sent.
    const bool needed = (!stored.isEmpty() && !user) || (user && user->token != stored);
    if (needed)
        co_await tokenLogin();
}

QCoro::Task<ResponseResult> UserViewModel::register_(QString email, QString invitationCode, QString password,
                                                     QString verifyCode)
{
    Json body = emailRegisterBody(email, invitationCode, password, verifyCode);
    password.clear();
    // A plain return, so this function is no coroutine itself. Body and name are moved into
    // registerWith's own frame, which keeps them alive after this call has returned.
    return registerWith(std::move(body), std::move(email));
}

QCoro::Task<ResponseResult> UserViewModel::accountRegister(QString account, QString invitationCode, QString password)
{
    // The engine's user token stands where the e-mail form has its verification code, so it is
    // read here, before the request starts.
    Json body = accountRegisterBody(account, invitationCode, engineUserToken(), password);
    password.clear();
    return registerWith(std::move(body), std::move(account));
}

// Shared end of both registrations. name is the e-mail or account typed in and joins the
// remembered accounts on success; the new user is then signed in through loginSuccess without a
// second request.
QCoro::Task<ResponseResult> UserViewModel::registerWith(Json body, QString name)
{
    loadDatabaseDriverMeanwhile();
    BaseResp<User> reply;
    try {
        reply = co_await request(service().register_(body), Localization::i18n(QStringLiteral("注册中")));
    } catch (const RequestCancelled &) {
        // A cancelled request reaches the caller as an exception, so it is not mistaken for a
        // refused registration.
        throw;
    } catch (const std::exception &e) {
        // No usable reply: a failure without a message, as a refused registration would be.
        qCDebug(lcUser) << "register failed:" << e.what();
    }
    // After a caught exception reply is still the default one without data, so that path ends here
    // too.
    if (!reply.isSuccess() || !reply.data)
        co_return result(false, reply.msg);
    co_await Settings::addAccount(name);
    spawn(AnalyticsUtils::signUp());
    co_await loginSuccess(*reply.data);
    co_return result(true, QString());
}

// The service's message is returned on success as well as on failure, for the caller to show.
QCoro::Task<ResponseResult> UserViewModel::sendEmailVerifyCode(QString email, qint64 type)
{
    const BaseResp<QString> reply =
        co_await request(service().emailVerifyCodeSend(email, Settings::downloadEngineGuid(), type),
                         Localization::i18n(QStringLiteral("发送中")));
    co_return result(reply.isSuccess(), reply.msg);
}

// Only a failure is toasted here, and only while context is shown; the caller learns the outcome
// from the returned bool.
QCoro::Task<bool> UserViewModel::forgetPassword(QPointer<QWidget> context, QString newPassword, Json other)
{
    const Json body = forgetPasswordBody(newPassword, other);
    newPassword.clear();
    const BaseResp<Json> reply =
        co_await request(service().forgetPassword(body), Localization::i18n(QStringLiteral("请求中")));
    if (reply.isSuccess())
        co_return true;
    if (contextShown(context))
        AppUtils::toast(context.data(), reply.msg);
    co_return false;
}

QCoro::Task<ResponseResult> UserViewModel::bindingEmail(QString email, QString verifyCode)
{
    const Json body = bindingBody(email, verifyCode);
    const BaseResp<QString> reply =
        co_await request(service().binding(body), Localization::i18n(QStringLiteral("绑定中")));
    if (!reply.isSuccess())
        co_return result(false, reply.msg);
    // The reply carries no user, so the address just bound is written into a copy of the held one.
    // If nobody is held by now the binding still counts as a success.
    if (const auto user = heldUser())
        publish(user->copyWith([&](User &u) { u.email = email; }));
    co_return result(true, reply.msg);
}

// Needs a held user before the request; without one it fails with an empty message and sends
// nothing. On success the reply's data, not the data argument, supplies the new value, so what is
// shown is what the service accepted.
QCoro::Task<ResponseResult> UserViewModel::userOperation(QString data, int operation)
{
    if (!heldUser())
        co_return result(false, QString());
    const Json body = operationBody(operation, data);
    data.clear();
    BaseResp<Json> reply;
    // This operation runs without the progress text that the others show.
    if (operation == int(UserOperation::hasFileSize))
        reply = co_await service().operation(body);
    else
        reply = co_await request(service().operation(body), Localization::i18n(QStringLiteral("请求中")));
    if (!reply.isSuccess())
        co_return result(false, reply.msg);
    // The user may have signed out while the request ran.
    if (const auto held = heldUser()) {
        // Changes are made on a copy and published once, after the switch has set the fields.
        User user = *held;
        switch (operation) {
        case 0:
            user.nickname = jsonText(reply.data);
            break;
        case 1:
            user.avatar = jsonText(reply.data);
            break;
        case 2:
            user.vipTime = reply.data ? jsonInt(&*reply.data) : 0;
            break;
        case 3:
            user.hasCloudFileSize = reply.data ? jsonInt(&*reply.data) : 0;
            break;
        case 6:
            // Here the data is an object with both members, unlike operation 2, where the data
            // itself is the time.
            user.vipTime = memberInt(reply.data, "vipTime");
            user.isVip = memberInt(reply.data, "isVip");
            break;
        // Other operations change no field, such as those that clear tasks; the reply's message is
        // still returned.
        default:
            break;
        }
        publish(user);
    }
    co_return result(true, reply.msg);
}

// The notice appears before the request goes out. The caller picks the operation, and the
// service's answer is not handed back.
QCoro::Task<void> UserViewModel::clearAllUploadTask(QPointer<QWidget> context, UserOperation operation)
{
    if (contextShown(context))
        AppUtils::toast(context.data(), QStringLiteral("清空中"));
    co_await userOperation(QString(), int(operation));
}

// success here means that the membership time has grown, not merely that the request went through.
// A refused reply leaves the held user as it was.
QCoro::Task<ResponseResult> UserViewModel::checkVipStatus()
{
    const auto held = heldUser();
    if (!held)
        co_return result(false, QStringLiteral("user is null"));
    // Taken before the request, because the publish below replaces the value it is compared with.
    const qint64 kept = held->vipTime;
    const Json body = operationBody(6, QString());
    const BaseResp<Json> reply = co_await service().operation(body);
    if (!reply.isSuccess())
        co_return result(false, reply.msg);
    const qint64 vipTime = memberInt(reply.data, "vipTime");
    // A log-out while the request ran leaves nobody to refresh.
    if (const auto now = heldUser())
        publish(now->copyWith([&](User &u) {
            // Unlike operation 6 in userOperation, this also takes the file size, which the reply
            // names "hasFileSize". Members missing from the reply become 0.
            u.vipTime = vipTime;
            u.isVip = memberInt(reply.data, "isVip");
            u.hasCloudFileSize = memberInt(reply.data, "hasFileSize");
        }));
    // With 100 kept, a reply of 250 gives true; a reply of 100 gives false, although the user has
    // been refreshed in both cases.
    co_return result(vipTime > kept, reply.msg);
}

// The ticket is taken before the first co_await, so a log-out during either wait makes it stale.
GuardedTask<> UserViewModel::requestVipConfigData()
{
    // Per-user fetches publish with a ticket: a reply still on its way at the log-out, or
    // overtaken by a later one, changes nothing.
    const quint64 ticket = ref().notifier(vipConfigProvider).takeTicket();
    try {
        Json *info = co_await PackageInfoUtils::getPackgeInfo();
        // The package information may be null; an empty object is sent then. The copy also frees
        // the request from the pointer's lifetime.
        const Json body = info ? *info : Json::object();
        PublicService publicService(ref().read(httpClientProvider));
        const BaseResp<VipConfig> reply = co_await publicService.vip(body);
        // A refused reply empties the quota configuration, while an exception skips this line and
        // leaves the earlier one in place.
        ref().notifier(vipConfigProvider).setStateFor(ticket, reply.isSuccess() ? reply.data : std::nullopt);
    } catch (const std::exception &e) {
        qCDebug(lcUser) << "quota configuration:" << e.what();
    }
}

QCoro::Task<void> UserViewModel::fetchAppUserConfigInfo()
{
    const Json body = osBody();
    const quint64 ticket = ref().notifier(appUserConfigProvider).takeTicket();
    const BaseResp<AppUserConfig> reply = co_await service().appUserConfig(body);
    // Unlike the quota configuration, a refused reply keeps the earlier value. Exceptions are not
    // caught here and pass to the caller.
    if (reply.isSuccess())
        ref().notifier(appUserConfigProvider).setStateFor(ticket, reply.data);
}

QCoro::Task<std::optional<Activity>> UserViewModel::firstEnterApplicationActivity()
{
    const BaseResp<Activity> reply = co_await service().firstEnterApplicationActivity(Settings::downloadEngineGuid());
    // The success flag is not consulted: the caller gets whatever data the reply holds, or none.
    co_return reply.data;
}

QCoro::Task<std::optional<QString>> UserViewModel::fetchActivityData(QString url)
{
    const Json body = urlBody(url);
    const BaseResp<QString> reply = co_await service().fetchActivityData(body);
    co_return reply.data;
}

QCoro::Task<void> UserViewModel::getFeedback()
{
    const Json body = feedbackListBody();
    // Each holder counts its own tickets, so both are taken before the request that fills the two
    // lists.
    const quint64 entriesTicket = ref().notifier(userFeedbackDataProvider).takeTicket();
    const quint64 repliesTicket = ref().notifier(feedbackReplyDataProvider).takeTicket();
    try {
        const BaseRespPage<Feedback> reply = co_await service().getAllFeedback(body);
        if (!reply.isSuccess())
            co_return;
        QList<Feedback> entries;
        QList<Feedback> replies;
        // One reply holds both kinds: level 0 goes to the entries, level 1 to the replies, and
        // other levels are left out. Nothing is published until the sorting is done, so a failed
        // request keeps both old lists.
        for (const Feedback &f : reply.pagination.data) {
            if (f.level == 0)
                entries << f;
            else if (f.level == 1)
                replies << f;
        }
        ref().notifier(userFeedbackDataProvider).setStateFor(entriesTicket, std::move(entries));
        ref().notifier(feedbackReplyDataProvider).setStateFor(repliesTicket, std::move(replies));
    } catch (const std::exception &e) {
        qCDebug(lcUser) << "feedback:" << e.what();
    }
}

// Hands the replies to the caller and touches no holder. A failure gives an empty list, which
// looks the same as an entry without replies.
QCoro::Task<QList<Feedback>> UserViewModel::getFeedbackReply(Feedback feedback)
{
    const Json body = feedbackReplyBody(feedback.feedbackId);
    try {
        const BaseRespPage<Feedback> reply = co_await service().getAllFeedback(body);
        if (reply.isSuccess())
            co_return reply.pagination.data;
    } catch (const std::exception &e) {
        qCDebug(lcUser) << "feedback replies:" << e.what();
    }
    co_return QList<Feedback>();
}

QCoro::Task<void> UserViewModel::addFeedback(QPointer<QWidget> context, QString message)
{
    const Json body = feedbackBody(message);
    try {
        const BaseResp<QString> reply =
            co_await request(service().feedback(body), Localization::i18n(QStringLiteral("正在提交反馈")));
        if (!reply.isSuccess() || !contextShown(context))
            co_return;
        AppUtils::toast(context.data(), reply.msg);
        // Fetches the list again so that the new entry can appear; this is skipped when the screen
        // has gone.
        co_await getFeedback();
    } catch (const std::exception &e) {
        qCDebug(lcUser) << "feedback not sent:" << e.what();
    }
}

QCoro::Task<void> UserViewModel::fetchMessage()
{
    co_await fetchMessagesInto(ref(), service());
}

QCoro::Task<void> UserViewModel::jubao(QPointer<QWidget> context, QString because, QString link)
{
    static const QRegularExpression linkPattern(QStringLiteral("^(http|https|magnet|ftp|ed2k):.*"));
    if (!linkPattern.match(link).hasMatch()) {
        if (contextShown(context))
            AppUtils::toast(context.data(), Localization::i18n(QStringLiteral("错误的链接->")) + link);
        co_return;
    }
    const Json body = jubaoBody(because, link);
    const BaseResp<QString> reply =
        co_await request(service().jubao(body), Localization::i18n(QStringLiteral("正在提交有害链接")));
    if (reply.isSuccess() && contextShown(context))
        AppUtils::toast(context.data(), reply.msg);
}

namespace {
// The parse as one call for the overlay: a rejected file fails it, a v2-only torrent does not.
QCoro::Task<TorrentMagnet> parseOrFail(QString file)
{
    TorrentMagnet parsed = co_await TorrentUtil::parseFile(file);
    // Other errors stay in the returned value, where parsertTorrentFile tests ok().
    if (parsed.error == TorrentMagnet::Error::notTorrent || parsed.error == TorrentMagnet::Error::tooLarge)
        throw std::runtime_error(parsed.message.toStdString());
    co_return parsed;
}
} // namespace

QCoro::Task<void> UserViewModel::parsertTorrentFile(QPointer<QWidget> context, QString file,
                                                    std::function<void(const QString &, const QString &)> onParsed)
{
    // A file that parseOrFail rejects raises an exception and so does not reach the toast below,
    // which is for a parse that came back without a usable link.
    const TorrentMagnet parsed = co_await request(parseOrFail(file), Localization::i18n(QStringLiteral("文件解析中")));
    if (parsed.ok()) {
        // The callback may be empty. It is called without asking whether context is still shown,
        // so it must not rely on that widget.
        if (onParsed)
            onParsed(parsed.name, parsed.magnetLink);
        qCDebug(lcUser).noquote() << "murl ->" << parsed.magnetLink;
        co_return;
    }
    if (contextShown(context))
        AppUtils::toast(context.data(), QStringLiteral("文件格式不正确"));
}

// Contains no co_await, so once started it runs to its end without giving up the thread. State is
// cleared whether or not context is shown; only the move to the log-in page depends on it.
QCoro::Task<void> UserViewModel::exitAccount(QPointer<QWidget> context)
{
    // With no token stored and no user held, enterApplication does not sign in again.
    spawn(Settings::token(QString()));
    userDao()->deleteAll();
    ProviderContainer &c = ref();
    // Set without a ticket because a log-out applies whatever requests are running; their replies
    // then hold stale tickets and are dropped.
    c.notifier(appUserConfigProvider).setState(std::nullopt);
    c.notifier(newActivityProvider).setState(std::nullopt);
    c.notifier(vipConfigProvider).setState(std::nullopt);
    c.notifier(myMessageProvider).setState(std::nullopt);
    c.notifier(userFeedbackDataProvider).setState(QList<Feedback>());
    c.notifier(feedbackReplyDataProvider).setState(QList<Feedback>());
    c.notifier(myFamilyDiskProvider).setState(std::nullopt);
    c.notifier(_familyDiskCloudDownloadTaskProvider).clear();
    c.notifier(mianFolderCloudFileProvider).clear();
    CloudFileInfoCache::clear();
    // The next account must not see this one's links, passwords or albums.
    c.notifier(shareCloudFileStateProvider).clear();
    c.notifier(shareAlbumCloudFileStateProvider).clear();
    DataConfig::instance().reset();
    try {
        // The first call reads the provider, the second pair of brackets runs the function it
        // returned. Both handlers are there so that a failing transfer manager cannot keep the
        // user from reaching the log-in page.
        c.read(logoutTransferStopProvider)();
    } catch (const std::exception &e) {
        qCDebug(lcUser) << "stopping transfers at log-out:" << e.what();
    } catch (...) {
        qCDebug(lcUser) << "stopping transfers at log-out failed";
    }
    if (!contextShown(context))
        co_return;
    const std::shared_ptr<GoRouter> router = c.read(rootRouter);
    // A second log-out (two refused replies in a row) finds the log-in page shown: leave it
    // with its fields, and without a second round of its start tasks.
    if (lastPathWithoutQuery(router->location()) == QStringLiteral("/login"))
        co_return;
    // Pushed pages come off first, so none is left above the log-in page that go shows.
    while (router->canPop())
        router->pop();
    router->go(QStringLiteral("/login"));
}

// The service decides first: its message is toasted either way, and a refusal leaves files, rows
// and the session untouched.
QCoro::Task<void> UserViewModel::claerUserInfo(QPointer<QWidget> context, QString confirmation)
{
    const Json body = emailBody(confirmation);
    const BaseResp<QString> reply =
        co_await request(service().claerUserInfo(body), Localization::i18n(QStringLiteral("账号注销")));
    if (contextShown(context))
        AppUtils::toast(context.data(), reply.msg);
    if (!reply.isSuccess())
        co_return;
    // Local records are removed while the session still stands; the log-out follows only when this
    // has finished without an exception.
    co_await _clearUserAllData();
    co_await exitAccount(context);
}

QCoro::Task<void> UserViewModel::_clearUserAllData()
{
    const std::shared_ptr<CloudFileDAO> dao = ref().read(cloudFileDaoProvider);
    // This is the folder set now. A file saved before the folder was changed may lie outside it,
    // and then only its row goes.
    const QString folder = Settings::defaultFileSavePath();
    for (const CloudFileData &record : dao->findAllCloudFile()) {
        // Records with another status have no file removed; they just lose their row below.
        if (record.status == qint64(FileStatus::download)) {
            const QString path = record.url;
            const QFileInfo info(path);
            // exists() follows a link and is false when its target is gone, so isSymLink() is
            // needed to notice a dangling link.
            const bool present = info.exists() || info.isSymLink();
            // Only what lies strictly inside the download folder is ever removed; a record that
            // names another place (a "../" title, an empty title naming the folder) loses its row.
            const bool inside =
                !folder.isEmpty() && QDir::isAbsolutePath(path) && PathSafety::mayRemoveInside(folder, path);
            if (present && !inside) {
                qCDebug(lcUser) << "account deletion: left in place, outside the download folder:" << path;
            } else if (present && !PathSafety::removeInside(folder, path)) {
                // Stops before this record's row is deleted, so the file that remains is still
                // listed. Rows handled earlier are already gone, and the remembered accounts stay.
                throw std::runtime_error("could not delete " + path.toStdString());
            }
        }
        // Also reached when the file was already missing or was left in place.
        dao->deleteCloudFile(record.fileId);
    }
    // Forgets the names that login and registerWith added, once the records are dealt with.
    co_await Settings::accounts(QStringList());
}

} // namespace qv
