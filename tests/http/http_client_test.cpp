// The service client against devservice over real loopback sockets: headers, body layout,
// signature (checked by devservice's own implementation), forced log-out, failures, large replies.
#include "dev_service_fixture.h"
#include "dev_signature.h"
#include "value_override.h"

#include "framework/clock.h"
#include "http/base_resp.h"
#include "http/trust_store.h"
#include "http/user_interceptor.h"
#include "utils/device_info_utils.h"
#include "utils/package_info_utils.h"
#include "x_enctypt/encrypt/x_encrypt_model.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QHash>
#include <QHostAddress>
#include <QPromise>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <set>

using namespace qv;
using qv::dev::Fault;

namespace {

std::vector<std::string> keysOf(const Json &obj)
{
    std::vector<std::string> keys;
    for (const auto &[k, v] : obj.items())
        keys.push_back(k);
    return keys;
}

std::set<std::string> headerNames(const dev::LoggedRequest &r)
{
    std::set<std::string> names;
    for (const auto &[k, v] : r.headers) {
        std::string lower = k;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        names.insert(lower);
    }
    return names;
}

class HttpClientTest : public test::DevServiceTest
{
protected:
    dev::LoggedRequest onlyRequest()
    {
        const auto log = service().requests();
        EXPECT_EQ(log.size(), 1u) << "exactly one request reaches the server (no retry)";
        return log.empty() ? dev::LoggedRequest{} : log.back();
    }
};

// ---- headers --------------------------------------------------------------------------------

struct HeaderCase {
    const char *name;
    QByteArray method;
    QString token;
    std::optional<QString> language;
    std::set<std::string> expected; // every header on the wire, lower-case
};

TEST_F(HttpClientTest, SendsExactlyTheStampedHeaders)
{
    const HeaderCase cases[] = {
        {"post signed in, language",
         "POST",
         QStringLiteral("tok-1"),
         QStringLiteral("en"),
         {"host", "content-type", "content-length", "authorization", "accept-language", "os"}},
        {"post signed out, no language",
         "POST",
         QString(),
         std::nullopt,
         {"host", "content-type", "content-length", "os"}},
        {"get signed in, no language", "GET", QStringLiteral("tok-1"), std::nullopt, {"host", "authorization", "os"}},
        {"get signed out, language", "GET", QString(), QStringLiteral("zh"), {"host", "accept-language", "os"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service().clearLog();
        session().token = c.token;
        session().language = c.language;
        if (c.method == "POST")
            await(http().post(QStringLiteral("_dev/echo"), Json{{"a", 1}}));
        else
            await(http().get(QStringLiteral("_dev/echo")));
        const auto r = onlyRequest();
        EXPECT_EQ(headerNames(r), c.expected);
        EXPECT_EQ(r.header("os"), "3");
        if (!c.token.isEmpty()) {
            EXPECT_EQ(r.header("Authorization"), "Bearer " + c.token.toStdString());
        }
        if (c.language) {
            EXPECT_EQ(r.header("Accept-Language"), c.language->toStdString());
        }
        if (c.method == "POST") {
            EXPECT_EQ(r.header("Content-Type"), "application/json");
        }
    }
}

TEST_F(HttpClientTest, KeepsAnAuthorizationTheCallerSet)
{
    session().token = QStringLiteral("stored");
    HttpRequest req;
    req.method = "POST";
    req.path = QStringLiteral("_dev/echo");
    req.body = Json{{"a", 1}};
    req.setHeader("Authorization", "Bearer caller");
    await(http().request(req));
    const auto r = onlyRequest();
    EXPECT_EQ(r.headerCount("Authorization"), 1);
    EXPECT_EQ(r.header("Authorization"), "Bearer caller");
}

TEST_F(HttpClientTest, BearerTokenOpensProtectedRoutes)
{
    service().addSession("good", 7);
    session().token = QStringLiteral("good");
    EXPECT_EQ(await(http().post(QStringLiteral("_dev/secure"), Json{{"a", 1}})).data["code"], 200);
    session().token = QStringLiteral("stale");
    EXPECT_EQ(await(http().post(QStringLiteral("_dev/secure"), Json{{"a", 1}})).data["code"], 401);
}

// ---- URL ------------------------------------------------------------------------------------

TEST_F(HttpClientTest, CollapsesDoubledSlashesAndEncodesTheQuery)
{
    await(http().post(QStringLiteral("_dev//echo"), Json{{"a", 1}}));
    await(http().post(QStringLiteral("/_dev/echo"), Json{{"a", 1}}));
    const auto reply =
        await(http().get(QStringLiteral("_dev/echo"), {{QStringLiteral("q"), QStringLiteral("a b&c=文")}}));
    const auto log = service().requests();
    ASSERT_EQ(log.size(), 3u);
    for (const auto &r : log)
        EXPECT_EQ(r.path, "/_dev/echo");
    EXPECT_EQ(reply.data["data"]["q"], "a b&c=文");

    AppHttp other(QStringLiteral("https://h.example:1/api/"));
    EXPECT_EQ(other.urlFor(QStringLiteral("home//appConfig")), "https://h.example:1/api/home/appConfig");
    EXPECT_EQ(other.urlFor(QStringLiteral("/a///b")), "https://h.example:1/api/a/b");
}

// ---- body layout and signature --------------------------------------------------------------

TEST_F(HttpClientTest, BodyEndsWithOtherSignExtInThatOrder)
{
    // Start from the package map as the process first reads it: earlier requests merged keys in.
    qv::test::ValueOverride keepMap(PackageInfoUtils::packageInfo());
    for (const char *key : {"product", "model", "os", "guid"})
        PackageInfoUtils::packageInfo().erase(key);
    DeviceInfoUtils::deviceInfo() = Json{{"product", "Debian"}, {"model", nullptr}, {"os", 3}};
    session().engineGuid = QStringLiteral("guid-1");
    const auto reply = await(http().post(QStringLiteral("_dev/echo"),
                                         Json{{"page", 0}, {"size", 30}, {"title", "abc"}, {"other", {{"k", 1}}}}));
    EXPECT_EQ(reply.data["code"], 200) << reply.data.dump();

    const Json sent = Json::parse(onlyRequest().body);
    EXPECT_EQ(keysOf(sent), (std::vector<std::string>{"page", "size", "title", "other", "sign", "ext"}));
    EXPECT_EQ(sent["other"], (Json{{"k", 1}}));
    EXPECT_EQ(sent["sign"], dev::expectedSignature(sent, service().signKey()).value());
    EXPECT_EQ(keysOf(sent["ext"]),
              (std::vector<std::string>{"appName", "buildNumber", "packageName", "version", "product", "model", "os",
                                        "guid"}));
    EXPECT_EQ(sent["ext"]["guid"], "guid-1");
    EXPECT_EQ(sent["ext"]["os"], 3);
    // The device keys went into the one shared package map.
    EXPECT_EQ(PackageInfoUtils::packageInfo()["guid"], "guid-1");
    EXPECT_EQ(PackageInfoUtils::packageInfo()["product"], "Debian");
}

TEST(UserInterceptorSign, TextFollowsTheRenderingRules)
{
    const struct {
        Json body;
        std::string text;
    } cases[] = {
        {Json{{"page", 0}, {"size", 30}, {"title", "abc"}, {"other", {{"x", 1}}}}, "page0&size30&titleabc"},
        {Json{{"fileId", {3, 5}}, {"img", nullptr}, {"star", true}, {"off", false}},
         "fileId[3, 5]&imgnull&startrue&offfalse"},
        {Json{{"n", -42}, {"r", 1.5}, {"w", 2.0}, {"big", 1e21}, {"tiny", 1e-7}, {"third", 0.1}},
         "n-42&r1.5&w2.0&big1e+21&tiny1e-7&third0.1"},
        {Json{{"m", {{"a", 1}, {"b", {"x", nullptr}}}}, {"t", "中 文"}}, "m{a: 1, b: [x, null]}&t中 文"},
        {Json{{"sign", "old"}, {"a", ""}}, "a"},
        {Json::object(), ""},
        {Json{{"other", 5}}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UserInterceptor::signText(c.body), c.text) << c.body.dump();
}

// Both signers against digests made with the openssl command line for the key bytes 0x00..0x1f:
// md5(base64(aes-256-cbc(text, key, zero IV))). The client signs through its real path with
// those bytes in place of the configured key.
TEST(SignatureVectors, MatchAnOutsideReference)
{
    QByteArray key;
    for (char b = 0; b < 32; ++b)
        key.append(b);
    const SignKeyOverride keyInPlace(key);
    const struct {
        Json body;
        const char *sign;
    } cases[] = {
        {Json{{"page", 0}, {"size", 30}, {"title", "abc"}, {"other", {{"x", 1}}}}, "6d0a88a36d937864331ecbc2fe5114ac"},
        {Json{{"fileId", {3, 5}}, {"img", nullptr}, {"r", 1.5}, {"t", "中文"}}, "1356ec82013766667d84f01db58a33df"},
    };
    for (const auto &c : cases) {
        Json body = c.body;
        UserInterceptor::_sign(body);
        EXPECT_EQ(body["sign"], c.sign) << c.body.dump();
        EXPECT_EQ(dev::expectedSignature(c.body, key.toStdString()).value(), c.sign);
    }
}

TEST_F(HttpClientTest, DevServiceAcceptsTheSignatureOfEveryKindOfValue)
{
    const std::vector<Json> bodies = {
        Json{{"title", "abc"}, {"desc", "中文 & spaces"}},
        Json{{"page", 0}, {"size", 30}, {"id", 9007199254740993LL}},
        Json{{"neg", -7}, {"min", -9223372036854775807LL}},
        Json{{"r", 0.1}, {"w", 3.0}, {"e", 1.5e300}, {"small", 2.5e-9}, {"nr", -0.5}},
        Json{{"fileId", {3, 5}}, {"mixed", {1, "a", nullptr, true, 2.5}}},
        Json{{"m", {{"z", 1}, {"a", {{"deep", {1, 2}}}}}}},
        Json{{"img", nullptr}, {"flag", false}},
        Json{{"a", 1}, {"other", {{"k", "v"}}}},
    };
    for (const auto &body : bodies) {
        SCOPED_TRACE(body.dump());
        service().clearLog();
        const auto reply = await(http().post(QStringLiteral("_dev/echo"), body));
        EXPECT_EQ(reply.data["code"], 200) << reply.data.dump();
        const Json sent = Json::parse(onlyRequest().body);
        EXPECT_TRUE(dev::signatureValid(sent, service().signKey()));
        EXPECT_TRUE(sent.contains("other"));
        if (!body.contains("other")) {
            EXPECT_TRUE(sent["other"].is_null());
        }
    }
}

TEST_F(HttpClientTest, BodiesWithNothingToSignCarryNoSign)
{
    const struct {
        Json body;
        std::vector<std::string> keys;
    } cases[] = {
        {Json::object(), {"ext"}},
        {Json{{"other", {{"k", 1}}}}, {"other", "ext"}},
    };
    for (const auto &c : cases) {
        service().clearLog();
        const auto reply = await(http().post(QStringLiteral("_dev/echo"), c.body));
        EXPECT_EQ(reply.data["code"], 200);
        EXPECT_EQ(keysOf(Json::parse(onlyRequest().body)), c.keys) << c.body.dump();
    }
}

TEST_F(HttpClientTest, OtherNeverChangesTheSignature)
{
    await(http().post(QStringLiteral("_dev/echo"), Json{{"a", 1}, {"other", {{"x", 1}}}}));
    await(http().post(QStringLiteral("_dev/echo"), Json{{"a", 1}, {"other", "something else"}}));
    await(http().post(QStringLiteral("_dev/echo"), Json{{"a", 1}}));
    const auto log = service().requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].json()["sign"], log[1].json()["sign"]);
    EXPECT_EQ(log[0].json()["sign"], log[2].json()["sign"]);
}

TEST_F(HttpClientTest, DevServiceRejectsATamperedSignature)
{
    Json body{{"a", 1}, {"b", "x"}};
    UserInterceptor::_sign(body);
    body["b"] = "y";
    HttpRequest req;
    req.method = "POST";
    req.path = QStringLiteral("_dev/echo");
    req.body = body;
    // The interceptor signs again, so send through a client without it.
    AppHttp bare(QString::fromStdString(service().baseUrl()));
    bare.setExtraCaFile(QString::fromStdString(harness().certFile()));
    EXPECT_EQ(await(bare.request(req)).data["code"], 400);
}

// ---- forced log-out -------------------------------------------------------------------------

struct LogoutCase {
    const char *name;
    Fault fault;
    bool logout;
    bool failsWithStatus; // an HttpError with this status, not a reply
    int expected; // the code the caller sees, or the HTTP status of the error
};

TEST_F(HttpClientTest, ExpiredLoginHandsOverToLogoutAndTheCallerStillGetsTheAnswer)
{
    const LogoutCase cases[] = {
        {"code 401 in a 200 reply", Fault{.kind = Fault::CodeInBody, .code = 401}, true, false, 401},
        {"code 422 in a 200 reply", Fault{.kind = Fault::CodeInBody, .code = 422}, true, false, 422},
        {"HTTP 401", Fault{.kind = Fault::HttpStatus, .code = 401}, true, true, 401},
        {"HTTP 422", Fault{.kind = Fault::HttpStatus, .code = 422}, true, true, 422},
        {"HTTP 500", Fault{.kind = Fault::HttpStatus, .code = 500}, false, true, 500},
        {"code 500 in a 200 reply", Fault{.kind = Fault::CodeInBody, .code = 500}, false, false, 500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service().clearLog();
        session() = test::FakeSession{};
        session().token = QStringLiteral("tok");
        auto fault = c.fault;
        fault.times = 1;
        service().setFault(fault);
        if (c.failsWithStatus) {
            const auto err = awaitError(http().post(QStringLiteral("_dev/echo"), Json{{"a", 1}}));
            ASSERT_TRUE(err);
            EXPECT_EQ(err->kind(), HttpError::Kind::BadStatus);
            EXPECT_EQ(err->status(), c.expected);
            ASSERT_TRUE(err->reply());
            EXPECT_EQ(err->reply()->data["code"], c.expected);
        } else {
            const auto reply = await(http().post(QStringLiteral("_dev/echo"), Json{{"a", 1}}));
            EXPECT_EQ(reply.data["code"], c.expected);
        }
        onlyRequest();
        EXPECT_EQ(session().logouts, c.logout ? 1 : 0);
        EXPECT_EQ(session().tokenClears, c.logout ? 1 : 0);
        EXPECT_EQ(session().token.isEmpty(), c.logout);
    }
}

TEST_F(HttpClientTest, EveryExpiredReplyStartsItsOwnLogout)
{
    session().token = QStringLiteral("tok");
    service().setFault(Fault{.kind = Fault::CodeInBody, .code = 401});
    auto a = http().post(QStringLiteral("_dev/echo"), Json{{"a", 1}});
    auto b = http().get(QStringLiteral("_dev/echo"));
    await(std::move(a));
    await(std::move(b));
    EXPECT_EQ(session().logouts, 2);
    EXPECT_EQ(service().requestCount(), 2u);
}

// ---- failures -------------------------------------------------------------------------------

struct FailureCase {
    const char *name;
    Fault fault;
    HttpError::Kind kind;
};

TEST_F(HttpClientTest, BadRepliesEndTheCallWithOneErrorAndNoRetry)
{
    // Long enough that a busy machine's pauses between bytes are not taken for a stall.
    http().setTimeouts(10000, 3000);
    const FailureCase cases[] = {
        {"malformed JSON", Fault{.kind = Fault::NotJson, .body = "{\"code\":200,"}, HttpError::Kind::BadReply},
        {"a JSON list", Fault{.kind = Fault::NotJson, .body = "[1,2]"}, HttpError::Kind::BadReply},
        {"a JSON text", Fault{.kind = Fault::NotJson, .body = "\"ok\""}, HttpError::Kind::BadReply},
        {"no body", Fault{.kind = Fault::NotJson, .body = ""}, HttpError::Kind::BadReply},
        {"plain text", Fault{.kind = Fault::NotJson, .body = "{\"code\":200}", .contentType = "text/plain"},
         HttpError::Kind::BadReply},
        {"dropped connection", Fault{.kind = Fault::Drop}, HttpError::Kind::Connection},
        {"stalled server", Fault{.kind = Fault::Stall, .stallMs = 30000}, HttpError::Kind::Timeout},
        {"redirect elsewhere", Fault{.kind = Fault::Redirect, .location = "https://127.0.0.2:1/x"},
         HttpError::Kind::BadStatus},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service().clearLog();
        auto fault = c.fault;
        fault.times = 1;
        service().setFault(fault);
        const auto err = awaitError(http().post(QStringLiteral("_dev/echo"), Json{{"a", 1}}));
        ASSERT_TRUE(err);
        EXPECT_EQ(err->kind(), c.kind) << err->what();
        onlyRequest();
        EXPECT_EQ(session().logouts, 0);
    }
}

// Holds every request before it goes out until the gate opens: a step that takes its time
// before the transfer starts (the device block, libcurl's first opening).
class GateInterceptor : public Interceptor
{
public:
    explicit GateInterceptor(QFuture<void> gate) : m_gate(std::move(gate)) { }
    QCoro::Task<void> onRequest(HttpRequest &) override
    {
        QFuture<void> gate = m_gate;
        co_await gate;
    }

private:
    QFuture<void> m_gate;
};

TEST_F(HttpClientTest, CancelIsToldApartFromTimeout)
{
    // cancelAll() ends a request the server sits on, and one that has not reached the transfer
    // yet: that one never goes out.
    for (const bool beforeTheTransfer : {false, true}) {
        SCOPED_TRACE(beforeTheTransfer ? "before the transfer" : "while the server stalls");
        service().clearLog();
        service().setFault(Fault{.kind = Fault::Stall, .stallMs = 60'000, .times = 1});
        QPromise<void> gate;
        gate.start();
        if (beforeTheTransfer)
            http().addInterceptor(std::make_shared<GateInterceptor>(gate.future()));
        else
            gate.finish();
        auto task = http().post(QStringLiteral("_dev/echo"), Json{{"a", 1}});
        if (!beforeTheTransfer) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return service().requestCount() == 1; }, 30'000));
        }
        http().cancelAll();
        if (beforeTheTransfer)
            gate.finish();
        const auto err = awaitError(std::move(task));
        ASSERT_TRUE(err);
        EXPECT_EQ(err->kind(), HttpError::Kind::Cancelled);
        EXPECT_EQ(service().requestCount(), beforeTheTransfer ? 0u : 1u);
        service().clearFault();
    }
}

TEST_F(HttpClientTest, ServerDownIsAConnectionError)
{
    AppHttp client(QStringLiteral("https://127.0.0.1:%1/").arg(service().port()));
    client.setExtraCaFile(QString::fromStdString(harness().certFile()));
    service().stop();
    const auto err = awaitError(client.post(QStringLiteral("_dev/echo"), Json{{"a", 1}}));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->kind(), HttpError::Kind::Connection);
}

TEST_F(HttpClientTest, UntrustedCertificateIsRefused)
{
    const QString other = harness().tempPath() + QStringLiteral("/other.pem");
    ASSERT_TRUE(dev::generateDevCertificate(
        other.toStdString(), QString(harness().tempPath() + QStringLiteral("/other.key")).toStdString()));
    const QString extraCas[] = {QString(), other, harness().tempPath() + QStringLiteral("/missing.pem")};
    for (const QString &ca : extraCas) {
        SCOPED_TRACE(ca.toStdString());
        AppHttp client(QString::fromStdString(service().baseUrl()));
        client.setExtraCaFile(ca);
        const auto err = awaitError(client.post(QStringLiteral("_dev/echo"), Json{{"a", 1}}));
        ASSERT_TRUE(err);
        EXPECT_EQ(err->kind(), HttpError::Kind::Connection);
    }
    EXPECT_EQ(service().requestCount(), 0u);
}

// The name a CA directory gives a certificate: its subject's hash.
QString hashedName(const QString &pemFile)
{
    QFile f(pemFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray pem = f.readAll();
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!cert)
        return {};
    const unsigned long hash = X509_subject_name_hash(cert);
    X509_free(cert);
    return QString::asprintf("%08lx.0", hash);
}

// Every connection trusts what one read of the CA file and directory found, whichever client
// makes it; a client's extra CA is trusted by that client's connections only.
TEST_F(HttpClientTest, ConnectionsTrustWhatOneReadFoundAndAnExtraCaStaysItsClients)
{
    const auto restore = qScopeGuard([] { trust_store::load(); });
    await(http().post(QStringLiteral("_dev/echo"), Json{{"a", 1}})); // libcurl is open: its defaults are read

    const QString serviceCert = QString::fromStdString(harness().certFile());
    const QString other = harness().tempPath() + QStringLiteral("/other.pem");
    ASSERT_TRUE(dev::generateDevCertificate(
        other.toStdString(), QString(harness().tempPath() + QStringLiteral("/other.key")).toStdString()));
    const QString caDir = harness().tempPath() + QStringLiteral("/ca");
    const QString inDir = caDir + QLatin1Char('/') + hashedName(serviceCert);
    ASSERT_TRUE(QDir().mkpath(caDir) && QFile::copy(serviceCert, inDir));
    const QString otherDir = harness().tempPath() + QStringLiteral("/other-ca");
    ASSERT_TRUE(QDir().mkpath(otherDir) && QFile::copy(other, otherDir + QLatin1Char('/') + hashedName(other)));
    const QString caFile = harness().tempPath() + QStringLiteral("/bundle.pem");
    const auto holdInFile = [&](const QString &pem) {
        QFile::remove(caFile);
        return QFile::copy(pem, caFile);
    };

    const struct {
        const char *name;
        bool read; // the CA file and directory are read before this client connects
        QString fileAtRead; // what the CA file holds when it is read; empty: no file
        bool withDir;
        QString fileLater; // what it holds by the time the client connects
        QString extra;
        bool reached;
        bool dirLacksIt = false; // the directory holds another certificate of the same subject instead
    } cases[] = {
        {"in the file as read, gone from it since", true, serviceCert, false, other, {}, true},
        {"not in the file", true, other, false, other, {}, false},
        {"the client's extra CA", false, {}, false, other, serviceCert, true},
        {"another client, after one with that extra CA", false, {}, false, other, {}, false},
        {"another extra CA", false, {}, false, other, other, false},
        {"in the directory", true, {}, true, {}, {}, true},
        {"in the directory, for a client with an extra CA", false, {}, false, {}, other, true},
        {"in the file, beside a directory holding another of its name", true, serviceCert, true, {}, {}, true, true},
        {"in the file beside a directory, for a client with an extra CA", false, {}, false, {}, other, true},
        {"in neither the file nor the directory", true, other, true, {}, {}, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.read) {
            ASSERT_TRUE(c.fileAtRead.isEmpty() || holdInFile(c.fileAtRead));
            trust_store::readFrom(c.fileAtRead.isEmpty() ? std::string() : caFile.toStdString(),
                                  !c.withDir ? std::string() : (c.dirLacksIt ? otherDir : caDir).toStdString());
        }
        ASSERT_TRUE(c.fileLater.isEmpty() || holdInFile(c.fileLater));
        AppHttp client(QString::fromStdString(service().baseUrl()));
        client.setExtraCaFile(c.extra);
        service().clearLog();
        if (c.reached) {
            EXPECT_NO_THROW(await(client.post(QStringLiteral("_dev/echo"), Json{{"a", 1}})));
            EXPECT_EQ(service().requestCount(), 1u);
        } else {
            const auto err = awaitError(client.post(QStringLiteral("_dev/echo"), Json{{"a", 1}}));
            ASSERT_TRUE(err);
            EXPECT_EQ(err->kind(), HttpError::Kind::Connection);
            EXPECT_EQ(service().requestCount(), 0u);
        }
    }
}

// The CA file is read for each certificate's subject only, and a certificate is decoded when a
// chain asks for its subject: each form a bundle holds must be found that way, through
// OpenSSL's own verification.
TEST(TrustStore, FindsEveryCertificateOfTheCaFileWhateverItsForm)
{
    const auto restore = qScopeGuard([] { trust_store::load(); });
    const auto makeCert = [](long version, const char *commonName) {
        EVP_PKEY *key = EVP_EC_gen("P-256");
        X509 *cert = X509_new();
        X509_set_version(cert, version);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
        EVP_PKEY_free(key);
        return std::unique_ptr<X509, decltype(&X509_free)>(cert, &X509_free);
    };
    enum class Form { Certificate, Trusted, Absent };
    const struct {
        const char *name;
        long version; // 0: a v1 certificate, without the version field
        Form form;
    } cases[] = {
        {"v3", X509_VERSION_3, Form::Certificate},
        {"v1, without a version field", X509_VERSION_1, Form::Certificate},
        {"with trust settings (TRUSTED CERTIFICATE)", X509_VERSION_3, Form::Trusted},
        {"not in the file", X509_VERSION_3, Form::Absent},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string bundle = dir.filePath(QStringLiteral("bundle.pem")).toStdString();
    BIO *out = BIO_new_file(bundle.c_str(), "w");
    ASSERT_TRUE(out);
    std::vector<std::unique_ptr<X509, decltype(&X509_free)>> certs;
    for (const auto &c : cases) {
        certs.push_back(makeCert(c.version, c.name));
        if (c.form == Form::Certificate)
            PEM_write_bio_X509(out, certs.back().get());
        else if (c.form == Form::Trusted)
            PEM_write_bio_X509_AUX(out, certs.back().get());
    }
    BIO_free(out);

    trust_store::readFrom(bundle, {});
    const trust_store::Store store = trust_store::forConnection(nullptr);
    ASSERT_TRUE(store);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        X509_STORE_CTX *ctx = X509_STORE_CTX_new();
        ASSERT_TRUE(X509_STORE_CTX_init(ctx, store.get(), certs[i].get(), nullptr));
        EXPECT_EQ(X509_verify_cert(ctx) == 1, cases[i].form != Form::Absent)
            << X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx));
        X509_STORE_CTX_free(ctx);
    }
}

