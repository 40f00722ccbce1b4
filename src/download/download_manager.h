// The entry point of local downloads: turns a cloud file into a download record, and pauses,
// resumes, deletes and polls lists of records, folders together with their children. The engine
// work is FileDownloadComponents'.
#pragma once

#include "components/file_download_components.h"
#include "tessik/nativee_global.h"
#include "utils/path_safety.h"

#include <QList>

#include <optional>
#include <string>

namespace qv {

class DownloadManager : public DownloadAssistMixin
{
public:
    // What createSingleDownloadEntity did; only `created` made a record.
    enum class CreateResult {
        created, // a new record, queued when it is a file
        listed, // this file's record of this path and user exists; queued again
        noParent, // the parent folder record is missing
        outsideDownloadFolder, // the path does not lie inside the download folder
        noFreeName // the name and every numbered form of it are taken
    };

    // The longest name a downloaded file gets, in UTF-8 bytes: the engine's partial file adds
    // its suffix to it and must still be a legal name.
    static constexpr int kMaxFileNameBytes =
        PathSafety::kMaxNameBytes - int(std::char_traits<char>::length(NativeeGlobal::kPartialSuffix));
    // How many numbered names ("mine (1).txt" ...) are tried before a name counts as unusable.
    static constexpr int kMaxNumberedNames = 9999;

    explicit DownloadManager(ProviderContainer &ref) : m_ref(&ref) { }

    // The record of a download to localPath. A name someone else's file, folder, partial file or
    // record already holds is never reused: the record gets the first free numbered name
    // ("mine (1).txt"), cut to kMaxFileNameBytes with its extension kept. Only this file's own
    // record (same file, path and user) keeps its path, so an unfinished download goes on in its
    // partial file. A folder record may reuse a folder nobody's record holds: its files get free
    // names inside it. recordPath, when given, receives the record's path (created or listed).
    // The record keeps the SHA-1 of the file's bytes (digest, else the cloud file's own), which the
    // finished file must match.
    CreateResult createSingleDownloadEntity(const QString &localPath, const CloudFile &cloudFile, const QString &fid,
                                            qint64 parentFolderId, const QString &token, const QString &uid,
                                            QString *recordPath = nullptr,
                                            const std::optional<QString> &digest = std::nullopt);
    void pauseDownloadEntity(const QList<DownloadCloudFile> &records);
    void resumeDownloadEntity(const QList<DownloadCloudFile> &records);
    void deleteDownloadEntity(const QList<DownloadCloudFile> &records, bool deleteLocalFile);
    void updateEngineDownloadInfo(const QList<DownloadCloudFile> &records);

private:
    // The path the record of fileId gets for the resolved path real; nullopt when no name is free.
    std::optional<QString> freePath(const QString &real, qint64 fileId, bool folder, const QString &uid) const;
    FileDownloadComponents &components() const;
    std::shared_ptr<CloudFileDAO> dao() const;
    ProviderContainer *m_ref;
};

inline const Provider<std::shared_ptr<DownloadManager>> downloadManagerProvder{
    QStringLiteral("downloadManagerProvder"),
    [](Ref &ref) { return std::make_shared<DownloadManager>(ref.container()); }};

} // namespace qv
