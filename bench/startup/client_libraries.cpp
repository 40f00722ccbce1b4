// What the client has loaded and set going by the time its idle memory is read, for the start-up
// yardstick (minimal_window.cpp), which opens this module after its first frame: libcurl with
// its TLS for the first screen's request, made on a worker as the client makes it; once signed
// in, also a keyring read through the keyring client (which opens libsecret and talks to the
// keyring over D-Bus) and a SQLite database through Qt's QSQLITE driver. Kept in a module so that
// none of it is mapped before the yardstick's first frame: the start-up rows time what they
// always timed.
#include "build_config.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThreadPool>

#include <qt6keychain/keychain.h>

#include <curl/curl.h>

namespace {

// One request to the service's address, as the client's first one: TLS is set up for it (with
// the system's CA certificates) and, when the service answers, the handshake is made. Nothing
// is checked: the yardstick only does the work. The handle and its connection stay, as the
// client keeps its own for the next request.
void request()
{
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return;
    CURL *handle = curl_easy_init();
    if (!handle)
        return;
    curl_easy_setopt(handle, CURLOPT_URL, qv::build::kApiBaseUrl);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L); // the local service's own certificate
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(
        handle, CURLOPT_WRITEFUNCTION,
        +[](char *, size_t size, size_t count, void *) -> size_t { return size * count; });
    curl_easy_perform(handle);
}

void readKeyring()
{
    auto *job = new QKeychain::ReadPasswordJob(QStringLiteral("bench_startup_window"));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(QStringLiteral("token"));
    job->start();
}

void openDatabase()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(folder);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("yardstick"));
    db.setDatabaseName(folder + QStringLiteral("/yardstick.db"));
    if (!db.open())
        return;
    QSqlQuery query(db);
    query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS rows (id INTEGER PRIMARY KEY, name TEXT NOT NULL)"));
    query.exec(QStringLiteral("SELECT id, name FROM rows ORDER BY id LIMIT 100"));
    while (query.next()) { }
}

} // namespace

extern "C" Q_DECL_EXPORT void qvbenchLoadClientLibraries(bool signedIn)
{
    QThreadPool::globalInstance()->start(request);
    if (signedIn) {
        readKeyring();
        openDatabase();
    }
}
