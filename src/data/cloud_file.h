// CloudFile: the read-only view that every file row offers (file lists, operation sheets,
// transfer lists, play lists). Implemented by the three variants of the cloud-file record and by
// the wrappers that give one record a role.
#pragma once

#include "enmus/enums.h"

#include <QString>

#include <memory>

namespace qv {

class CloudFile
{
public:
    virtual ~CloudFile() = default;

    virtual qint64 getFileId() const = 0;
    virtual QString getFileTitle() const = 0;
    virtual QString getFileUrl() const = 0;
    virtual qint64 getFileLength() const = 0;
    virtual qint64 getHasLength() const = 0;
    virtual FileStatus getFileStatus() const = 0;
    virtual FileOperation getOperation() const = 0;
    virtual qint64 getFileLevel() const = 0;
    virtual qint64 getCreateTime() const = 0;
    virtual QString getImg() const = 0;
    virtual QString getShaHash() const = 0;
    virtual bool getStar() const = 0;
    virtual QString getParentPath() const = 0;
    virtual QString getRemark() const = 0;
    virtual FamilyDiskRole getRole() const = 0;
    virtual FileType fileType() const = 0;

protected:
    CloudFile() = default;
    CloudFile(const CloudFile &) = default;
    CloudFile &operator=(const CloudFile &) = default;
};

using CloudFileRef = std::shared_ptr<const CloudFile>;

} // namespace qv
