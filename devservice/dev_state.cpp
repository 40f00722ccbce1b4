/*
 * Gives the request handlers their common ground: checked access to body fields, a thin SQL
 * wrapper, account and message helpers, and the tables with their demo data. A routed request
 * enters runHandler, which opens a transaction, wraps the body in an Input and passes both to the
 * handler in a Ctx. Any helper below may call refuse, whose exception unwinds to runHandler,
 * undoes the database work and becomes the error reply. The Sql class reports database errors with
 * a different exception, which runHandler passes on after rolling back. registerStateTables has to
 * run before anything that queries the tables.
 */
#include "dev_state.h"

#include "dev_content.h"
#include "dev_files.h"
#include "dev_pictures.h"

#include "build_config.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <QSqlError>
#include <QString>

#include <algorithm>
#include <tuple>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qv::dev {

// Does not return, which callers rely on: requireUser, for one, dereferences its result straight
// after the check.
void refuse(int code, const std::string &msg)
{
    throw Refusal(code, msg);
}

// ---- Input ---------------------------------------------------------------------------------

Input::Input(const Json &object) : m_object(object.is_object() ? object : Json::object()) { }

// An explicit null counts as missing, so {"page":null} behaves like a body without "page".
bool Input::has(const std::string &key) const
{
    auto it = m_object.find(key);
    return it != m_object.end() && !it->is_null();
}

const Json &Input::raw(const std::string &key) const
{
    // A static null gives the missing case something to refer to after the call ends. Callers can
    // then test the type without first asking whether the key exists.
    static const Json kNull;
    auto it = m_object.find(key);
    return it == m_object.end() ? kNull : *it;
}

// Throws on both paths, so the accessors can read the value right after calling it. The message
// tells a missing parameter from one of the wrong type.
void Input::wrongKind(const std::string &key, const char *kind) const
{
    if (!has(key))
        refuse(codes::kBadInput, "缺少参数 " + key);
    refuse(codes::kBadInput, "参数 " + key + " 应为" + kind);
}

// Strict about type: the text "5" and the float 5.0 are both refused. integerLike is the variant
// that also takes text.
std::int64_t Input::integer(const std::string &key) const
{
    const Json &v = raw(key);
    if (!v.is_number_integer())
        wrongKind(key, "整数");
    return v.get<std::int64_t>();
}

// The fallback covers only a missing or null key. A value of the wrong type is still refused, and
// textOr and booleanOr work the same way.
std::int64_t Input::integerOr(const std::string &key, std::int64_t fallback) const
{
    return has(key) ? integer(key) : fallback;
}

