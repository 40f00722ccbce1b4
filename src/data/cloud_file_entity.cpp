/*
 * Compares the record variants, converts between them and wraps records in their role classes.
 * Both slim variants are filled by one shared copy step, and the list conversions run through one
 * template. The wrapper conversions have their bodies here because their return types are complete
 * only once cloud_file_wrappers.h is included.
 */
#include "data/cloud_file_entity.h"

#include "data/cloud_file_wrappers.h"
#include "file_helper/file_utils.h"

namespace qv {

CloudFileData CloudFileEntity::data() const
{
    // The pointer form of the cast gives null for a slim variant instead of throwing. The result
    // is a copy.
    if (auto *d = dynamic_cast<const CloudFileData *>(this))
        return *d;
    return CloudFileData();
}

bool entityEquals(const CloudFileEntity &a, const CloudFileEntity &b)
{
    // Must come first: the casts below are valid only when both sides have the variant that the
    // case names.
    if (a.variant() != b.variant())
        return false;
    switch (a.variant()) {
    case CloudFileEntity::Variant::cloudFileData:
        return static_cast<const CloudFileData &>(a) == static_cast<const CloudFileData &>(b);
    case CloudFileEntity::Variant::imageEntity:
        return static_cast<const ImageEntity &>(a) == static_cast<const ImageEntity &>(b);
    case CloudFileEntity::Variant::videoEntity:
        return static_cast<const VideoEntity &>(a) == static_cast<const VideoEntity &>(b);
    }
    // Reached only by a variant without a case above, which would compare unequal even to itself.
    return false;
}

void SlimCloudFileEntity::fillFrom(const CloudFileData &d)
{
    // Thirteen of the seventeen shared fields are copied, so two records that differ only in star
    // give equal slim entities.
    title = d.title;
    sutitle = d.sutitle;
    url = d.url;
    type = d.type;
    createTime = d.createTime;
    length = d.length;
    has = d.has;
    fileId = d.fileId;
    parentPath = d.parentPath;
    status = d.status;
    level = d.level;
    folderId = d.folderId;
    img = d.img;
    // star and operation stay 0, statusString and sha1 empty
}

ImageEntity ImageEntity::from(const CloudFileData &d)
{
    ImageEntity e;
    e.fillFrom(d);
    return e;
}

VideoEntity VideoEntity::from(const CloudFileData &d)
{
    VideoEntity e;
    e.fillFrom(d);
    return e;
}

FileType CloudDownloadFile::fileType() const
{
    // The stored type is not consulted. The folder test comes first, so a folder titled "a.mp4" is
    // still a folder; a file's kind comes from its title.
    return isFolder() ? FileType::folder : FileUtils::getFileType(m_record.title);
}

FolderCloudFile ToCloudFileEntity::toFolderEntity(const CloudFileData &d)
{
    return FolderCloudFile(d);
}
DownloadCloudFile ToCloudFileEntity::toDownloadEntity(const CloudFileData &d)
{
    return DownloadCloudFile(d);
}
UploadCloudFile ToCloudFileEntity::toUploadEntity(const CloudFileData &d)
{
    return UploadCloudFile(d);
}
DirtyCloudFile ToCloudFileEntity::toDirtyEntity(const CloudFileData &d)
{
    return DirtyCloudFile(d);
}
CloudDownloadFile ToCloudFileEntity::toCloudDownloadFile(const CloudFileData &d)
{
    return CloudDownloadFile(d);
}

namespace {
// W needs a constructor that takes a CloudFileData; each wrapper gets its own copy of the record.
template <class W> QList<W> wrapAll(const QList<CloudFileData> &list)
{
    QList<W> out;
    out.reserve(list.size());
    for (const auto &d : list)
        out.push_back(W(d));
    return out;
}
} // namespace

QList<FolderCloudFile> ToCloudFileEntityS::toFolderEntity(const QList<CloudFileData> &l)
{
    return wrapAll<FolderCloudFile>(l);
}
QList<DownloadCloudFile> ToCloudFileEntityS::toDownloadEntity(const QList<CloudFileData> &l)
{
    return wrapAll<DownloadCloudFile>(l);
}
QList<DirtyCloudFile> ToCloudFileEntityS::toDirtyEntity(const QList<CloudFileData> &l)
{
    return wrapAll<DirtyCloudFile>(l);
}
QList<CloudDownloadFile> ToCloudFileEntityS::toCloudDownloadFile(const QList<CloudFileData> &l)
{
    return wrapAll<CloudDownloadFile>(l);
}

} // namespace qv