// ---- large replies --------------------------------------------------------------------------

TEST_F(HttpClientTest, LargeRepliesAreDecodedOnAWorkerWithTheSameResult)
{
    const struct {
        const char *name;
        std::string payload;
        bool onWorker;
    } cases[] = {
        {"small", std::string(1000, 'x'), false},
        {"just under, in characters", std::string(51200 - 1000, 'x'), false},
        {"large", std::string(120000, 'x'), true},
        // 60,000 bytes but 20,000 characters: the threshold counts characters
        {"multi-byte under the threshold",
         [] {
             std::string s;
             for (int i = 0; i < 20000; ++i)
                 s += "文";
             return s;
         }(),
         false},
        {"multi-byte over the threshold",
         [] {
             std::string s;
             for (int i = 0; i < 60000; ++i)
                 s += "文";
             return s;
         }(),
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = http().workerDecodeCount();
        const Json body{{"blob", c.payload}, {"n", {1, 2.5, nullptr}}};
        const auto reply = await(http().post(QStringLiteral("_dev/echo"), body));
        EXPECT_EQ(http().workerDecodeCount() - before, c.onWorker ? 1 : 0);
        EXPECT_EQ(reply.data["data"]["blob"], c.payload);
        EXPECT_EQ(reply.data["data"]["n"], body["n"]);
    }
}

// ---- plain HTTP -----------------------------------------------------------------------------

class PlainHttpTest : public test::DevServiceTest
{
protected:
    bool useTls() const override { return false; }
};

TEST_F(PlainHttpTest, WorksWithoutTls)
{
    const auto reply = await(http().post(QStringLiteral("_dev/echo"), Json{{"a", 1}}));
    EXPECT_EQ(reply.data["code"], 200);
    EXPECT_EQ(reply.data["data"]["a"], 1);
}

} // namespace

