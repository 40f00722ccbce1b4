/*
 * Each connectivityChanged signal goes through apply, which gets one action from decide, keeps it
 * for lastAction and runs the matching mode, if there is one. The two modes share the stored id
 * list: _mobiliMode appends to it, _wifiMode drains it into the download manager. Until the first
 * signal the last action stays none.
 */
#include "download/connectivity_provider.h"

#include "components/file_download_components.h"
#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "download/download_manager.h"
#include "framework/async.h"
#include "upload/upload_manager.h"

#include <algorithm>

namespace qv {

NetworkPolicy::NetworkPolicy(ProviderContainer &ref, Connectivity &connectivity) : m_ref(&ref)
{
    connect(&connectivity, &Connectivity::connectivityChanged, this, &NetworkPolicy::apply);
}

NetworkPolicy::Action NetworkPolicy::decide(const QList<ConnectivityResult> &results, bool allowMobileNetwork)
{
    // Mobile is tested first, so a list with both links counts as mobile: wifi plus mobile gives
    // pause, or none when mobile transfers are allowed.
    if (results.contains(ConnectivityResult::mobile))
        return allowMobileNetwork ? Action::none : Action::pause;
    if (results.contains(ConnectivityResult::wifi))
        return Action::resume;
    return Action::none;
}

void NetworkPolicy::apply(const QList<ConnectivityResult> &results)
{
    // Before the settings are initialized the flag is not read and counts as false, so a mobile
    // link then pauses.
    m_last = decide(results, Settings::isInitialized() && Settings::allowMobileNetwork());
    try {
        if (m_last == Action::pause) {
            _mobiliMode();
        } else if (m_last == Action::resume) {
            qDebug("wifi");
            _wifiMode();
        }
    } catch (...) {
        // Qt does not support exceptions leaving a slot, so a failure in either mode ends here.
        reportUncaughtError(std::current_exception());
    }
}

void NetworkPolicy::_mobiliMode()
{
    qDebug("mobile");
    QList<CloudFileData> rows;
    for (const CloudFileData &row : m_ref->read(cloudFileDaoProvider)->findAllCloudFile())
        if (row.status == qint64(FileStatus::download))
            rows.append(row);
    // The download list's order: running ones, then waiting ones, each group by title.
    auto rank = [](const CloudFileData &r) {
        switch (FileOperation(r.operation)) {
        case FileOperation::normal:
            return 0;
        case FileOperation::download:
            return 1;
        case FileOperation::queue:
            return 2;
        default:
            return 3;
        }
    };
    std::stable_sort(rows.begin(), rows.end(), [&rank](const CloudFileData &a, const CloudFileData &b) {
        const int ra = rank(a), rb = rank(b);
        if (ra != rb)
            return ra < rb;
        return ra != 0 && a.title < b.title;
    });
    // The ids are stored before the cancel and stop calls, so a throw in those still leaves them
    // remembered.
    for (const CloudFileData &row : rows) {
        if (row.operation != qint64(FileOperation::download) && row.operation != qint64(FileOperation::queue))
            continue;
        QStringList remembered = Settings::unexpectedStopDownloadCloudFile();
        remembered.append(QString::number(row.fileId));
        Settings::unexpectedStopDownloadCloudFile(remembered);
    }
    m_ref->read(fileUploadManagerProvider)->cancelAllUpload();
    m_ref->read(fileDownloadProvider)->stopAllTask();
}

void NetworkPolicy::_wifiMode()
{
    const QStringList remembered = Settings::unexpectedStopDownloadCloudFile();
    auto dao = m_ref->read(cloudFileDaoProvider);
    // The setting is read afresh and written back after each id, so a throw midway leaves that id
    // and the later ones for the next Wi-Fi signal. An id without a row is just taken off.
    for (const QString &text : remembered) {
        if (const std::optional<CloudFileData> row = dao->findByCloudFileId(text.toLongLong()))
            m_ref->read(downloadManagerProvder)->resumeDownloadEntity({DownloadCloudFile(*row)});
        QStringList now = Settings::unexpectedStopDownloadCloudFile();
        now.removeOne(text);
        Settings::unexpectedStopDownloadCloudFile(now);
    }
}

} // namespace qv
