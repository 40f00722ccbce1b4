/*
 * Applies play-history changes to the service first and to the local table second; with upload
 * off, adding, updating and deleting skip the service, unless a deletion is forced. Synchronising
 * does not ask that setting, and finding, listing and clearing stay local. The coroutines use the
 * manager's members after they resume, so the manager must outlive the tasks it returns.
 */
#include "services/open_log_manager.h"

#include "databases/dao/dao_providers.h"
#include "databases/dao/open_log_dao.h"
#include "databases/settings.h"
#include "http/http_client_provider.h"
#include "services/cloud_disk_service.h"
#include "services/user_provider.h"
#include "zo_database/database_manager.h"

namespace qv {

OpenLogManager::OpenLogManager(ProviderContainer &container)
    : m_container(&container), m_dao(container.read(openLogDaoProvider))
{
}

// Defined here, where CloudDiskService is complete: the header only declares it, and unique_ptr
// needs the full type to delete it.
OpenLogManager::~OpenLogManager() = default;

CloudDiskService &OpenLogManager::disk()
{
    // Made on first use and kept, so a manager that only touches the local table never builds one.
    if (!m_disk)
        m_disk = std::make_unique<CloudDiskService>(m_container->read(httpClientProvider));
    return *m_disk;
}

QString OpenLogManager::userUid() const
{
    const auto &user = m_container->read(userProvider);
    return user ? user->uid : QString();
}

QCoro::Task<void> OpenLogManager::addVideoOpenLog(OpenLog record)
{
    if (Settings::allowUploadOpenLog()) {
        Json body = Json::object();
        body["data"] = record.toJson().dump();
        body["operation"] = 1;
        const BaseResp<QString> reply = co_await disk().openLogOperation(std::move(body));
        // A reply of "17" stores 17 as openLogId; another code, no data or a text that is not a
        // number leaves the record as it came, and it is still inserted locally.
        if (reply.isSuccess() && reply.data) {
            bool ok = false;
            const qint64 id = reply.data->toLongLong(&ok);
            if (ok)
                record = record.copyWith([id](OpenLog &c) { c.openLogId = id; });
        }
    }
    m_dao->insert(record);
}

std::optional<OpenLog> OpenLogManager::findOpenLog(qint64 id) const
{
    return m_dao->findByOvId(id);
}

QCoro::Task<void> OpenLogManager::updateOpenLog(qint64 position, qint64 length, OpenLog record)
{
    if (Settings::allowUploadOpenLog()) {
        Json body = Json::object();
        body["operation"] = 3;
        body["data"] = record.ovid;
        body["other"] = Json{{"position", position}, {"length", length}};
        co_await disk().openLogOperation(std::move(body));
    }
    m_dao->updateVideoPostion(position, length, record.fileId);
}

QList<OpenLog> OpenLogManager::findAllOpenLogs() const
{
    return m_dao->findAll(userUid());
}

QCoro::Task<void> OpenLogManager::deleteOpenLog(qint64 id, bool mustDelete, std::optional<qint64> localOvid)
{
    if (Settings::allowUploadOpenLog() || mustDelete) {
        Json body = Json::object();
        body["operation"] = 2;
        body["data"] = id;
        co_await disk().openLogOperation(std::move(body));
    }
    // deleteOpenLog(12, true, 40) sends 12 to the service and passes 40 here; without localOvid
    // both get 12.
    m_dao->deleteByFileId(localOvid.value_or(id));
}

void OpenLogManager::clearOpenLog()
{
    m_dao->deleteAll();
}

QCoro::Task<void> OpenLogManager::syncCloudFileOpenLog()
{
    // Taken once before the first wait, so the rows replaced at the end belong to the account
    // whose rows were uploaded, even if the user changes meanwhile.
    const QString uid = userUid();
    Json list = Json::array();
    for (const OpenLog &log : m_dao->findAll(uid)) {
        Json j = log.toJson();
        j["fileId"] = log.ovid;
        list.push_back(std::move(j));
    }
    Json upload = Json::object();
    upload["operation"] = 4;
    upload["data"] = list.dump();
    const BaseResp<QString> sent = co_await disk().openLogOperation(std::move(upload));
    // Stops before the fetch, since replacing the rows after a refused upload could drop records
    // the service never received.
    if (!sent.isSuccess())
        co_return;
    Json fetch = Json::object();
    fetch["operation"] = 0;
    const BaseRespList<OpenLog> fetched = co_await disk().getOpenLogList(std::move(fetch));
    if (!fetched.isSuccess())
        co_return;
    // Only this user's rows are replaced, all at once: a failure midway leaves the table as it
    // was, and another account's history on this machine is not touched.
    DatabaseManager::Transaction tx;
    // Must come before the inserts: insert skips a record whose ids already have a row, so the old
    // rows would keep the fetched ones out.
    m_dao->deleteAllOfUser(uid);
    for (const OpenLog &log : fetched.data)
        m_dao->insert(log);
    tx.commit();
}

const Provider<std::shared_ptr<OpenLogManager>> openLogManagerProvider{
    QStringLiteral("openLogManagerProvider"),
    [](Ref &ref) { return std::make_shared<OpenLogManager>(ref.container()); }};

} // namespace qv
