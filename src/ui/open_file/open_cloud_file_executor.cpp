/*
 * Decides how a tapped cloud file opens and starts it. openFile picks a branch by file type; video
 * and audio go to their players, or fall back to openOther when a setting or the file's state
 * rules that out. openOther tries the finished local copy through the desktop and shows the
 * operation sheet when there is none. Settings, table rows and seams are read at the time of each
 * call.
 */
#include "ui/open_file/open_cloud_file_executor.h"

#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "i18n/localization.h"
#include "platform/desktop_services.h"
#include "platform/local_file_opener.h"
#include "router/app_router.h"
#include "router/navigation_ext.h"
#include "ui/dialogs/bottom_task_entity_operation_dialog.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace qv {

const Provider<std::function<void(QWidget *, CloudFileRef)>> fileOperationSheetSeam{
    QStringLiteral("fileOperationSheetSeam"), [](Ref &) {
        return std::function<void(QWidget *, CloudFileRef)>([](QWidget *context, CloudFileRef file) {
            // What the sheet does needs no report here.
            spawn(showBottomTaskEntityOperationDialog(context, std::move(file), {}));
        });
    }};

// Starts the work and completes without waiting for it, so awaiting this does not tell whether the
// file opened. A null file is stopped here; the audio and default paths use the pointer unchecked.
QCoro::Task<void> OpenCloudFileExecutor::openFile(QWidget *context, CloudFileRef file)
{
    if (!file)
        co_return;
    switch (file->fileType()) {
    case FileType::video:
        spawn(openVideo(context, file));
        break;
    case FileType::music:
        spawn(openAudio(context, file));
        break;
    default:
        spawn(openOther(context, file));
        break;
    }
    co_return;
}

// The index travels in the location and the list as the route's extra argument: index 2 gives
// "/desktopPlayer?index=2".
void OpenCloudFileExecutor::pushPlayer(QList<PlayInfo> playInfos, int index)
{
    auto router = m_container->read(rootRouter);
    // Not awaited: the player closes when the user says so.
    spawn(router->push(QStringLiteral("/desktopPlayer?index=") + QString::number(index), std::move(playInfos)));
}

QCoro::Task<bool> OpenCloudFileExecutor::openVideo(QWidget *context, CloudFileRef file)
{
    if (Settings::useOtherPlayer())
        co_return co_await openOther(context, file);
    pushPlayer(QList<PlayInfo>{CloudFileToPlayInfo::toPlayInfo(file)}, 0);
    co_return true;
}

// Unlike openVideo, this does not look at the other-player setting: a list goes to the built-in
// player.
QCoro::Task<bool> OpenCloudFileExecutor::openVideos(QWidget *, QList<CloudFileRef> files, int index)
{
    pushPlayer(CloudFileToPlayInfos::toPlayInfos(files), index);
    co_return true;
}

QCoro::Task<bool> OpenCloudFileExecutor::openAudio(QWidget *context, CloudFileRef file)
{
    // Both tests are needed: the status must be download and no other operation may be set on the
    // file. Otherwise openOther takes over and may end at the operation sheet.
    if (file->getFileStatus() == FileStatus::download && file->getOperation() == FileOperation::normal) {
        const auto factory = m_container->read(audioPlayerFactorySeam);
        QWidget *screen = factory ? factory(QList<PlayInfo>{PlayInfo{file, file->getFileUrl()}}, 0) : nullptr;
        // The factory's screen belongs to this function until it is handed to navigation. Without
        // a context to navigate from, it is deleted here, and deleting a null screen does nothing.
        if (screen && context)
            spawn(NavigationExt::to(context, screen));
        else
            delete screen;
        co_return true;
    }
    co_return co_await openOther(context, file);
}

QCoro::Task<bool> OpenCloudFileExecutor::openOther(QWidget *context, CloudFileRef file)
{
    // The widget may be destroyed while the desktop opener is awaited; the QPointer then turns
    // null and no sheet is shown on it.
    QPointer<QWidget> screen(context);
    const bool opened = co_await _defaultHandlerFuncation(context, file);
    if (!opened && screen)
        showDownloadAffirmDialog(screen, file);
    co_return true;
}

std::optional<CloudFileData> OpenCloudFileExecutor::getLocalCloudFile(const CloudFile &file) const
{
    return m_container->read(cloudFileDaoProvider)->findByCloudFileId(file.getFileId());
}

std::optional<QString> OpenCloudFileExecutor::getLocalFile(const DownloadCloudFile &record)
{
    if (record.getFileStatus() != FileStatus::download || record.getOperation() != FileOperation::normal)
        return std::nullopt;
    const QString path = record.getFileUrl();
    // The record can outlive its file, for instance when the user deleted it, so the disk is
    // checked as well.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

// False means only that there is no usable local copy, which makes openOther offer the sheet. A
// copy the desktop could not open gives a toast and true, so the sheet does not appear on top of
// the error.
QCoro::Task<bool> OpenCloudFileExecutor::_defaultHandlerFuncation(QWidget *, CloudFileRef file)
{
    const auto row = getLocalCloudFile(*file);
    if (!row)
        co_return false;
    const auto path = getLocalFile(DownloadCloudFile(*row));
    if (!path)
        co_return false;
    const OpenFileResult result = co_await Platform<LocalFileOpener>::get().open(*path);
    QString text;
    switch (result.type) {
    case OpenFileOutcome::opened:
        co_return true;
    case OpenFileOutcome::fileNotFound:
        text = QStringLiteral("fileNotFound");
        break;
    case OpenFileOutcome::noApplication:
        text = QStringLiteral("未找到支持打开的应用");
        break;
    case OpenFileOutcome::permissionDenied:
        text = QStringLiteral("权限不足");
        break;
    case OpenFileOutcome::error:
        text = result.message;
        break;
    }
    // The toast goes through the container, not the widget, so it does not depend on the page
    // still being there after the wait.
    AppUtils::globalToast3(*m_container, text);
    co_return true;
}

void OpenCloudFileExecutor::showDownloadAffirmDialog(QWidget *context, CloudFileRef file)
{
    m_container->read(fileOperationSheetSeam)(context, std::move(file));
}

const Provider<std::shared_ptr<OpenCloudFile>> openCloudFileExecutorProvider{
    QStringLiteral("openCloudFileExecutorProvider"), [](Ref &ref) -> std::shared_ptr<OpenCloudFile> {
        // The executor keeps a plain pointer to the container, which must therefore outlive it.
        return std::make_shared<OpenCloudFileExecutor>(ref.container());
    }};

} // namespace qv