// ---- the real settings store ----------------------------------------------------------------

#include "databases/settings.h"
#include "platform/secure_store.h"

#include <QTemporaryDir>

namespace {

class SettingsSessionTest : public test::DevServiceTest
{
protected:
    void SetUp() override
    {
        Settings::shutdown();
        store = std::make_shared<MemorySecureStore>();
        test::awaitTask(Settings::initAppData(dir.filePath(QStringLiteral("prefs.json")), store));
        test::DevServiceTest::SetUp();
    }
    void TearDown() override
    {
        test::DevServiceTest::TearDown();
        Settings::shutdown();
    }
    std::optional<UserInterceptor::Session> interceptorSession() override { return UserInterceptor::settingsSession(); }

    QTemporaryDir dir;
    std::shared_ptr<MemorySecureStore> store;
};

TEST_F(SettingsSessionTest, StampsFromSettingsAndClearsTheStoredTokenOnExpiry)
{
    test::awaitTask(Settings::token(QStringLiteral("stored-token")));
    test::awaitTask(Settings::i18nString(QStringLiteral("en")));
    test::awaitTask(Settings::downloadEngineGuid(QStringLiteral("engine-guid")));

    service().setFault(Fault{.kind = Fault::CodeInBody, .code = 422, .times = 1});
    const auto reply = await(http().post(QStringLiteral("_dev/echo"), Json{{"a", 1}}));
    EXPECT_EQ(reply.data["code"], 422);

    const auto r = service().requests().at(0);
    EXPECT_EQ(r.header("Authorization"), "Bearer stored-token");
    EXPECT_EQ(r.header("Accept-Language"), "en");
    EXPECT_EQ(r.json()["ext"]["guid"], "engine-guid");
    EXPECT_TRUE(Settings::token().isEmpty());
    EXPECT_EQ(session().logouts, 1);
    test::awaitTask(Settings::token(QStringLiteral("again")));
    await(http().get(QStringLiteral("_dev/echo")));
    EXPECT_EQ(service().requests().at(1).header("Authorization"), "Bearer again");
}

} // namespace

