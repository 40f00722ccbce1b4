// Stamps every request with the session and device, signs POST bodies, and hands a reply that
// says the log-in is no longer valid (code 401 or 422) over to the forced log-out
// (Platform<ForcedLogout>, http/forced_logout.h).
//
// POST bodies leave as: the caller's keys in the caller's order, then "other", "sign", "ext".
// The signature covers every key but "other" and "sign":
//   md5hex(base64(AES-256-CBC(text, signing key, zero IV, PKCS7)))
// where text is "key" + valueText(value) for each key, joined by "&".
#pragma once

#include "http/interceptor.h"

#include <QString>

#include <functional>
#include <optional>

namespace qv {

class UserInterceptor : public Interceptor
{
public:
    // What the interceptor reads from and writes to the stored settings.
    struct Session {
        std::function<QString()> token; // "" when signed out
        std::function<std::optional<QString>()> language; // interface language, none when unset
        std::function<QString()> engineGuid; // "" when none is stored
        std::function<void()> clearToken;
    };
    // The session kept in Settings.
    static Session settingsSession();

    explicit UserInterceptor(Session session = settingsSession());

    QCoro::Task<void> onRequest(HttpRequest &request) override;
    void onResponse(const HttpReply &reply) override;
    QCoro::Task<void> onError(const HttpError &error) override;

    // Signs a key-value body in place with the configured key (see above). A body with nothing
    // to sign goes out without "sign" and otherwise unchanged.
    static void _sign(Json &body);
    // The text that is signed.
    static std::string signText(const Json &body);

private:
    void forceLogout();

    Session m_session;
};

} // namespace qv
