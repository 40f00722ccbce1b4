// CloudFileEntity: the one record for a file or folder on the service, a cloud download task, and
// a local download or upload task. A closed union of three variants: CloudFileData (the full
// record, also the row of the local table cloud_file_entity) and the slim ImageEntity and
// VideoEntity that the photo and video views build from it. The variant travels in "runtimeType".
#pragma once

#include "data/cloud_file.h"
#include "framework/record.h"

#include <QList>

#include <memory>

namespace qv {

// Declared ahead because CloudFileEntity::data() names it as a return type, while its definition
// needs CloudFileEntity as a base.
class CloudFileData;

// Lets a caller that holds some variant by its base find out which one it is, write it out, or get
// back to the full record. data() gives real content for a CloudFileData alone, so check variant()
// before relying on it.
class CloudFileEntity : public CloudFile
{
public:
    // Each enumerator stands for one final class, and entityEquals casts on the strength of that.
    // A new one needs its own case there.
    enum class Variant { cloudFileData, imageEntity, videoEntity };

    virtual Variant variant() const = 0;
    // The variants write no override of toJson or toString by hand; the record macro in each class
    // has to supply them, or the class would stay abstract.
    virtual Json toJson() const = 0;
    virtual QString toString() const = 0;
    // The record itself for a CloudFileData; a default record for the other two variants.
    CloudFileData data() const;

    // Same variant and equal fields.
    friend bool entityEquals(const CloudFileEntity &a, const CloudFileEntity &b);
};

// Keeps raw numbers and turns them into enums and flags only in the getters, so the numeric values
// of those enums are part of the stored format. Each role wrapper owns a copy of such a record.
class CloudFileData final : public CloudFileEntity, public BaseEntity
{
public:
    QString title;
    QString sutitle;
    QString url;
    QString localPath;
    qint64 type = 0;
    qint64 length = 0;
    // Its unit depends on the role: UploadCloudFile reads it as a percent and counts 100 as
    // finished, while getHasLength() passes the number on as it is.
    qint64 has = 0;
    // CloudDownloadFile derives its operation from this: 99.5 gives upload, exactly 100 gives
    // normal.
    double progress = 0.0;
    QString sha1;
    QString psha1;
    // A record made without an id answers -1, while folderId, cloudDownloadId, uploadId and
    // downloadId start at 0.
    qint64 fileId = -1;
    QString uploadFileId;
    QString token; // download token: a credential
    qint64 folderId = 0;
    // One number with two readings: getFileStatus() takes it as a FileStatus,
    // CloudDownloadFile::status() as a CloudDownloadStatus. Know which kind of record it is before
    // comparing it.
    qint64 status = 2;
    qint64 childLength = 0;
    qint64 cloudDownloadId = 0;
    qint64 operation = 0;
    qint64 isFolder = 0;
    QString statusString;
    qint64 speed = 0;
    qint64 uploadId = 0;
    qint64 level = 0;
    qint64 downloadId = 0;
    QString uid;
    QString img;
    QString fid;
    qint64 createTime = 0;
    qint64 retentionTime = 0;
    QString remark;
    QString parentPath;
    qint64 star = 0;
    qint64 isFinish = 0;
    qint64 role = 0;
    // Names the variant in the written record. variant() does not read it, so changing this text
    // does not change what the object is.
    QString runtimeType = QStringLiteral("cloudFileData");

    static constexpr std::string_view typeName = "CloudFileEntity.cloudFileData";
    static constexpr auto fields()
    {
        using R = CloudFileData;
        using namespace rec;
        // No key is Required, so a partial object can be read and the missing members keep the
        // defaults above. A new member needs an entry here to count among the record's fields.
        return std::tuple{field<&R::title>("title"),
                          field<&R::sutitle>("sutitle"),
                          field<&R::url>("url"),
                          field<&R::localPath>("localPath"),
                          field<&R::type>("type"),
                          field<&R::length>("length"),
                          field<&R::has>("has"),
                          field<&R::progress>("progress"),
                          field<&R::sha1>("sha1"),
                          field<&R::psha1>("psha1"),
                          field<&R::fileId>("fileId"),
                          field<&R::uploadFileId>("uploadFileId"),
                          field<&R::token>("token", Credential),
                          field<&R::folderId>("folderId"),
                          field<&R::status>("status"),
                          field<&R::childLength>("childLength"),
                          field<&R::cloudDownloadId>("cloudDownloadId"),
                          field<&R::operation>("operation"),
                          field<&R::isFolder>("isFolder"),
                          field<&R::statusString>("statusString"),
                          field<&R::speed>("speed"),
                          field<&R::uploadId>("uploadId"),
                          field<&R::level>("level"),
                          field<&R::downloadId>("downloadId"),
                          field<&R::uid>("uid"),
                          field<&R::img>("img"),
                          field<&R::fid>("fid"),
                          field<&R::createTime>("createTime"),
                          field<&R::retentionTime>("retentionTime"),
                          field<&R::remark>("remark"),
                          field<&R::parentPath>("parentPath"),
                          field<&R::star>("star"),
                          field<&R::isFinish>("isFinish"),
                          field<&R::role>("role"),
                          field<&R::runtimeType>("runtimeType", Tag)};
    }
    QV_RECORD(CloudFileData)