namespace {

// devservice's raw routes bypass the envelope: a client that wants JSON refuses them.
TEST_F(HttpClientTest, RawRoutesAreLoggedAndNotJson)
{
    const auto err = awaitError(http().get(QStringLiteral("_dev/bytes"), {{QStringLiteral("n"), QStringLiteral("5")}}));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->kind(), HttpError::Kind::BadReply);
    ASSERT_TRUE(err->reply());
    EXPECT_EQ(err->reply()->data, "qqqqq");
    EXPECT_EQ(onlyRequest().query, "n=5");
}

} // namespace

// ---- deeply nested replies ------------------------------------------------------------------

namespace {

// A plain-HTTP loopback server that answers every request with one fixed status and JSON body.
class CannedServer : public QObject
{
public:
    CannedServer()
    {
        m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // The request lives with its handler: a socket deleted after its reply may
                // leave its address to the next connection's.
                auto request = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, s, [this, s, request] {
                    *request += s->readAll();
                    if (!request->contains("\r\n\r\n"))
                        return;
                    s->write("HTTP/1.1 " + QByteArray::number(status)
                             + " X\r\nContent-Type: application/json\r\n"
                               "Content-Length: "
                             + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }

    int status = 200;
    QByteArray body;

private:
    QTcpServer m_server;
};

// A value nested `levels` deep: lists, or maps under the key "a".
QByteArray nested(int levels, bool maps)
{
    QByteArray out;
    out.reserve(levels * 6 + 8);
    for (int i = 0; i < levels; ++i)
        out += maps ? "{\"a\":" : "[";
    out += "\"[{\""; // brackets inside a text do not count
    for (int i = 0; i < levels; ++i)
        out += maps ? "}" : "]";
    return out;
}

} // namespace

// Every later step (the error's copy of the reply, raw payload copies, the text form) recurses
// per level, so a reply nested deeper than the limit must fail where it is parsed; at the limit
// it reads as before. The reply object itself is the first level.
TEST(DeepReplies, DeeperThanTheLimitFailAsMalformedRepliesAndNothingRecursesOnThem)
{
    const int limit = AppHttp::kMaxReplyDepth;
    const struct {
        const char *name;
        int status;
        bool maps;
        int dataLevels; // levels of the payload under "data"
    } cases[] = {
        {"text payload at the limit", 200, false, limit - 1},
        {"text payload one too deep", 200, false, limit},
        {"text payload 100,000 deep", 200, false, 100'000},
        {"raw payload at the limit", 200, true, limit - 1},
        {"raw payload 100,000 deep, a key after it", 200, true, 100'000},
        {"error reply one too deep", 500, false, limit},
        {"error reply 100,000 deep", 500, true, 100'000},
    };
    CannedServer server;
    AppHttp client(server.baseUrl());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.status = c.status;
        server.body = "{\"code\":" + QByteArray::number(c.status)
            + ",\"msg\":\"m\",\"data\":" + nested(c.dataLevels, c.maps) + ",\"after\":1}";
        const bool tooDeep = c.dataLevels + 1 > limit;
        std::optional<HttpError> error;
        std::optional<HttpReply> reply;
        try {
            reply = test::awaitTask(client.get(QStringLiteral("deep")));
        } catch (const HttpError &e) {
            error = e; // a copy, as every caller's catch may make
        }
        if (c.status != 200) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), HttpError::Kind::BadStatus);
            ASSERT_TRUE(error->reply());
            // The error keeps the body as text, which copies and prints flat.
            EXPECT_TRUE(error->reply()->data.is_string());
            continue;
        }
        if (tooDeep) {
            ASSERT_TRUE(error) << "a reply deeper than the limit is malformed";
            EXPECT_EQ(error->kind(), HttpError::Kind::BadReply);
            continue;
        }
        ASSERT_TRUE(reply) << (error ? error->what() : "");
        EXPECT_EQ(reply->data["after"], 1);
        if (c.maps) {
            const auto raw = BaseResp<Json>::fromJson(reply->data);
            ASSERT_TRUE(raw.data);
            EXPECT_TRUE(raw.data->contains("a"));
        } else {
            const auto text = BaseResp<QString>::fromJson(reply->data);
            ASSERT_TRUE(text.data);
            EXPECT_EQ(text.data->size(), 2 * c.dataLevels + 2);
        }
    }
}

// At the end of a run the client lets go of its requests: a caller still sending, or still held
// by an interceptor, is never resumed (its state is about to go), while new requests are served.
TEST_F(HttpClientTest, AbandonedRequestsNeverResumeTheirCallers)
{
    for (const bool beforeTheTransfer : {false, true}) {
        SCOPED_TRACE(beforeTheTransfer ? "held by an interceptor" : "while the server stalls");
        AppHttp client(QStringLiteral("https://127.0.0.1:%1/").arg(service().port()));
        client.setExtraCaFile(QString::fromStdString(harness().certFile()));
        service().clearLog();
        QPromise<void> gate;
        gate.start();
        if (beforeTheTransfer)
            client.addInterceptor(std::make_shared<GateInterceptor>(gate.future()));
        else
            service().setFault(Fault{.kind = Fault::Stall, .stallMs = 60'000, .times = 1});
        auto abandoned = client.post(QStringLiteral("_dev/echo"), Json{{"a", 1}});
        if (!beforeTheTransfer) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return service().requestCount() == 1; }, 30'000));
        }
        client.abandonInFlight();
        gate.finish();

        // The client still serves; by the time its reply is in, the open gate's news has been
        // delivered too.
        const HttpReply reply = await(client.post(QStringLiteral("_dev/echo"), Json{{"b", 2}}));
        EXPECT_EQ(reply.status, 200);
        QCoreApplication::processEvents();
        EXPECT_FALSE(abandoned.isReady()) << "the abandoned caller was resumed";
        service().clearFault();
    }
}

// ---- bodies larger than one turn of the loop --------------------------------------------------

namespace {

// Serves every request, kept alive, with a body of `size` bytes derived from its path and its
// length announced.
class BodyServer : public QObject
{
public:
    explicit BodyServer(qsizetype size) : m_size(size)
    {
        EXPECT_TRUE(m_server.listen(QHostAddress(QHostAddress::LocalHost), 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                ++connections;
                m_open.push_back(s);
                auto pending = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, s, [this, s, pending] {
                    *pending += s->readAll();
                    qsizetype end;
                    while ((end = pending->indexOf("\r\n\r\n")) >= 0) {
                        const QByteArray path = pending->split(' ').value(1);
                        pending->remove(0, end + 4);
                        const QByteArray b = body(path);
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                                 + QByteArray::number(b.size()) + "\r\n\r\n" + b);
                    }
                });
            }
        });
    }
    QByteArray url(const QByteArray &path) const
    {
        return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()) + path;
    }
    // Closes every connection at once, as a server does with those idle for too long.
    void hangUp()
    {
        for (QTcpSocket *s : std::exchange(m_open, {}))
            s->abort();
    }

    int connections = 0;
    QByteArray body(const QByteArray &path) const
    {
        QByteArray b(m_size, Qt::Uninitialized);
        quint32 x = qHash(path) | 1;
        for (char &c : b) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            c = char(x);
        }
        return b;
    }

