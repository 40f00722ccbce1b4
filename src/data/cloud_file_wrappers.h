// Wrappers that give one CloudFileData a role: a folder handle, a recycle-bin entry, a row of the
// local download or upload list, a cloud download task. Each answers the CloudFile getters from
// the record it was made with, except where its role says otherwise.
#pragma once

#include "data/cloud_file_entity.h"

namespace qv {

class CloudFileWrapper : public CloudFile
{
public:
    const CloudFileData &record() const { return m_record; }

    qint64 getFileId() const override { return m_record.getFileId(); }
    QString getFileTitle() const override { return m_record.getFileTitle(); }
    QString getFileUrl() const override { return m_record.getFileUrl(); }
    qint64 getFileLength() const override { return m_record.getFileLength(); }
    qint64 getHasLength() const override { return m_record.getHasLength(); }
    FileStatus getFileStatus() const override { return m_record.getFileStatus(); }
    FileOperation getOperation() const override { return m_record.getOperation(); }
    qint64 getFileLevel() const override { return m_record.getFileLevel(); }
    qint64 getCreateTime() const override { return m_record.getCreateTime(); }
    QString getImg() const override { return m_record.getImg(); }
    QString getShaHash() const override { return m_record.getShaHash(); }
    bool getStar() const override { return m_record.getStar(); }
    QString getParentPath() const override { return m_record.getParentPath(); }
    QString getRemark() const override { return m_record.getRemark(); }
    FamilyDiskRole getRole() const override { return m_record.getRole(); }
    FileType fileType() const override { return m_record.fileType(); }

protected:
    explicit CloudFileWrapper(CloudFileData record) : m_record(std::move(record)) { }
    CloudFileData m_record;
};

// A folder handle: folder lists, folder routes and the remembered main folders. Screens share
// one handle (FolderHandle) and tell folders apart by its address; a rename or a star on the
// files tab replaces the record inside the handle, so every holder of it sees the change.
class FolderCloudFile final : public CloudFileWrapper
{
public:
    explicit FolderCloudFile(CloudFileData record) : CloudFileWrapper(std::move(record)) { }
    void replaceRecord(CloudFileData record) { m_record = std::move(record); }
};

using FolderHandle = std::shared_ptr<FolderCloudFile>;
// A row of a file list: shared and never changed in place (a change is a new row object).
using CloudFileRow = std::shared_ptr<const CloudFile>;

inline FolderHandle makeFolderHandle(CloudFileData record)
{
    return std::make_shared<FolderCloudFile>(std::move(record));
}

// A recycle-bin entry: its operation is always drity.
class DirtyCloudFile final : public CloudFileWrapper
{
public:
    explicit DirtyCloudFile(CloudFileData record) : CloudFileWrapper(std::move(record)) { }
    FileOperation getOperation() const override { return FileOperation::drity; }
};

// A row of the local download list.
class DownloadCloudFile final : public CloudFileWrapper
{
public:
    explicit DownloadCloudFile(CloudFileData record) : CloudFileWrapper(std::move(record)) { }
    qint64 speed() const { return m_record.speed; }
};

// A row of the local upload list; finished when its percent reaches 100.
class UploadCloudFile final : public CloudFileWrapper
{
public:
    explicit UploadCloudFile(CloudFileData record) : CloudFileWrapper(std::move(record)) { }
    bool isFinish() const
    {
        if (!m_finish)
            m_finish = m_record.has == 100;
        return *m_finish;
    }

private:
    mutable std::optional<bool> m_finish; // worked out on first use, then kept
};

// A cloud download task on the service.
class CloudDownloadFile final : public CloudFileWrapper
{
public:
    explicit CloudDownloadFile(CloudFileData record) : CloudFileWrapper(std::move(record)) { }

    qint64 id() const { return m_record.cloudDownloadId; }
    CloudDownloadStatus status() const { return CloudDownloadStatus(m_record.status); }
    bool isFolder() const { return m_record.isFolder == 1; }
    qint64 childLength() const { return m_record.childLength; }
    bool isFinish() const { return m_record.isFinish == 1; }
    qint64 speed() const { return m_record.speed; }

    FileStatus getFileStatus() const override { return FileStatus::cloudDownload; }
    qint64 getFileLevel() const override { return 2; }
    FileOperation getOperation() const override
    {
        return m_record.progress != 100 ? FileOperation::upload : FileOperation::normal;
    }
    FileType fileType() const override;
};

} // namespace qv