// Returns nullopt instead of refusing, both for a missing key and for a value that cannot be read
// as an integer.
std::optional<std::int64_t> Input::optIntegerLike(const std::string &key) const
{
    const Json &v = raw(key);
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (v.is_string()) {
        const auto &s = v.get_ref<const std::string &>();
        const bool negative = !s.empty() && s[0] == '-';
        const std::string digits = negative ? s.substr(1) : s;
        // With at most 18 digits the number always fits in 64 bits, so stoll cannot throw. "-12"
        // gives -12 and "007" gives 7, while "", "-", "+5" and "1.5" give nothing.
        if (!digits.empty() && digits.size() <= 18
            && std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
            return std::stoll(s);
    }
    return std::nullopt;
}

std::int64_t Input::integerLike(const std::string &key) const
{
    auto v = optIntegerLike(key);
    if (!v)
        wrongKind(key, "整数");
    return *v;
}

std::string Input::text(const std::string &key) const
{
    const Json &v = raw(key);
    if (!v.is_string())
        wrongKind(key, "文本");
    return v.get<std::string>();
}

std::string Input::textOr(const std::string &key, const std::string &fallback) const
{
    return has(key) ? text(key) : fallback;
}

bool Input::boolean(const std::string &key) const
{
    const Json &v = raw(key);
    if (!v.is_boolean())
        wrongKind(key, "布尔值");
    return v.get<bool>();
}

bool Input::booleanOr(const std::string &key, bool fallback) const
{
    return has(key) ? boolean(key) : fallback;
}

// One element of the wrong type refuses the whole list. An empty array is accepted and gives an
// empty vector, but a missing key is refused.
std::vector<std::int64_t> Input::integers(const std::string &key) const
{
    const Json &v = raw(key);
    if (!v.is_array())
        wrongKind(key, "整数列表");
    std::vector<std::int64_t> out;
    for (const auto &e : v) {
        if (!e.is_number_integer())
            refuse(codes::kBadInput, "参数 " + key + " 应为整数列表");
        out.push_back(e.get<std::int64_t>());
    }
    return out;
}

std::vector<std::string> Input::texts(const std::string &key) const
{
    const Json &v = raw(key);
    if (!v.is_array())
        wrongKind(key, "文本列表");
    std::vector<std::string> out;
    for (const auto &e : v) {
        if (!e.is_string())
            refuse(codes::kBadInput, "参数 " + key + " 应为文本列表");
        out.push_back(e.get<std::string>());
    }
    return out;
}

Input Input::object(const std::string &key) const
{
    const Json &v = raw(key);
    // A missing object reads as an empty one, so a required field inside it is reported by its own
    // name when the caller asks for it.
    if (v.is_null())
        return Input(Json::object());
    if (!v.is_object())
        wrongKind(key, "对象");
    return Input(v);
}

// ---- Sql -----------------------------------------------------------------------------------

Sql::Sql(QSqlDatabase &db, const char *sql) : m_query(db), m_sql(sql)
{
    // Preparing fails if the statement names a table that does not exist yet, so the schema has to
    // be in place first. The SQL text is added to the error to show which statement failed.
    if (!m_query.prepare(QString::fromUtf8(sql)))
        throw std::runtime_error("devservice SQL: " + m_query.lastError().text().toStdString() + " in " + m_sql);
}

// Values go to the question marks in the order of the bind calls. Returning *this lets a statement
// be built, bound and run in one expression.
Sql &Sql::bind(std::int64_t v)
{
    m_query.addBindValue(qlonglong(v));
    return *this;
}

Sql &Sql::bind(double v)
{
    m_query.addBindValue(v);
    return *this;
}

Sql &Sql::bind(const std::string &v)
{
    m_query.addBindValue(QString::fromStdString(v));
    return *this;
}

// After a SELECT the query stands before its first row, so next() has to return true before i, s
// or d is used.
Sql &Sql::exec()
{
    if (!m_query.exec())
        throw std::runtime_error("devservice SQL: " + m_query.lastError().text().toStdString() + " in " + m_sql);
    return *this;
}

bool Sql::next()
{
    return m_query.next();
}

// A NULL column reads as 0 here and in d, and as an empty text in s.
std::int64_t Sql::i(int column) const
{
    return m_query.value(column).toLongLong();
}

std::string Sql::s(int column) const
{
    return m_query.value(column).toString().toStdString();
}

double Sql::d(int column) const
{
    return m_query.value(column).toDouble();
}

// SQLite keeps this id per connection, not per statement, so read it before another insert runs on
// the same database.
std::int64_t Sql::lastId() const
{
    return m_query.lastInsertId().toLongLong();
}

// Meant for statements that change rows. Qt returns -1 when the number cannot be determined.
int Sql::affected() const
{
    return m_query.numRowsAffected();
}

// ---- routes --------------------------------------------------------------------------------

static Json runHandler(DevService &service, const DevRequest &req, const AreaHandler &handler)
{
    Json out;
    service.withDb([&](QSqlDatabase &db) {
        // The handler's whole work is one transaction. It is committed whenever the handler
        // returns, even if the Json it returns describes an error; only an exception undoes it.
        db.transaction();
        try {
            // A request without a user gets id 0. AUTOINCREMENT ids start at 1, so requireUser
            // finds no row for it and refuses with 401.
            Ctx ctx{service, req, db, Input(req.body), req.userId.value_or(0)};
            out = handler(ctx);
            db.commit();
        } catch (const Refusal &e) {
            // A refusal is an expected outcome: the changes are dropped, but the caller still gets
            // a normal reply with the code and message.
            db.rollback();
            out = DevService::fail(e.code, e.what());
        } catch (...) {
            // Anything else, such as a failed statement, is rolled back too and then thrown on, so
            // no reply is made here.
            db.rollback();
            throw;
        }
    });
    return out;
}

// The handler is moved into the closure given to the service and runs once per request, each time
// through runHandler.
void route(DevService &service, const std::string &path, AreaHandler handler, RouteOptions options)
{
    service.post(
        path, [h = std::move(handler)](DevService &s, const DevRequest &r) { return runHandler(s, r, h); }, options);
}

// GET counterpart of route, with the same transaction and the same treatment of refusals.
void routeGet(DevService &service, const std::string &path, AreaHandler handler, RouteOptions options)
{
    service.get(
        path, [h = std::move(handler)](DevService &s, const DevRequest &r) { return runHandler(s, r, h); }, options);
}

// total comes from the caller and is not derived from items, which may be just one page of the
// full result.
Json pageReply(Json items, std::int64_t total)
{
    return Json{{"code", 200}, {"msg", "success"}, {"pagination", Json{{"data", std::move(items)}, {"total", total}}}};
}

// Page numbers start at 0, and both values may arrive as text, such as "2". An oversized size is
// cut to 200, while zero or a negative one is refused: size 500 becomes 200, size 0 is an error.
Paging paging(const Input &in, std::int64_t defaultSize)
{
    Paging p;
    p.page = in.has("page") ? in.integerLike("page") : 0;
    p.size = in.has("size") ? in.integerLike("size") : defaultSize;
    // With size capped at 200, this bound keeps page times size at or below 200 million, far from
    // overflowing.
    if (p.page < 0 || p.page > 1000000)
        refuse(codes::kBadInput, "参数 page 超出范围");
    if (p.size <= 0)
        refuse(codes::kBadInput, "参数 size 超出范围");
    p.size = std::min<std::int64_t>(p.size, 200);
    return p;
}

// ---- helpers -------------------------------------------------------------------------------

std::int64_t nowMs()
{
    using namespace std::chrono;
    // Wall-clock milliseconds since the Unix epoch. vip_time is compared with this value, so it
    // has to be in the same unit.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The result has two characters per byte: 8 bytes give the 16-character uid of an account, 32 give
// a 64-character session token.
std::string randomHex(int bytes)
{
    std::vector<unsigned char> buf(static_cast<std::size_t>(bytes));
    // Failing here is deliberate: the buffer starts zeroed, and going on would hand out a
    // predictable value.
    if (RAND_bytes(buf.data(), bytes) != 1)
        throw std::runtime_error("devservice: no random bytes");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : buf) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

std::string randomCode(int length)
{
    // Leaves out 0, 1, I, O, l and o, which are easily mistaken for one another when a code is
    // read or typed by hand.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    std::vector<unsigned char> buf(static_cast<std::size_t>(length));
    if (RAND_bytes(buf.data(), length) != 1)
        throw std::runtime_error("devservice: no random bytes");
    std::string out;
    // sizeof counts the closing NUL, hence the minus one: 56 characters remain, and a byte of 60
    // picks index 4, "E".
    for (unsigned char c : buf)
        out.push_back(alphabet[c % (sizeof alphabet - 1)]);
    return out;
}

// Two lowercase digits per byte, high half first, so the length is fixed: 32 bytes give 64
// characters.
static std::string toHex(const unsigned char *p, std::size_t n)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(hex[p[i] >> 4]);
        out.push_back(hex[p[i] & 15]);
    }
    return out;
}

