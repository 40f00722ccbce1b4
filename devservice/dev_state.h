// The shared layer of devservice's API areas: reading request bodies strictly, running a handler
// as one SQLite transaction, the account table and the small crypto helpers. Every area file
// registers its routes through route()/routeGet(), which turn a Refusal into a {code, msg}
// envelope instead of an HTTP error, so a bad body never ends in a crash or a 500.
#pragma once

#include "dev_service.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::dev {

// Reply codes of this stand-in besides 200 and the 401 of the core.
namespace codes {
inline constexpr int kBadInput = 400;
inline constexpr int kForbidden = 403;
inline constexpr int kNotFound = 404;
inline constexpr int kConflict = 409;
inline constexpr int kLoginFailed = 1001;
inline constexpr int kBadVerifyCode = 1002;
inline constexpr int kNoSpace = 1507;
inline constexpr int kSharePassword = 2401;
inline constexpr int kShareGone = 2404;
} // namespace codes

// A request the service turns down; the handler's transaction is rolled back.
struct Refusal : std::runtime_error {
    Refusal(int c, const std::string &msg) : std::runtime_error(msg), code(c) { }
    int code;
};
[[noreturn]] void refuse(int code, const std::string &msg);

// Strict reading of one JSON object: a missing key or a value of the wrong kind is refused with
// code 400 and a message naming the key.
class Input
{
public:
    explicit Input(const Json &object);

    bool has(const std::string &key) const; // present and not null
    const Json &raw(const std::string &key) const; // null when absent

    std::int64_t integer(const std::string &key) const;
    std::int64_t integerOr(const std::string &key, std::int64_t fallback) const;
    // An integer or a text of decimal digits (ids that the client sends as text).
    std::int64_t integerLike(const std::string &key) const;
    std::optional<std::int64_t> optIntegerLike(const std::string &key) const;
    std::string text(const std::string &key) const;
    std::string textOr(const std::string &key, const std::string &fallback) const;
    bool boolean(const std::string &key) const;
    bool booleanOr(const std::string &key, bool fallback) const;
    std::vector<std::int64_t> integers(const std::string &key) const;
    std::vector<std::string> texts(const std::string &key) const;
    // A nested map; absent or null reads as an empty map.
    Input object(const std::string &key) const;

private:
    [[noreturn]] void wrongKind(const std::string &key, const char *kind) const;
    Json m_object;
};

// One prepared statement; exec() throws on an SQL error (a fault of devservice, not of the client).
class Sql
{
public:
    Sql(QSqlDatabase &db, const char *sql);
    Sql &bind(std::int64_t v);
    Sql &bind(int v) { return bind(std::int64_t(v)); }
    Sql &bind(double v);
    Sql &bind(const std::string &v);
    Sql &bind(const char *v) { return bind(std::string(v)); }
    Sql &exec();
    bool next();
    std::int64_t i(int column) const;
    std::string s(int column) const;
    double d(int column) const;
    std::int64_t lastId() const;
    int affected() const;

private:
    QSqlQuery m_query;
    std::string m_sql;
};

// What a handler works with: the service, the request, the database inside the handler's
// transaction, the body and the signed-in user (0 when the route needs no token and none came).
struct Ctx {
    DevService &service;
    const DevRequest &req;
    QSqlDatabase &db;
    Input in;
    std::int64_t uid;
};
using AreaHandler = std::function<Json(Ctx &)>;

void route(DevService &service, const std::string &path, AreaHandler handler, RouteOptions options = {});
void routeGet(DevService &service, const std::string &path, AreaHandler handler, RouteOptions options = {});

// {"code":200,"msg":"success","pagination":{"data":[...],"total":n}}
Json pageReply(Json items, std::int64_t total);
// Page number (from 0) and size of a listing body; size is capped at 200.
struct Paging {
    std::int64_t page = 0;
    std::int64_t size = 30;
    std::int64_t offset() const { return page * size; }
};
Paging paging(const Input &in, std::int64_t defaultSize = 30);

// ---- helpers -------------------------------------------------------------------------------
std::int64_t nowMs();
std::string randomHex(int bytes);
std::string randomCode(int length); // letters and digits
std::string sha1Hex(const std::string &bytes);
std::string hashPassword(const std::string &password);
bool checkPassword(const std::string &password, const std::string &stored);
bool looksLikeEmail(const std::string &text);
// File kind (FileType index) from a file name's extension.
int fileTypeOf(const std::string &title);
inline constexpr int kFolderType = 8;

// ---- accounts ------------------------------------------------------------------------------
struct UserRow {
    std::int64_t id = 0;
    std::string uid;
    std::string email;
    std::string account;
    std::string nickname;
    std::string avatar;
    std::string phone;
    std::string passwordHash;
    std::int64_t coin = 0;
    std::int64_t vipTime = 0;
    std::int64_t isVip = 0;
};
std::optional<UserRow> userById(QSqlDatabase &db, std::int64_t id);
// By e-mail address (loginType 0) or account name (1).
std::optional<UserRow> userByLogin(QSqlDatabase &db, const std::string &login, bool byEmail);
// The account of the identifier the account page shows.
std::optional<UserRow> userByUid(QSqlDatabase &db, const std::string &uid);
UserRow requireUser(Ctx &ctx);
std::int64_t usedBytes(QSqlDatabase &db, std::int64_t userId);
std::int64_t quotaOf(const UserRow &user);
// The account as the log-in replies carry it, with the session token given.
Json userJson(QSqlDatabase &db, const UserRow &user, const std::string &token);
// A new random session token for the user, registered with the core.
std::string issueToken(DevService &service, std::int64_t userId);
// Creates an account with its system folders; returns its id.
std::int64_t createAccount(QSqlDatabase &db, const std::string &email, const std::string &account,
                           const std::string &nickname, const std::string &password);
// Removes the account and everything it owns.
void deleteAccount(QSqlDatabase &db, std::int64_t userId);
void addMessage(QSqlDatabase &db, std::int64_t userId, const std::string &title, const std::string &msg,
                int messageType, int taskType, const std::string &payload = {});
// One feedback row: the user's entry (level 0) or a reply to it (level 1).
void addFeedback(QSqlDatabase &db, std::int64_t userId, std::int64_t feedbackId, int level, const std::string &text,
                 const std::string &title, std::int64_t createTime, bool read);

// The demo account made when the state is empty, with its password while this instance knows it:
// only the instance that made the account does (the state keeps a hash), and only until it changes.
struct DemoLogin {
    std::string email;
    std::string account;
    std::string password;
};
std::optional<DemoLogin> demoLogin(DevService &service);
// Gives the demo account a new password (its log-in is printed at the first start only, and
// only its hash is kept); false when the state has no demo account.
bool resetDemoPassword(DevService &service);

// The update offer of the application configuration: a client older than `version` is offered
// it ("" offers the client's own version, i.e. nothing).
void setVersionOffer(DevService &service, const std::string &version, bool force, const std::string &message,
                     const std::string &downloadUrl, const std::string &sha1Upper, std::int64_t size);

// Tables and demo data; the first route area.
void registerStateTables(DevService &service);

} // namespace qv::dev