private:
    QTcpServer m_server;
    qsizetype m_size;
    std::vector<QTcpSocket *> m_open;
};

QCoro::Task<TransferResult> fetch(CurlMulti &curl, QByteArray url, CancelToken cancel = {},
                                  std::function<void(qint64, qint64)> progress = {})
{
    TransferSpec spec;
    spec.method = "GET";
    spec.url = std::move(url);
    spec.progress = std::move(progress);
    co_return co_await curl.perform(std::move(spec), std::move(cancel));
}

} // namespace

// Several bodies many times the loop's per-turn budget arrive at once, in parts across turns,
// each byte-exact; one given up half-way ends at once and leaves nothing behind for the handles
// that serve later requests.
TEST(CurlMultiLargeBodies, ManyTurnsEachIntactAndOneCancelledMidway)
{
    const qsizetype size = 24 * CurlMulti::kTurnBudget + 123;
    BodyServer server(size);
    CurlMulti curl;
    RequestHandle giveUp;
    auto a = fetch(curl, server.url("/a"));
    auto b = fetch(curl, server.url("/b"));
    auto cancelled = fetch(curl, server.url("/c"), giveUp.token(), [&giveUp](qint64 received, qint64) {
        if (received > 2 * CurlMulti::kTurnBudget)
            giveUp.cancel();
    });
    auto d = fetch(curl, server.url("/d"));
    const TransferResult ra = test::awaitTask(std::move(a));
    const TransferResult rb = test::awaitTask(std::move(b));
    const TransferResult rc = test::awaitTask(std::move(cancelled));
    const TransferResult rd = test::awaitTask(std::move(d));
    for (const auto &[r, path] : {std::pair{&ra, "/a"}, {&rb, "/b"}, {&rd, "/d"}}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(r->outcome, TransferResult::Done) << r->error.toStdString();
        EXPECT_EQ(r->body.size(), size);
        EXPECT_TRUE(r->body == server.body(path));
    }
    EXPECT_EQ(rc.outcome, TransferResult::CallerCancelled);
    EXPECT_LT(rc.body.size(), size);

    // The handles go on serving: later requests, one after the other, come back whole.
    for (const char *path : {"/e", "/f", "/g", "/h", "/i"}) {
        const TransferResult r = test::awaitTask(fetch(curl, server.url(path)));
        EXPECT_EQ(r.outcome, TransferResult::Done) << path << r.error.toStdString();
        EXPECT_TRUE(r.body == server.body(path)) << path;
    }
    EXPECT_EQ(curl.activeCount(), 0);
}