std::string sha1Hex(const std::string &bytes)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), digest);
    return toHex(digest, sizeof digest);
}

// The count is stored inside each hash, so changing it affects new passwords only and existing
// ones still verify with their own.
static constexpr int kPasswordRounds = 20000;

// The salt goes in as its hex characters, not as the bytes they stand for. hashPassword and
// checkPassword both depend on that; decoding it in one place alone would make every stored
// password fail.
static std::string pbkdf2(const std::string &password, const std::string &salt, int rounds)
{
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), reinterpret_cast<const unsigned char *>(salt.data()),
                      int(salt.size()), rounds, EVP_sha256(), sizeof out, out);
    return toHex(out, sizeof out);
}

// Builds method, rounds, salt and hash separated by "$". Hex and decimal digits contain no "$", so
// checkPassword can split the text without escaping.
std::string hashPassword(const std::string &password)
{
    const std::string salt = randomHex(16);
    return "pbkdf2-sha256$" + std::to_string(kPasswordRounds) + "$" + salt + "$"
        + pbkdf2(password, salt, kPasswordRounds);
}

bool checkPassword(const std::string &password, const std::string &stored)
{
    // When a find fails, adding 1 to npos wraps to 0 and the next search starts over, so a later
    // position can look valid. That is why all three are tested. In a hash made above they are 13,
    // 19 and 52.
    const auto a = stored.find('$'), b = stored.find('$', a + 1), c = stored.find('$', b + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos)
        return false;
    // atoi gives 0 for text that is not a number, so a damaged count is turned away by the next
    // check.
    const int rounds = std::atoi(stored.substr(a + 1, b - a - 1).c_str());
    if (rounds <= 0)
        return false;
    const std::string expected = stored.substr(c + 1);
    const std::string actual = pbkdf2(password, stored.substr(b + 1, c - b - 1), rounds);
    // Constant-time comparison of two hex texts of equal length.
    if (expected.size() != actual.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < actual.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ actual[i]);
    return diff == 0;
}

bool looksLikeEmail(const std::string &text)
{
    const auto at = text.find('@');
    return at != std::string::npos && at > 0 && text.find('.', at) != std::string::npos && text.back() != '.'
        && text.find(' ') == std::string::npos && text.size() <= 254;
}

// Goes by the last extension, ignoring case: "Photo.JPG" gives 0, "a.tar.gz" is judged by "gz" and
// gives 10. A title without a dot, or ending in one, also gives 10.
int fileTypeOf(const std::string &title)
{
    const auto dot = title.rfind('.');
    if (dot == std::string::npos)
        return 10;
    std::string ext = title.substr(dot + 1);
    // tolower is undefined for negative values, which the bytes of a UTF-8 title can be as plain
    // char, hence the unsigned parameter.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    auto in = [&](std::initializer_list<const char *> list) {
        return std::any_of(list.begin(), list.end(), [&](const char *e) { return ext == e; });
    };
    if (in({"jpg", "jpeg", "png", "gif", "bmp", "tiff", "webp", "svg", "ico"}))
        return 0;
    if (in({"mp4", "mkv", "avi", "mov", "wmv", "flv", "webm", "ts", "m4v", "rmvb", "rm", "3gp", "mpg", "mpeg"}))
        return 1;
    if (in({"mp3", "wav", "aac", "flac", "ogg", "wma", "aiff", "opus"}))
        return 2;
    if (ext == "pdf")
        return 3;
    if (in({"doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt"}))
        return 4;
    if (in({"txt", "csv", "json", "md", "log"}))
        return 5;
    if (in({"xml", "html", "htm"}))
        return 6;
    if (in({"epub", "mobi", "azw", "azw3"}))
        return 7;
    if (in({"apk", "exe", "dmg", "msi", "deb", "rpm", "jar", "appimage"}))
        return 9;
    return 10;
}

