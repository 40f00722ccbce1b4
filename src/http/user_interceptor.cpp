/*
 * Adds session headers to a request, signs POST bodies that are objects, and ends the session when
 * an answer says the log-in is gone. onRequest works in a fixed order: headers, signature, then
 * the device block, which so stays outside the signed text. Both answer paths, onResponse and
 * onError, end in forceLogout. Settings are reached through the functions in m_session, and each
 * of them may be empty.
 */
#include "http/user_interceptor.h"

#include "http/forced_logout.h"

#include "utils/device_info_utils.h"
#include "utils/package_info_utils.h"

#include "databases/settings.h"
#include "x_enctypt/encrypt/encrypt_helper.h"
#include "x_enctypt/factory/irretraceable_encrypt_factory.h"

#include <QLoggingCategory>

namespace qv {

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace {

// md5hex(base64(AES(text))) with the encryptors of the configured key.
QString signatureOf(const std::string &text)
{
    const auto aes = EncryptHelper::enctyptFactory(KeyType::aes);
    const auto md5 = EncryptHelper::enctyptFactory<IrretraceableEncryptFactory>(KeyType::md5);
    return md5->md5Encrypt(aes->encryptText(QString::fromStdString(text)));
}

bool isLogoutStatus(int status)
{
    return status == 401 || status == 422;
}

class NoForcedLogout : public ForcedLogout
{
public:
    void logOut() override { }
};

} // namespace

template <> std::shared_ptr<ForcedLogout> makeDefaultPlatform<ForcedLogout>()
{
    return std::make_shared<NoForcedLogout>();
}

UserInterceptor::Session UserInterceptor::settingsSession()
{
    return {
        [] { return Settings::token(); },
        [] { return Settings::i18nString(); },
        [] { return Settings::downloadEngineGuid(); },
        // The write to the secure store completes on its own; the memory copy is empty at once.
        [] { Settings::token(QString()); },
    };
}

UserInterceptor::UserInterceptor(Session session) : m_session(std::move(session)) { }

// Walks the keys in the order the body holds them and puts each one directly before its value
// text, with no "=" between. Keys a and b give a, its value, "&", b, its value, so another key
// order gives another signature.
std::string UserInterceptor::signText(const Json &body)
{
    std::string text;
    bool first = true;
    for (const auto &[key, value] : body.items()) {
        if (key == "other" || key == "sign")
            continue;
        if (!first)
            text += '&';
        first = false;
        text += key;
        appendValueText(text, value);
    }
    return text;
}

void UserInterceptor::_sign(Json &body)
{
    if (!body.is_object())
        return;
    std::optional<Json> other;
    if (auto it = body.find("other"); it != body.end()) {
        other = std::move(*it);
        body.erase(it);
    }
    body.erase("sign");
    const std::string text = signText(body);
    // No key was left to sign, as with {} or a body of only "other" and "sign"; the caller's
    // "other" is put back.
    if (text.empty()) {
        if (other)
            body["other"] = std::move(*other);
        return;
    }
    // "other" is written even when the caller sent none, and is then null. It was erased above, so
    // it moves behind the signed keys.
    body["other"] = other ? std::move(*other) : Json();
    body["sign"] = signatureOf(text).toStdString();
}

QCoro::Task<void> UserInterceptor::onRequest(HttpRequest &request)
{
    // An Authorization header set by the caller wins over the stored token; when signed out, none
    // is added.
    if (!request.hasHeader("Authorization") && m_session.token) {
        const QString token = m_session.token();
        if (!token.isEmpty())
            request.setHeader("Authorization", "Bearer " + token.toUtf8());
    }
    // Removed first, so that with no language set a value from the caller does not go out either.
    request.removeHeader("Accept-Language");
    if (m_session.language)
        if (const auto lang = m_session.language())
            request.setHeader("Accept-Language", lang->toUtf8());
    request.setHeader("os", "3");

    if (request.method == "POST" && request.body && request.body->is_object()) {
        _sign(*request.body);
        // The device block: a failure here only means the request goes out without it.
        try {
            Json *info = co_await PackageInfoUtils::getPackgeInfo();
            for (const auto &[k, v] : DeviceInfoUtils::deviceInfo().items())
                (*info)[k] = v;
            (*info)["guid"] = m_session.engineGuid ? m_session.engineGuid().toStdString() : std::string();
            request.body->erase("ext");
            (*request.body)["ext"] = *info;
        } catch (...) {
        }
    }
}

// Here the request itself succeeded and the code sits in the body. It must be a number: the string
// "401" does not end the session.
void UserInterceptor::onResponse(const HttpReply &reply)
{
    if (reply.status != 200 || !reply.data.is_object())
        return;
    const auto it = reply.data.find("code");
    if (it != reply.data.end() && it->is_number() && (*it == 401 || *it == 422))
        forceLogout();
}

// This path looks at the HTTP status instead of the body; an error without a reply leaves the
// session alone.
QCoro::Task<void> UserInterceptor::onError(const HttpError &error)
{
    if (error.reply() && isLogoutStatus(error.reply()->status))
        forceLogout();
    co_return;
}

void UserInterceptor::forceLogout()
{
    if (m_session.clearToken)
        m_session.clearToken();
    qCInfo(lcHttp) << "response 422 clean token";
    // Only one put in: making the default here would keep wireApplication from putting the
    // application's in later.
    if (Platform<ForcedLogout>::isSet())
        Platform<ForcedLogout>::shared()->logOut();
}

} // namespace qv
