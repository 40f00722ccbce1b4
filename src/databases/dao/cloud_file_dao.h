// The DAO of table cloud_file_entity: the local download and upload records.
//
// Operations are synchronous (see zo_database/database_manager.h) and throw DatabaseError or
// rec::ReadError. Rows come in table order. Copy-updates read the stored rows and write every
// column of each row back from its own values with the named fields changed.
#pragma once

#include "data/cloud_file_entity.h"
#include "zo_database/app_database.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

class DownloadCloudFile;

class CloudFileDAO : public Appdatabase
{
public:
    static constexpr const char *kTable = "cloud_file_entity";

    virtual std::optional<CloudFileData> findByCloudFileId(qint64 fileId) = 0;
    virtual std::optional<CloudFileData> findByUrl(const QString &url) = 0;
    virtual QList<CloudFileData> findAllFolderChild(qint64 folderId) = 0;
    virtual QList<CloudFileData> findAllCloudFile() = 0;
    // uid "-1" stands for every user.
    virtual QList<CloudFileData> findAllStatusCloudFile(FileStatus status, const QString &uid) = 0;
    virtual QList<CloudFileData> findAllStatusCloudFileNotUid(FileStatus status) = 0;

    // 1 when inserted, 0 when a row with the same "url" and "uid" exists.
    virtual int insertDownload(const DownloadCloudFile &file) = 0;
    // 1 when inserted, 0 when any row holds the same "url".
    virtual int insertUrl(const CloudFileData &record) = 0;

    // Copy-updates; each returns the number of rows changed (0 when none is stored).
    virtual int update(const CloudFileData &record) = 0; // "has", "speed"; by "url"
    virtual int updateDownload(const CloudFileData &record) = 0; // "has", "speed"; by "fileId"
    virtual int updateDownloadLength(qint64 fileId, qint64 length) = 0; // "length"; by "fileId"
    virtual int updateStatusString(const QString &url, const QString &statusString) = 0;
    virtual int updateFileOperation(FileOperation operation, const QString &url) = 0;
    virtual int updateFileIdOperation(qint64 fileId, FileOperation operation) = 0;
    virtual int useFidUpdateFileOperation(qint64 fileId, FileOperation operation) = 0;
    virtual int updateTitle(qint64 fileId, const QString &title) = 0;
    virtual int updateStar(qint64 fileId, bool starred) = 0;

    // Each returns the number of rows deleted.
    virtual int deleteFileId(qint64 fileId) = 0;
    virtual int deleteCloudFile(qint64 fileId) = 0;
    virtual int deleteFileUrl(const QString &url) = 0;
};

class CloudFileDAOImpl final : public CloudFileDAO, public AppdatabaseHelperMixin
{
public:
    std::optional<CloudFileData> findByCloudFileId(qint64 fileId) override;
    std::optional<CloudFileData> findByUrl(const QString &url) override;
    QList<CloudFileData> findAllFolderChild(qint64 folderId) override;
    QList<CloudFileData> findAllCloudFile() override;
    QList<CloudFileData> findAllStatusCloudFile(FileStatus status, const QString &uid) override;
    QList<CloudFileData> findAllStatusCloudFileNotUid(FileStatus status) override;

    int insertDownload(const DownloadCloudFile &file) override;
    int insertUrl(const CloudFileData &record) override;

    int update(const CloudFileData &record) override;
    int updateDownload(const CloudFileData &record) override;
    int updateDownloadLength(qint64 fileId, qint64 length) override;
    int updateStatusString(const QString &url, const QString &statusString) override;
    int updateFileOperation(FileOperation operation, const QString &url) override;
    int updateFileIdOperation(qint64 fileId, FileOperation operation) override;
    int useFidUpdateFileOperation(qint64 fileId, FileOperation operation) override;
    int updateTitle(qint64 fileId, const QString &title) override;
    int updateStar(qint64 fileId, bool starred) override;

    int deleteFileId(qint64 fileId) override;
    int deleteCloudFile(qint64 fileId) override;
    int deleteFileUrl(const QString &url) override;

protected:
    QString tableName() const override;
    Json defaultRow() const override;
    QStringList indexStatements() const override;
};

} // namespace qv