// ---- accounts ------------------------------------------------------------------------------

static constexpr const char *kUserColumns = "id, uid, email, account, nickname, avatar, phone, password_hash, "
                                            "coin, vip_time, is_vip FROM dev_users ";

// The indexes follow the order of kUserColumns, so a column added or moved there has to be matched
// here. The query must already stand on a row.
static UserRow readUser(Sql &q)
{
    UserRow u;
    u.id = q.i(0);
    u.uid = q.s(1);
    u.email = q.s(2);
    u.account = q.s(3);
    u.nickname = q.s(4);
    u.avatar = q.s(5);
    u.phone = q.s(6);
    u.passwordHash = q.s(7);
    u.coin = q.i(8);
    u.vipTime = q.i(9);
    u.isVip = q.i(10);
    return u;
}

std::optional<UserRow> userById(QSqlDatabase &db, std::int64_t id)
{
    // kUserColumns ends with the FROM clause, so only the condition is appended.
    Sql q(db, (std::string("SELECT ") + kUserColumns + "WHERE id = ?").c_str());
    q.bind(id).exec();
    if (!q.next())
        return std::nullopt;
    return readUser(q);
}

// Email is matched without regard to case, the account name exactly.
std::optional<UserRow> userByLogin(QSqlDatabase &db, const std::string &login, bool byEmail)
{
    // Without this, an empty login would match an account whose email or account name is stored as
    // an empty text.
    if (login.empty())
        return std::nullopt;
    const std::string sql =
        std::string("SELECT ") + kUserColumns + (byEmail ? "WHERE lower(email) = lower(?)" : "WHERE account = ?");
    Sql q(db, sql.c_str());
    q.bind(login).exec();
    if (!q.next())
        return std::nullopt;
    return readUser(q);
}

// Looks up the public text uid, not the numeric id that other tables store as owner or user_id.
// The column is UNIQUE, so one row at most can match.
std::optional<UserRow> userByUid(QSqlDatabase &db, const std::string &uid)
{
    if (uid.empty())
        return std::nullopt;
    Sql q(db, (std::string("SELECT ") + kUserColumns + "WHERE uid = ?").c_str());
    q.bind(uid).exec();
    if (!q.next())
        return std::nullopt;
    return readUser(q);
}

// Despite its name, ctx.uid holds the numeric id. The row is read again on each call, so an
// account deleted since the session began is refused here.
UserRow requireUser(Ctx &ctx)
{
    auto u = userById(ctx.db, ctx.uid);
    if (!u)
        refuse(401, "登录已失效，请重新登录");
    return *u;
}

std::int64_t usedBytes(QSqlDatabase &db, std::int64_t userId)
{
    // SUM over no rows is NULL, which COALESCE turns into 0. There is no filter on dirty or
    // family_id, so those files count as well.
    Sql q(db, "SELECT COALESCE(SUM(length), 0) FROM dev_files WHERE owner = ? AND is_folder = 0");
    q.bind(userId).exec();
    return q.next() ? q.i(0) : 0;
}

// The LL suffix makes the shift 64-bit; a plain 2 << 40 would overflow int.
static constexpr std::int64_t kMemberQuota = 2LL << 40; // 2 TiB
static constexpr std::int64_t kStandardQuota = 10LL << 30; // 10 GiB

// Both conditions are needed: a user with isVip still 1 but vipTime in the past drops to the
// standard quota.
std::int64_t quotaOf(const UserRow &user)
{
    return user.isVip == 1 && user.vipTime > nowMs() ? kMemberQuota : kStandardQuota;
}

// Needs the database because hasCloudFileSize is summed afresh by usedBytes on each call. The
// download token is derived from the session token, and the password hash is left out.
Json userJson(QSqlDatabase &db, const UserRow &user, const std::string &token)
{
    return Json{{"uid", user.uid},           {"token", token},
                {"coin", user.coin},         {"vipTime", user.vipTime},
                {"nickname", user.nickname}, {"downloadToken", DevService::downloadTokenFor(token)},
                {"avatar", user.avatar},     {"hasCloudFileSize", usedBytes(db, user.id)},
                {"isVip", user.isVip},       {"email", user.email},
                {"account", user.account},   {"phone", user.phone}};
}

// The session is registered with the service before the token is handed back, so the caller never
// holds a token that has not been added.
std::string issueToken(DevService &service, std::int64_t userId)
{
    const std::string token = randomHex(32);
    service.addSession(token, userId);
    return token;
}