namespace {

// `count` transfers one after the other, each started the moment the one before returns: from
// inside the wake-up of its caller, where curl is run at once for the new transfer.
QCoro::Task<int> chain(CurlMulti &curl, const BodyServer &server, QByteArray name, int count)
{
    int intact = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray path = '/' + name + QByteArray::number(i);
        // Every third one fails before it leaves: curl refuses the scheme as it starts it.
        const bool refused = i % 3 == 2;
        // Named, not a temporary inside the co_await: GCC 12 destroys such a temporary twice.
        QByteArray url = refused ? QByteArray("gopher://127.0.0.1" + path) : server.url(path);
        const TransferResult r = co_await fetch(curl, std::move(url));
        if (refused ? r.outcome == TransferResult::Failed && !r.error.isEmpty()
                    : r.outcome == TransferResult::Done && r.body == server.body(path))
            ++intact;
    }
    co_return intact;
}

} // namespace

// Several callers at once, each starting its next transfer from inside the wake-up of the last,
// some of which fail as curl starts them: every one ends once, with its own reply, and the
// kept-alive connections serve them all.
TEST(CurlMultiKeptAlive, TransfersStartedFromInsideAWakeUpEachEndOnce)
{
    BodyServer server(3000);
    CurlMulti curl;
    std::vector<QCoro::Task<int>> chains;
    for (const char *name : {"a", "b", "c", "d"})
        chains.push_back(chain(curl, server, name, 30));
    for (auto &c : chains)
        EXPECT_EQ(test::awaitTask(std::move(c)), 30);
    EXPECT_EQ(curl.activeCount(), 0);
    EXPECT_LE(server.connections, 4) << "one connection per caller at most, each kept alive";
}

