/*
 * Resolves the address a video streams from, fetches play-list pages, passes play history to the
 * open-log manager and opens the player route. getVideoPath looks in the transfer table first,
 * then in the grant cache, and awaits a request only when both come up short. Failures surface in
 * two ways: a refused grant throws, while a refused list page comes back empty.
 */
#include "ui/cloud/render/player/player_view_model.h"

#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "router/app_router.h"
#include "services/open_log_manager.h"
#include "ui/cloud/render/player/player_addresses.h"
#include "ui/file/cloud_disk_view_model.h"
#include "ui/screen_utils.h"
#include "utils/cloud_file_cache.h"
#include "utils/cloud_file_utils.h"
#include "utils/path_safety.h"

#include <QDir>
#include <QPointer>
#include <QWidget>

namespace qv {

const Provider<std::shared_ptr<PlayerViewModel>> playerViewModelProvider{
    QStringLiteral("playerViewModelProvider"), [](Ref &ref) { return std::make_shared<PlayerViewModel>(ref); }};

QCoro::Task<QString> PlayerViewModel::getVideoPath(QWidget *context, CloudFileRef file)
{
    // The caller's widget may be destroyed while the request below is awaited; the guarded pointer
    // then turns null and only the toast is skipped, the throw still happens.
    QPointer<QWidget> screen(context);
    const qint64 session = Settings::downloadEngineSession();
    const std::optional<CloudFileData> local = getLocalCloudFile(*file);
    if (local && local->operation == qint64(FileOperation::normal))
        co_return localStreamUrl(local->url, session);

    const QString path = getFilePath(*file);
    const qint64 id = CloudFileUtils::compatible1Below07VersionGetFileId(*file);
    std::optional<QStringList> grant = CloudFileInfoCache::getUrl(id);
    // A grant is the cloud file id first and the token last, so a cached entry with fewer than two
    // parts counts as a miss and is requested anew.
    if (!grant || grant->size() < 2) {
        const auto disk = ref().read(cloudDiskViewModelProvider);
        const ResponseResult result = co_await disk->getCloudFileCloudFileId(id);
        const auto *param = result.dataAs<DownloadMustParameter>();
        if (!result.success || !param) {
            if (screen)
                AppUtils::toast(screen, result.messageText());
            throw VideoPathError();
        }
        grant = QStringList{param->cloudFileId, param->token};
    }
    const QString url = cloudStreamUrl(grant->first(), path, session, grant->last());
    // Joined into one string, so id a and token b are stored as a___b; this also runs after a
    // cache hit.
    CloudFileInfoCache::setUrl(id, grant->join(QStringLiteral("___")));
    co_return url;
}

QString PlayerViewModel::getFilePath(const CloudFile &file) const
{
    const QString url = file.getFileUrl();
    if (!url.isEmpty())
        return url;
    const QString folder = Settings::defaultFileSavePath();
    const QString name = PathSafety::component(file.getFileTitle());
    // With folder /d and title a.mp4 this gives /d/a.mp4 where the separator is a slash; without a
    // folder the bare name is a relative path.
    return folder.isEmpty() ? name : folder + QDir::separator() + name;
}

std::optional<CloudFileData> PlayerViewModel::getLocalCloudFile(const CloudFile &file) const
{
    const auto dao = ref().read(cloudFileDaoProvider);
    if (auto row = dao->findByCloudFileId(file.getFileId()))
        return row;
    return dao->findByCloudFileId(playerIdHash(file.getFileId()));
}

QCoro::Task<QList<CloudFileData>> PlayerViewModel::loadVideoChilds(qint64 fileId, bool isCloudDownload, qint64 page)
{
    Json body = Json::object();
    body["page"] = page;
    body["size"] = 30;
    body["other"] = Json{{"fileId", fileId}, {"isCloudDownload", isCloudDownload}};
    body["searchType"] = 7;
    const CloudDiskService disk = service();
    BaseRespPage<CloudFileData> reply;
    // Only EnvelopeError becomes an empty page; other exceptions reach the caller, who can't tell
    // a refusal from a page without entries.
    try {
        reply = co_await disk.searchCloudFile(std::move(body));
    } catch (const EnvelopeError &) {
        // A refusal comes without a page: an empty one.
        co_return QList<CloudFileData>();
    }
    if (!reply.isSuccess())
        co_return QList<CloudFileData>();
    co_return QList<CloudFileData>(reply.pagination.data.begin(), reply.pagination.data.end());
}

void PlayerViewModel::addVideoOpenLog(OpenLog record)
{
    spawn(ref().read(openLogManagerProvider)->addVideoOpenLog(std::move(record)));
}

void PlayerViewModel::updateOpenLog(qint64 position, qint64 length, OpenLog record)
{
    spawn(ref().read(openLogManagerProvider)->updateOpenLog(position, length, std::move(record)));
}

std::optional<OpenLog> PlayerViewModel::findVideoHistoryLog(const CloudFile &file) const
{
    return ref().read(openLogManagerProvider)->findOpenLog(CloudFileUtils::compatible1Below07VersionGetFileId(file));
}

QCoro::Task<void> PlayerViewModel::enterPlayerModel()
{
    return SystemChromeUtils::playerModel();
}

QCoro::Task<void> PlayerViewModel::exitFullPlayer()
{
    return SystemChromeUtils::exitPlayerModel();
}

QList<PlayInfo> PlayerViewModel::videoPlayInfos(const QList<CloudFileRef> &files)
{
    QList<PlayInfo> out;
    // Null entries are skipped before fileType() is called, and order is kept: video, null, image,
    // video gives two entries.
    for (const CloudFileRef &f : files)
        if (f && f->fileType() == FileType::video)
            out.append(CloudFileToPlayInfo::toPlayInfo(f));
    return out;
}

QCoro::Task<void> PlayerViewModel::playCloudFile(QWidget *context, QList<CloudFileRef> files)
{
    QList<PlayInfo> infos = videoPlayInfos(files);
    if (infos.isEmpty()) {
        if (context)
            AppUtils::toast(context, QStringLiteral("notCanBeUsedVideoFile"));
        co_return;
    }
    auto router = ref().read(rootRouter);
    // Index 0 counts in the filtered list, not in files. The push is spawned, so this task
    // finishes without waiting for the route, and infos is moved from here on.
    spawn(router->push(QStringLiteral("/desktopPlayer?index=0"), std::move(infos)));
}

} // namespace qv