// Opens no transaction of its own, so the caller's has to cover the account row and its two
// folders. The table enforces uniqueness for uid only, not for email or account.
std::int64_t createAccount(QSqlDatabase &db, const std::string &email, const std::string &account,
                           const std::string &nickname, const std::string &password)
{
    // download_token stays empty: each session has its own (DevService::downloadTokenFor).
    Sql q(db,
          "INSERT INTO dev_users (uid, email, account, nickname, avatar, phone, download_token, password_hash, "
          "coin, vip_time, is_vip, create_time) VALUES (?, ?, ?, ?, '', '', '', ?, 0, 0, 0, ?)");
    q.bind(randomHex(8)).bind(email).bind(account).bind(nickname).bind(hashPassword(password)).bind(nowMs()).exec();
    // Read before the folders are made, because a further insert on this connection would replace
    // the id.
    const std::int64_t id = q.lastId();
    systemFolder(db, id, level::kMainUpload);
    systemFolder(db, id, level::kMainCloudDownload);
    return id;
}

// Runs as a series of separate deletes, so it belongs inside a transaction; otherwise a failure
// midway would leave the account half removed.
void deleteAccount(QSqlDatabase &db, std::int64_t userId)
{
    // A family disk the account created goes with it; memberships elsewhere end.
    Sql fam(db, "SELECT id, root_id FROM dev_families WHERE owner = ?");
    fam.bind(userId).exec();
    while (fam.next()) {
        Sql(db, "DELETE FROM dev_family_members WHERE family_id = ?").bind(fam.i(0)).exec();
        Sql(db, "DELETE FROM dev_tasks WHERE family_id = ?").bind(fam.i(0)).exec();
    }
    // Comes after the loop, which needs these rows to find the members and tasks of each family.
    // The next statement ends memberships in families owned by others.
    Sql(db, "DELETE FROM dev_families WHERE owner = ?").bind(userId).exec();
    Sql(db, "DELETE FROM dev_family_members WHERE user_id = ?").bind(userId).exec();
    // Order matters for the albums: the dev_album_files statement finds its rows through
    // dev_albums and would match nothing once those were gone. Each statement takes exactly one
    // parameter, so a single bind serves them all.
    for (const char *sql :
         {"DELETE FROM dev_files WHERE owner = ?", "DELETE FROM dev_tasks WHERE owner = ?",
          "DELETE FROM dev_link_info WHERE owner = ?", "DELETE FROM dev_shares WHERE owner = ?",
          "DELETE FROM dev_album_files WHERE album_id IN (SELECT id FROM dev_albums WHERE owner = ?)",
          "DELETE FROM dev_albums WHERE owner = ?", "DELETE FROM dev_messages WHERE user_id = ?",
          "DELETE FROM dev_feedback WHERE user_id = ?", "DELETE FROM dev_open_logs WHERE user_id = ?",
          "DELETE FROM dev_notice_seen WHERE user_id = ?", "DELETE FROM dev_sessions WHERE user_id = ?",
          "DELETE FROM dev_share_opens WHERE user_id = ?", "DELETE FROM dev_users WHERE id = ?"})
        Sql(db, sql).bind(userId).exec();
}

void addMessage(QSqlDatabase &db, std::int64_t userId, const std::string &title, const std::string &msg,
                int messageType, int taskType, const std::string &payload)
{
    // result, is_read and result_ok are fixed at 0, so a message starts out unread. The time is
    // taken here, not from the caller.
    Sql(db,
        "INSERT INTO dev_messages (user_id, title, msg, time, message_type, task_type, result, is_read, "
        "result_ok, payload) VALUES (?, ?, ?, ?, ?, ?, 0, 0, 0, ?)")
        .bind(userId)
        .bind(title)
        .bind(msg)
        .bind(nowMs())
        .bind(messageType)
        .bind(taskType)
        .bind(payload)
        .exec();
}