    // A copy with the fields that change sets; the copy always carries the tag "cloudFileData".
    template <class Change> CloudFileData copyWith(Change &&change) const
    {
        CloudFileData c = *this;
        // The change has to take the copy by reference, or its edits are lost. With star 0 here, a
        // change that sets star to 1 gives a copy with star 1 and leaves this record at 0.
        std::forward<Change>(change)(c);
        // Set after the change, so whatever it wrote to the tag is overwritten and the tag stays
        // in step with variant().
        c.runtimeType = QStringLiteral("cloudFileData");
        return c;
    }

    Variant variant() const override { return Variant::cloudFileData; }

    qint64 getFileId() const override { return fileId; }
    QString getFileTitle() const override { return title; }
    QString getFileUrl() const override { return url; }
    qint64 getFileLength() const override { return length; }
    qint64 getHasLength() const override { return has; }
    FileStatus getFileStatus() const override { return FileStatus(status); }
    FileOperation getOperation() const override { return FileOperation(operation); }
    qint64 getFileLevel() const override { return level; }
    qint64 getCreateTime() const override { return createTime; }
    QString getImg() const override { return img; }
    QString getShaHash() const override { return sha1; }
    // Just 1 means starred; 0 and any other number answer false.
    bool getStar() const override { return star == 1; }
    QString getParentPath() const override { return parentPath; }
    QString getRemark() const override { return remark; }
    FamilyDiskRole getRole() const override { return FamilyDiskRole(role); }
    FileType fileType() const override { return FileType(type); }
};

// Marker interfaces: the element types of the photo-list and video-list states.
class ImageTaskEntity
{
};
// Has no virtual destructor, so a VideoEntity must not be deleted through a pointer to this type.
class VideoTaskEntity
{
};

// The 17 data fields that the slim variants share; built only by toImageEntity/toVideoEntity.
class SlimCloudFileEntity : public CloudFileEntity, public BaseEntity
{
public:
    QString title;
    QString sutitle;
    QString url;
    qint64 type = 0;
    qint64 createTime = 0;
    qint64 length = 0;
    qint64 has = 0;
    qint64 fileId = -1;
    QString parentPath;
    qint64 star = 0;
    qint64 status = 2;
    qint64 level = 0;
    qint64 operation = 0;
    qint64 folderId = 0;
    QString statusString;
    QString img;
    QString sha1;

    qint64 getFileId() const override { return fileId; }
    QString getFileTitle() const override { return title; }
    QString getFileUrl() const override { return url; }
    qint64 getFileLength() const override { return length; }
    qint64 getHasLength() const override { return has; }
    FileStatus getFileStatus() const override { return FileStatus(status); }
    // A fixed answer, like getShaHash(), getStar(), getRemark() and getRole() below: fillFrom()
    // copies no operation, hash or star, and this class has no remark or role field. A caller that
    // needs the real values has to keep the CloudFileData.
    FileOperation getOperation() const override { return FileOperation::normal; }
    qint64 getFileLevel() const override { return level; }
    qint64 getCreateTime() const override { return createTime; }
    QString getImg() const override { return img; }
    QString getShaHash() const override { return QString(); }
    bool getStar() const override { return false; }
    QString getParentPath() const override { return parentPath; }
    QString getRemark() const override { return QString(); }
    FamilyDiskRole getRole() const override { return FamilyDiskRole::read; }
    FileType fileType() const override { return FileType(type); }

protected:
    void fillFrom(const CloudFileData &d);
};

class ImageEntity final : public SlimCloudFileEntity, public ImageTaskEntity
{
public:
    // Declared here and not in the shared base because the default text differs between the two
    // slim variants.
    QString runtimeType = QStringLiteral("imageEntity");