// A transfer that ends as it starts (here: a scheme it may not speak, refused before any
// connection) still wakes its caller on a later turn: code that starts a request and then, say,
// shows a loading overlay must find the request under way, not already over.
TEST(CurlMultiStart, ATransferThatEndsAsItStartsWakesItsCallerLater)
{
    const QByteArray url = "ftp://127.0.0.1/file";
    CurlMulti curl;
    // The first transfer waits for the library to open; the second starts at once.
    EXPECT_EQ(test::awaitTask(fetch(curl, url)).outcome, TransferResult::Failed);
    QCoro::Task<TransferResult> refused = fetch(curl, url);
    EXPECT_FALSE(refused.isReady()) << "the caller was woken inside the call that started it";
    EXPECT_EQ(test::awaitTask(std::move(refused)).outcome, TransferResult::Failed);
    EXPECT_EQ(curl.activeCount(), 0);
}

// A kept-alive connection the server closes while it sits idle: the client hears of it while
// no transfer uses it, and the next transfer goes out on a new connection and comes back whole;
// so does each after it, on that new connection.
TEST(CurlMultiKeptAlive, ConnectionClosedByTheServerWhileIdle)
{
    BodyServer server(3000);
    CurlMulti curl;
    int round = 0;
    for (const int requests : {3, 3, 1, 3}) {
        SCOPED_TRACE(round);
        const int connectionsBefore = server.connections;
        for (int i = 0; i < requests; ++i) {
            const QByteArray path = "/r" + QByteArray::number(round) + '-' + QByteArray::number(i);
            const TransferResult r = test::awaitTask(fetch(curl, server.url(path)));
            EXPECT_EQ(r.outcome, TransferResult::Done) << r.error.toStdString();
            EXPECT_TRUE(r.body == server.body(path));
        }
        EXPECT_EQ(server.connections, connectionsBefore + 1);
        server.hangUp();
        // The loop takes in the hang-up (already on the client's socket over loopback) while
        // no transfer uses the connection, and then falls quiet: a notifier left on for the
        // dead socket would have it busy on every pass.
        auto *loop = QAbstractEventDispatcher::instance();
        bool quiet = false;
        for (int pass = 0; pass < 20 && !quiet; ++pass)
            quiet = !loop->processEvents(QEventLoop::AllEvents);
        EXPECT_TRUE(quiet);
        ++round;
    }
    EXPECT_EQ(curl.activeCount(), 0);
}