// Unlike addMessage, the caller supplies the time and the read state. feedback_id is not unique,
// so several rows may share one; each row also has an id of its own.
void addFeedback(QSqlDatabase &db, std::int64_t userId, std::int64_t feedbackId, int level, const std::string &text,
                 const std::string &title, std::int64_t createTime, bool read)
{
    Sql(db,
        "INSERT INTO dev_feedback (user_id, feedback_id, level, messages, title, create_time, isread) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind(userId)
        .bind(feedbackId)
        .bind(level)
        .bind(text)
        .bind(title)
        .bind(createTime)
        .bind(read ? 1 : 0)
        .exec();
}

// ---- tables and demo data ------------------------------------------------------------------

static const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS dev_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS dev_users (id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL UNIQUE, "
    "email TEXT NOT NULL, account TEXT NOT NULL, nickname TEXT NOT NULL, avatar TEXT NOT NULL, phone TEXT NOT NULL, "
    "download_token TEXT NOT NULL, password_hash TEXT NOT NULL, coin INTEGER NOT NULL, vip_time INTEGER NOT NULL, "
    "is_vip INTEGER NOT NULL, create_time INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS dev_verify_codes (email TEXT NOT NULL, type INTEGER NOT NULL, code TEXT NOT NULL, "
    "expires INTEGER NOT NULL, PRIMARY KEY (email, type))",
    "CREATE TABLE IF NOT EXISTS dev_files (id INTEGER PRIMARY KEY AUTOINCREMENT, owner INTEGER NOT NULL, "
    "family_id INTEGER NOT NULL DEFAULT 0, parent INTEGER NOT NULL DEFAULT 0, title TEXT NOT NULL, "
    "type INTEGER NOT NULL, is_folder INTEGER NOT NULL, length INTEGER NOT NULL DEFAULT 0, "
    "sha1 TEXT NOT NULL DEFAULT '', psha1 TEXT NOT NULL DEFAULT '', cloud_id TEXT NOT NULL DEFAULT '', "
    "level INTEGER NOT NULL DEFAULT 2, star INTEGER NOT NULL DEFAULT 0, dirty INTEGER NOT NULL DEFAULT 0, "
    "dirty_time INTEGER NOT NULL DEFAULT 0, create_time INTEGER NOT NULL, img TEXT NOT NULL DEFAULT '', "
    "task_id INTEGER NOT NULL DEFAULT -1, sutitle TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX IF NOT EXISTS dev_files_parent ON dev_files (parent, dirty)",
    "CREATE INDEX IF NOT EXISTS dev_files_owner ON dev_files (owner, dirty)",
    "CREATE TABLE IF NOT EXISTS dev_tasks (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, "
    "owner INTEGER NOT NULL, family_id INTEGER NOT NULL DEFAULT 0, parent_task INTEGER NOT NULL DEFAULT 0, "
    "fid TEXT NOT NULL, title TEXT NOT NULL, length INTEGER NOT NULL DEFAULT 0, is_folder INTEGER NOT NULL DEFAULT 0, "
    "child_length INTEGER NOT NULL DEFAULT 0, progress REAL NOT NULL DEFAULT 0, status INTEGER NOT NULL DEFAULT 0, "
    "is_finish INTEGER NOT NULL DEFAULT 0, file_id INTEGER NOT NULL DEFAULT -1, folder_id INTEGER NOT NULL DEFAULT 0, "
    "parent_path TEXT NOT NULL DEFAULT '', create_time INTEGER NOT NULL, link TEXT NOT NULL DEFAULT '', "
    "item_index INTEGER NOT NULL DEFAULT 0, star INTEGER NOT NULL DEFAULT 0, sha1 TEXT NOT NULL DEFAULT '', "
    "retried INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS dev_link_info (owner INTEGER NOT NULL, hash TEXT NOT NULL, link TEXT NOT NULL, "
    "info TEXT NOT NULL, PRIMARY KEY (owner, hash))",
    "CREATE TABLE IF NOT EXISTS dev_shares (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL UNIQUE, "
    "owner INTEGER NOT NULL, password TEXT NOT NULL, title TEXT NOT NULL, file_ids TEXT NOT NULL, "
    "share_time INTEGER NOT NULL, create_time INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS dev_share_opens (share_id INTEGER NOT NULL, user_id INTEGER NOT NULL, "
    "PRIMARY KEY (share_id, user_id))",
    "CREATE TABLE IF NOT EXISTS dev_albums (id INTEGER PRIMARY KEY AUTOINCREMENT, owner INTEGER NOT NULL, "
    "title TEXT NOT NULL, description TEXT NOT NULL, img TEXT NOT NULL, create_time INTEGER NOT NULL, "
    "recommend_num INTEGER NOT NULL DEFAULT 0, download_num INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS dev_album_files (album_id INTEGER NOT NULL, file_id INTEGER NOT NULL, "
    "PRIMARY KEY (album_id, file_id))",
    "CREATE TABLE IF NOT EXISTS dev_families (id INTEGER PRIMARY KEY AUTOINCREMENT, owner INTEGER NOT NULL UNIQUE, "
    "name TEXT NOT NULL, icon TEXT NOT NULL, root_id INTEGER NOT NULL, task_folder_id INTEGER NOT NULL, "
    "create_time INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS dev_family_members (family_id INTEGER NOT NULL, user_id INTEGER NOT NULL UNIQUE, "
    "role INTEGER NOT NULL, join_time INTEGER NOT NULL, PRIMARY KEY (family_id, user_id))",
    "CREATE TABLE IF NOT EXISTS dev_messages (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, "
    "title TEXT NOT NULL, msg TEXT NOT NULL, time INTEGER NOT NULL, message_type INTEGER NOT NULL, "
    "task_type INTEGER NOT NULL, result INTEGER NOT NULL, is_read INTEGER NOT NULL, result_ok INTEGER NOT NULL, "
    "payload TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS dev_feedback (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, "
    "feedback_id INTEGER NOT NULL, level INTEGER NOT NULL, messages TEXT NOT NULL, title TEXT NOT NULL, "
    "create_time INTEGER NOT NULL, isread INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS dev_open_logs (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, "
    "file_id INTEGER NOT NULL, title TEXT NOT NULL, create_time INTEGER NOT NULL, position INTEGER NOT NULL, "
    "length INTEGER NOT NULL, file_type INTEGER NOT NULL, ovid INTEGER NOT NULL, img TEXT NOT NULL, "
    "update_time INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS dev_notices (code TEXT PRIMARY KEY, title TEXT NOT NULL, subtitle TEXT NOT NULL, "
    "message TEXT NOT NULL, img TEXT NOT NULL, url TEXT, created INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS dev_notice_seen (user_id INTEGER NOT NULL, code TEXT NOT NULL, "
    "PRIMARY KEY (user_id, code))",
    "CREATE TABLE IF NOT EXISTS dev_reports (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, "
    "because TEXT NOT NULL, link TEXT NOT NULL, time INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS dev_searches (term TEXT PRIMARY KEY, count INTEGER NOT NULL)",
};

// A missing key and a stored empty text look the same to the caller, so a marker such as "seeded"
// needs a value that is not empty.
static std::string metaValue(QSqlDatabase &db, const std::string &key)
{
    Sql q(db, "SELECT value FROM dev_meta WHERE key = ?");
    q.bind(key).exec();
    return q.next() ? q.s(0) : std::string();
}

// key is the primary key, so writing it again replaces the old value instead of failing.
static void setMeta(QSqlDatabase &db, const std::string &key, const std::string &value)
{
    Sql(db, "INSERT OR REPLACE INTO dev_meta (key, value) VALUES (?, ?)").bind(key).bind(value).exec();
}

static constexpr const char *kDemoEmail = "demo@example.com";
// demoLogin and resetDemoPassword find the demo account by this name. If it changed, they would no
// longer find the account in existing state files.
static constexpr const char *kDemoAccount = "demo";

// A first start: the demo account with a few folders and files, a notice, an activity, an album.
// Returns the demo password, which is made here and kept only as the account's password hash.
static std::string seedDemo(QSqlDatabase &db)
{
    const std::string password = randomCode(10);
    const std::int64_t demo = createAccount(db, kDemoEmail, kDemoAccount, "演示用户", password);

    // Parent id 0 with an empty path is the top level, so a folder made under it gets a path such
    // as "/照片".
    const FolderRef top{0, 0, demo, ""};
    auto folder = [&](const FolderRef &parent, const std::string &title) {
        // newFile prepares an ordinary file row, which is turned into a folder before it is
        // stored. The returned FolderRef can serve as parent for further entries.
        FileRow f = newFile(demo, parent, title, 0);
        f.isFolder = true;
        f.type = kFolderType;
        const std::int64_t id = insertFile(db, f);
        return FolderRef{id, 0, demo, parent.path + "/" + title};
    };
    // Small files: their bytes are generated on the first download, and the hashes match them.
    // Videos and audio take the demo media's bytes when scripts/make_demo_media made them.
    // Photos are small real pictures, also shown as their thumbnails.
    auto file = [&](const FolderRef &parent, const std::string &title, std::int64_t length) {
        const auto media = demoMedia(title);
        const DemoPicture *picture = demoPicture(title);
        // The length passed in counts only when there is neither demo media nor a picture for the
        // title; otherwise the size of the real bytes replaces it.
        if (media)
            length = media->size;
        else if (picture)
            length = std::int64_t(picture->bytes.size());
        FileRow f = newFile(demo, parent, title, length);
        // Has to follow both the choice of length and newFile, since generated content is hashed
        // from the row's cloudId and final length. Hashes and length would otherwise describe
        // different bytes.
        const ContentHashes hashes = media ? media->hashes
            : picture                      ? hashesOf(picture->bytes)
                                           : generatedHashes(f.cloudId, length);
        f.sha1 = hashes.sha1;
        f.psha1 = hashes.psha1;
        if (picture)
            f.img = pictureLink(db, title);
        return insertFile(db, f);
    };
    const FolderRef photos = folder(top, "照片");
    const FolderRef videos = folder(top, "视频");
    const FolderRef docs = folder(top, "文档");
    // These two ids are kept because the first photo is starred and both go into the album below.
    const std::int64_t p1 = file(photos, "sunrise.jpg", 1'126'400);
    const std::int64_t p2 = file(photos, "harbour.png", 1'572'864);
    file(videos, "sample-clip.mp4", 2'621'440);
    file(videos, "holiday.mkv", 4'194'304);
    file(folder(top, "音乐"), "tone.mp3", 480'000);
    file(docs, "readme.txt", 2'048);
    file(docs, "manual.pdf", 1'048'576);
    file(top, "welcome.txt", 512);
    // Two system entries at the top, offered for installation with a message each.
    for (const auto &[title, note, length] :
         {std::tuple<const char *, const char *, std::int64_t>{"云盘助手.apk",
                                                               "新版本：修复了已知问题，提升了下载速度。", 3'145'728},
          {"传输工具.exe", "桌面传输工具，安装后可断点续传。", 2'097'152}}) {
        const std::int64_t id = file(top, title, length);
        // The file helper has no parameter for level or sutitle, so both are set once the row
        // exists.
        Sql(db, "UPDATE dev_files SET level = 1, sutitle = ? WHERE id = ?").bind(std::string(note)).bind(id).exec();
    }
    Sql(db, "UPDATE dev_files SET star = 1 WHERE id = ?").bind(p1).exec();

    // One timestamp serves the notices and the album. The second notice is stored as now - 1, so
    // the two differ and the welcome notice counts as the newer one.
    const std::int64_t now = nowMs();
    Sql(db,
        "INSERT INTO dev_notices (code, title, subtitle, message, img, url, created) VALUES (?, ?, ?, ?, '', NULL, ?)")
        .bind("2001")
        .bind("欢迎使用")
        .bind("本地服务")
        .bind("这是本地开发服务的公告。")
        .bind(now)
        .exec();
    Sql(db, "INSERT INTO dev_notices (code, title, subtitle, message, img, url, created) VALUES (?, ?, ?, ?, '', ?, ?)")
        .bind("1001")
        .bind("新用户活动")
        .bind("限时")
        .bind("# 新用户活动\n\n注册即送会员体验。")
        .bind(std::string("https://") + qv::build::kWebHost + "/activity/1001")
        .bind(now - 1)
        .exec();
    addMessage(db, demo, "欢迎", "欢迎使用云盘。", 0, 0);

    Sql album(db,
              "INSERT INTO dev_albums (owner, title, description, img, create_time, recommend_num, download_num) "
              "VALUES (?, ?, ?, ?, ?, 3, 1)");
    // The img column of an album holds a JSON array as text, here with the links of both photos.
    const Json covers = Json::array({pictureLink(db, "sunrise.jpg"), pictureLink(db, "harbour.png")});
    album.bind(demo).bind("风景").bind("两张风景照片").bind(covers.dump()).bind(now).exec();
    // Taken before the loop below, whose inserts would replace the connection's last id.
    const std::int64_t albumId = album.lastId();
    for (std::int64_t id : {p1, p2})
        Sql(db, "INSERT INTO dev_album_files (album_id, file_id) VALUES (?, ?)").bind(albumId).bind(id).exec();
    return password;
}

// Gives nothing when the service holds no demo password, when the account is gone, or when its
// password has since been changed.
std::optional<DemoLogin> demoLogin(DevService &service)
{
    std::optional<DemoLogin> out;
    const std::string password = service.demoPassword();
    if (password.empty())
        return out;
    service.withDb([&](QSqlDatabase &db) {
        // Only while it is still the account's password.
        auto user = userByLogin(db, kDemoAccount, false);
        if (user && checkPassword(password, user->passwordHash))
            out = DemoLogin{kDemoEmail, kDemoAccount, password};
    });
    return out;
}

// Returns false and changes nothing if the demo account no longer exists.
bool resetDemoPassword(DevService &service)
{
    const std::string password = randomCode(10);
    bool done = false;
    service.withDb([&](QSqlDatabase &db) {
        auto user = userByLogin(db, kDemoAccount, false);
        if (!user)
            return;
        Sql(db, "UPDATE dev_users SET password_hash = ? WHERE id = ?")
            .bind(hashPassword(password))
            .bind(user->id)
            .exec();
        done = true;
    });
    // The service learns the new password only after its hash is stored. If the update throws,
    // this is not reached and the remembered password still matches the account.
    if (done)
        service.rememberDemoPassword(password);
    return done;
}

// The steps build on each other: create the tables, add the column older files lack, then clean up
// and seed. seedDemo writes sutitle, so it could not run before the column exists.
void registerStateTables(DevService &service)
{
    // Each statement says IF NOT EXISTS, so running them on every start keeps existing tables as
    // they are. That is also why a new column has to be added separately below.
    for (const char *sql : kSchema)
        service.execSchema(sql);
    // State files from before system entries had a message get the column.
    service.withDb([](QSqlDatabase &db) {
        // Each row of table_info describes one column, with its name at index 1. A table just
        // created from kSchema already has sutitle, so nothing is altered then.
        QSqlQuery info(db);
        bool has = false;
        if (info.exec(QStringLiteral("PRAGMA table_info(dev_files)")))
            while (info.next())
                has = has || info.value(1).toString() == QLatin1String("sutitle");
        // SQLite accepts a new NOT NULL column only with a default that is not NULL; existing rows
        // then read as an empty text.
        if (!has)
            QSqlQuery(db).exec(QStringLiteral("ALTER TABLE dev_files ADD COLUMN sutitle TEXT NOT NULL DEFAULT ''"));
    });
    std::string demoPassword;
    service.withDb([&demoPassword](QSqlDatabase &db) {
        // The demo data and the "seeded" mark are committed together. If seeding fails partway,
        // neither remains and the next start can try again.
        db.transaction();
        try {
            // Older state files kept the demo password and the download tokens in the clear.
            Sql(db, "DELETE FROM dev_meta WHERE key = 'demo_password'").exec();
            Sql(db, "UPDATE dev_users SET download_token = '' WHERE download_token != ''").exec();
            Sql q(db, "SELECT COUNT(*) FROM dev_users");
            q.exec();
            // The count keeps demo data out of a file that already has users but no mark. The mark
            // keeps the demo account from coming back after every account has been deleted.
            if (q.next() && q.i(0) == 0 && metaValue(db, "seeded").empty()) {
                demoPassword = seedDemo(db);
                setMeta(db, "seeded", "1");
            }
            db.commit();
        } catch (...) {
            db.rollback();
            throw;
        }
    });
    // Done after the commit, so the service is not given a password for an account that was rolled
    // back. On later starts nothing is seeded and the text stays empty.
    if (!demoPassword.empty())
        service.rememberDemoPassword(demoPassword);
}

} // namespace qv::dev