    static constexpr std::string_view typeName = "CloudFileEntity.imageEntity";
    static constexpr auto fields()
    {
        using R = ImageEntity;
        using namespace rec;
        // For an inherited member such as title, &R::title is a pointer to a member of
        // SlimCloudFileEntity, so field<> has to accept members of a base class.
        return std::tuple{field<&R::title>("title"),
                          field<&R::sutitle>("sutitle"),
                          field<&R::url>("url"),
                          field<&R::type>("type"),
                          field<&R::createTime>("createTime"),
                          field<&R::length>("length"),
                          field<&R::has>("has"),
                          field<&R::fileId>("fileId"),
                          field<&R::parentPath>("parentPath"),
                          field<&R::star>("star"),
                          field<&R::status>("status"),
                          field<&R::level>("level"),
                          field<&R::operation>("operation"),
                          field<&R::folderId>("folderId"),
                          field<&R::statusString>("statusString"),
                          field<&R::img>("img"),
                          field<&R::sha1>("sha1"),
                          field<&R::runtimeType>("runtimeType", Tag)};
    }
    QV_RECORD_NO_READER(ImageEntity)

    static ImageEntity from(const CloudFileData &d);
    Variant variant() const override { return Variant::imageEntity; }
};

class VideoEntity final : public SlimCloudFileEntity, public VideoTaskEntity
{
public:
    QString runtimeType = QStringLiteral("videoEntity");

    static constexpr std::string_view typeName = "CloudFileEntity.videoEntity";
    static constexpr auto fields()
    {
        using R = VideoEntity;
        using namespace rec;
        // The same keys as in ImageEntity but in another order: here sha1 follows status, and img
        // comes before statusString. A field added to the shared base needs an entry in both
        // lists.
        return std::tuple{field<&R::title>("title"),
                          field<&R::sutitle>("sutitle"),
                          field<&R::url>("url"),
                          field<&R::type>("type"),
                          field<&R::createTime>("createTime"),
                          field<&R::length>("length"),
                          field<&R::has>("has"),
                          field<&R::fileId>("fileId"),
                          field<&R::parentPath>("parentPath"),
                          field<&R::star>("star"),
                          field<&R::status>("status"),
                          field<&R::sha1>("sha1"),
                          field<&R::operation>("operation"),
                          field<&R::level>("level"),
                          field<&R::folderId>("folderId"),
                          field<&R::img>("img"),
                          field<&R::statusString>("statusString"),
                          field<&R::runtimeType>("runtimeType", Tag)};
    }
    QV_RECORD_NO_READER(VideoEntity)

    static VideoEntity from(const CloudFileData &d);
    // Has to match the class: entityEquals casts to VideoEntity on this answer alone.
    Variant variant() const override { return Variant::videoEntity; }
};

// cloud_file_wrappers.h includes this header, so the wrappers can only be declared here. That is
// enough to declare functions that return them, but code that calls those functions must include
// the wrappers header.
class FolderCloudFile;
class DownloadCloudFile;
class UploadCloudFile;
class DirtyCloudFile;
class CloudDownloadFile;

// Conversions on one CloudFileData: the slim variants and the role wrappers.
struct ToCloudFileEntity {
    static ImageEntity toImageEntity(const CloudFileData &d) { return ImageEntity::from(d); }
    static VideoEntity toVideoEntity(const CloudFileData &d) { return VideoEntity::from(d); }
    // Gives a separate object with its own copy of the record. For a folder that several holders
    // share, so that replaceRecord() reaches them all, use makeFolderHandle().
    static FolderCloudFile toFolderEntity(const CloudFileData &d);
    static DownloadCloudFile toDownloadEntity(const CloudFileData &d);
    // The wrapper settles whether it is finished at the first isFinish() call. When has moves from
    // 99 to 100, wrap the new record again.
    static UploadCloudFile toUploadEntity(const CloudFileData &d);
    static DirtyCloudFile toDirtyEntity(const CloudFileData &d);
    // The wrapper answers level 2 and the status cloudDownload whatever the record holds.
    static CloudDownloadFile toCloudDownloadFile(const CloudFileData &d);
};

// The list forms: one wrapper per record, in the same order.
struct ToCloudFileEntityS {
    // An empty list gives an empty list. Uploads have no list form in this struct; wrap them one
    // at a time.
    static QList<FolderCloudFile> toFolderEntity(const QList<CloudFileData> &list);
    static QList<DownloadCloudFile> toDownloadEntity(const QList<CloudFileData> &list);
    static QList<DirtyCloudFile> toDirtyEntity(const QList<CloudFileData> &list);
    static QList<CloudDownloadFile> toCloudDownloadFile(const QList<CloudFileData> &list);
};

} // namespace qv