namespace {

// Answers each request once its body is in, kept alive, with "<path> <body size>". A request
// to a path starting "/cut" is cut off while `cuts` lasts: the connection is dropped as soon as
// its head is in, with most of the body still on the way, as a server does that closes a
// connection it kept idle just as a request goes out on it. With `silentAfterCuts` a "/cut"
// request that is not cut is taken in whole and never answered.
class CuttingServer : public QObject
{
public:
    CuttingServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress(QHostAddress::LocalHost), 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                ++connections;
                auto pending = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, s, [this, s, pending] { take(s, *pending); });
            }
        });
    }
    QByteArray url(const QByteArray &path) const
    {
        return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()) + path;
    }

    int cuts = 0;
    bool silentAfterCuts = false;
    int connections = 0;
    int unanswered = 0; // "/cut" requests taken in whole and left without an answer
    QList<QByteArray> answered; // "<path> <body size>"

private:
    void take(QTcpSocket *s, QByteArray &pending)
    {
        pending += s->readAll();
        for (;;) {
            const qsizetype end = pending.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = pending.left(end);
            const QByteArray path = head.split(' ').value(1);
            if (path.startsWith("/cut") && cuts > 0) {
                --cuts;
                s->abort();
                return;
            }
            qsizetype length = 0;
            for (const QByteArray &line : head.split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            if (pending.size() < end + 4 + length)
                return;
            pending.remove(0, end + 4 + length);
            if (path.startsWith("/cut") && silentAfterCuts) {
                ++unanswered;
                continue;
            }
            const QByteArray answer = path + ' ' + QByteArray::number(length);
            answered.push_back(answer);
            s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
        }
    }

    QTcpServer m_server;
};

QCoro::Task<TransferResult> post(CurlMulti &curl, QByteArray url, QByteArray body)
{
    TransferSpec spec;
    spec.method = "POST";
    spec.url = std::move(url);
    spec.body = std::move(body);
    co_return co_await curl.perform(std::move(spec));
}

} // namespace

// A request whose kept-alive connection the server drops while the body goes out never reached
// it: it goes once more, on a new connection, and only then. One cut off on a connection of its
// own, or cut off again, ends as the failure it is.
TEST(CurlMultiKeptAlive, ARequestCutOffOnAKeptAliveConnectionGoesOnceMoreOnANewOne)
{
    // Far more than the loopback buffers hold, so the cut finds the body still going out.
    const QByteArray body(64 * 1024 * 1024, 'b');
    const struct {
        const char *name;
        bool warmUp; // a request first, so that the cut one goes on the kept-alive connection
        int cuts;
        TransferResult::Outcome outcome;
        int connections;
    } cases[] = {
        {"kept alive, cut once", true, 1, TransferResult::Done, 2},
        {"kept alive, cut on the new connection too", true, 2, TransferResult::Failed, 2},
        {"its own connection, cut", false, 1, TransferResult::Failed, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CuttingServer server;
        CurlMulti curl;
        if (c.warmUp) {
            ASSERT_EQ(test::awaitTask(fetch(curl, server.url("/warm"))).outcome, TransferResult::Done);
        }
        server.cuts = c.cuts;
        const TransferResult r = test::awaitTask(post(curl, server.url("/cut"), body));
        EXPECT_EQ(r.outcome, c.outcome) << r.error.toStdString();
        const QByteArray answer = "/cut " + QByteArray::number(body.size());
        EXPECT_EQ(r.outcome == TransferResult::Done ? r.body : answer, answer);
        EXPECT_EQ(server.answered.contains(answer), c.outcome == TransferResult::Done);
        EXPECT_EQ(server.connections, c.connections);
        EXPECT_EQ(curl.activeCount(), 0);
    }
}

// A request sent again on a new connection is still bound by the one deadline it started with,
// on the process clock: the new try ends when that deadline passes.
TEST(CurlMultiKeptAlive, ARequestSentAgainIsBoundByItsOneDeadline)
{
    FakeClock clock;
    ClockOverride onFakeTime(clock);
    constexpr int kDeadlineMs = 60'000;
    CuttingServer server;
    CurlMulti curl;
    ASSERT_EQ(test::awaitTask(fetch(curl, server.url("/warm"))).outcome, TransferResult::Done);
    server.cuts = 1;
    server.silentAfterCuts = true;
    TransferSpec spec;
    spec.method = "POST";
    spec.url = server.url("/cut");
    spec.body = QByteArray(64 * 1024 * 1024, 'b'); // far more than the loopback buffers hold
    spec.deadlineMs = kDeadlineMs;
    spec.idleTimeoutMs = 600'000; // only the deadline may end it
    QCoro::Task<TransferResult> request = curl.perform(std::move(spec));
    // Whatever fails, nothing is left in flight when the test ends.
    const auto letGo = qScopeGuard([&] {
        curl.cancelAll();
        (void)QTest::qWaitFor([&] { return request.isReady(); }, 10'000);
    });

    // The loop runs without a pause between turns: the body moves only as fast as it turns.
    const auto runUntil = [](const std::function<bool()> &done) {
        QTimer tick;
        tick.start(10);
        QDeadlineTimer limit(30'000);
        while (!done() && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return done();
    };
    ASSERT_TRUE(runUntil([&] { return server.unanswered == 1; })) << "sent again";
    EXPECT_EQ(server.connections, 2);
    clock.advance(std::chrono::milliseconds(kDeadlineMs - 1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(request.isReady()) << "ended before its deadline";
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(runUntil([&] { return request.isReady(); })) << "the new try outlived the deadline";
    const TransferResult r = test::awaitTask(std::move(request));
    EXPECT_EQ(r.outcome, TransferResult::Timeout) << r.error.toStdString();
    EXPECT_EQ(r.error, QStringLiteral("no whole reply within 60000 ms"));
    EXPECT_EQ(curl.activeCount(), 0);
}
