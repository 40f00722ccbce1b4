// The play history's one writer: the local table open_log and, while the user allows history
// upload, its mirror on the service ("cloudFile/openLogOperation"). The player adds, finds and
// updates records; the history screen lists, deletes and clears; the network settings page
// synchronises.
//
//   auto manager = ref.read(openLogManagerProvider);
//   co_await manager->addVideoOpenLog(record);
//
// A request that fails without a reply ends the operation there: the local step after it is not
// made, and the error reaches the caller.
#pragma once

#include "data/open_log.h"
#include "framework/state.h"

#include <QList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace qv {

class CloudDiskService;
class OpenLogoDAO;

class OpenLogManager
{
public:
    explicit OpenLogManager(ProviderContainer &container);
    ~OpenLogManager();

    // Operation 1 (upload allowed), then the DAO's insert, which skips a record whose file, ovid
    // or service id already has a row. A 200 reply's data is the service's id of the record.
    QCoro::Task<void> addVideoOpenLog(OpenLog record);
    std::optional<OpenLog> findOpenLog(qint64 id) const;
    // Operation 3 (upload allowed), then the position, length and update time of the row of the
    // record's file; no row, no change.
    QCoro::Task<void> updateOpenLog(qint64 position, qint64 length, OpenLog record);
    // The signed-in user's rows in table order; none without a user.
    QList<OpenLog> findAllOpenLogs() const;
    // Operation 2 with id (upload allowed or mustDelete), then the rows whose ovid is localOvid
    // (id when not given): the history screen deletes a record by its ovid while the service
    // knows it by its file id.
    QCoro::Task<void> deleteOpenLog(qint64 id, bool mustDelete = false, std::optional<qint64> localOvid = {});
    // Every row of every user; the service is not told here.
    void clearOpenLog();
    // Uploads the user's rows (operation 4, file id replaced by ovid), fetches the service's list
    // (operation 0) and replaces the user's rows with it in one transaction. Rows of other users
    // on this machine stay.
    QCoro::Task<void> syncCloudFileOpenLog();

private:
    CloudDiskService &disk();
    QString userUid() const;

    ProviderContainer *m_container;
    std::shared_ptr<OpenLogoDAO> m_dao;
    std::unique_ptr<CloudDiskService> m_disk;
};

extern const Provider<std::shared_ptr<OpenLogManager>> openLogManagerProvider;

} // namespace qv
