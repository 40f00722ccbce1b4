// The DAO of table open_log: the local play history, used by the play-history manager.
// Synchronous like every DAO (see zo_database/database_manager.h); rows in table order.
#pragma once

#include "data/open_log.h"
#include "zo_database/app_database.h"

#include <QList>

#include <optional>

namespace qv {

class OpenLogoDAO : public Appdatabase
{
public:
    static constexpr const char *kTable = "open_log";

    virtual QList<OpenLog> findAll(const QString &userUid) = 0;
    virtual std::optional<OpenLog> findByFileId(qint64 fileId) = 0;
    virtual std::optional<OpenLog> findByOvId(qint64 ovid) = 0;
    // The new row's id, or 0 when a row with the same "fileId", "ovid" or "openLogId" exists.
    virtual qint64 insert(const OpenLog &openLog) = 0;
    // Sets "position", "length" and "updateTime" (now) of the rows with this "fileId"; returns
    // the number of rows changed.
    virtual int updateVideoPostion(qint64 position, qint64 length, qint64 fileId) = 0;
    // Deletes the rows whose "ovid" equals value.
    virtual int deleteByFileId(qint64 value) = 0;
    virtual int deleteAll() = 0;
    // Deletes the rows of one user.
    virtual int deleteAllOfUser(const QString &userUid) = 0;
};

class OpenLogoDAOImpl final : public OpenLogoDAO, public AppdatabaseHelperMixin
{
public:
    QList<OpenLog> findAll(const QString &userUid) override;
    std::optional<OpenLog> findByFileId(qint64 fileId) override;
    std::optional<OpenLog> findByOvId(qint64 ovid) override;
    qint64 insert(const OpenLog &openLog) override;
    int updateVideoPostion(qint64 position, qint64 length, qint64 fileId) override;
    int deleteByFileId(qint64 value) override;
    int deleteAll() override;
    int deleteAllOfUser(const QString &userUid) override;

protected:
    QString tableName() const override;
    Json defaultRow() const override;
    QStringList indexStatements() const override;
};

} // namespace qv
