// Every download of a cloud file asked for anywhere becomes download records here, one file a
// second: the request is queued (once per file id) with the folder it was chosen in, and a
// one-second tick on the clock takes the oldest, asks the service for its grant and hands it to
// the download manager, with a toast naming the file.
//
//   auto handOff = ref.read(downloadHandOffProvider);   // starts the tick
//   handOff->addAwiatDownloadTask(file, folder);         // after the download folder is chosen
//
// Titles from the service become one path component each, and every path is checked to lie
// inside the download folder before anything is created. The files of a folder get their records
// one after another in the folder's directory; same-named files of its sub-folders get numbered
// names, and a file that gets no record is named in a toast of its own.
#pragma once

#include "data/cloud_file_entity.h"
#include "data/download_must_parameter.h"
#include "framework/state.h"
#include "http/base_resp.h"
#include "utils/open_cloud_file.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <QCoro/QCoroTask>

#include <memory>

namespace qv {

class TimerHandle;

// The files waiting for their hand-off, oldest first; a new list object at every change.
class AwaitCreateDownloadTask : public StateNotifier<QList<CloudFileRef>>
{
public:
    AwaitCreateDownloadTask() : StateNotifier(QList<CloudFileRef>()) { }
    // Appends file unless one with its id is queued (then nothing is published).
    void add(CloudFileRef file);
    void remove(const CloudFileRef &file);
};

inline const StateNotifierProvider<AwaitCreateDownloadTask> awaitCreateDownloadTaskProvider{
    QStringLiteral("awaitCreateDownloadTaskProvider"),
    [](Ref &) { return std::make_shared<AwaitCreateDownloadTask>(); }};

class DownloadHandOff
{
public:
    explicit DownloadHandOff(ProviderContainer &container);
    ~DownloadHandOff();

    // Queues file when a download folder is stored and the file may be downloaded; remembers the
    // folder it was chosen in (none for root and transfer lists). False when dropped.
    bool addAwiatDownloadTask(CloudFileRef file, CloudFileRef parent);

    // One hand-off and its toast.
    QCoro::Task<void> downloadToLocal(CloudFileRef file, CloudFileRef parent);
    // The grant, then the records.
    QCoro::Task<ResponseResult> downloadCloudFile(CloudFileRef file, CloudFileRef parent);
    // digest: the SHA-1 of the file's bytes as the grant's record gives it.
    QCoro::Task<ResponseResult> _addDownload(CloudFileRef file, QString fid, QString localPath, qint64 parentId,
                                             QString token, QString uid, QString digest);
    // The local path of a folder's record (as recorded: it may be a numbered name), made when
    // missing; nothing when its title gives no usable name or the path would leave the download
    // folder.
    std::optional<QString> _addDownloadFolder(const CloudFile &folder, const QString &uid);

    // The folder a file was last asked for in (none when unknown or asked for outside a folder).
    CloudFileRef parentOf(qint64 fileId) const { return m_parents.value(fileId); }

    // The number of hand-offs running now.
    int inFlight() const { return int(m_inFlight.size()); }

private:
    void tick();
    // folder joined with the title as one component, when it stays inside the download folder.
    static std::optional<QString> childPath(const QString &folder, const QString &title);

    ProviderContainer *m_container;
    QHash<qint64, CloudFileRef> m_parents;
    QSet<qint64> m_inFlight;
    std::unique_ptr<TimerHandle> m_timer;
};

extern const Provider<std::shared_ptr<DownloadHandOff>> downloadHandOffProvider;

} // namespace qv
