// The entry point of local downloads: turns a cloud file into a download record, and pauses,
// resumes, deletes and polls lists of records, folders together with their children. The engine
// work is FileDownloadComponents'.
#pragma once

#include "components/file_download_components.h"

#include <QList>

namespace qv {

class DownloadManager : public DownloadAssistMixin
{
public:
    // What createSingleDownloadEntity did; only `created` made a record.
    enum class CreateResult {
        created,              // a new record, queued when it is a file
        listed,               // a record of this path and user exists; queued again when it is this file's
        noParent,             // the parent folder record is missing
        outsideDownloadFolder // the path does not lie inside the download folder
    };

    explicit DownloadManager(ProviderContainer &ref) : m_ref(&ref) {}

    CreateResult createSingleDownloadEntity(const QString &localPath, const CloudFile &cloudFile, const QString &fid,
                                            qint64 parentFolderId, const QString &token, const QString &uid);
    void pauseDownloadEntity(const QList<DownloadCloudFile> &records);
    void resumeDownloadEntity(const QList<DownloadCloudFile> &records);
    void deleteDownloadEntity(const QList<DownloadCloudFile> &records, bool deleteLocalFile);
    void updateEngineDownloadInfo(const QList<DownloadCloudFile> &records);

private:
    FileDownloadComponents &components() const;
    std::shared_ptr<CloudFileDAO> dao() const;
    ProviderContainer *m_ref;
};

inline const Provider<std::shared_ptr<DownloadManager>> downloadManagerProvder{
    QStringLiteral("downloadManagerProvder"),
    [](Ref &ref) { return std::make_shared<DownloadManager>(ref.container()); }};

} // namespace qv
