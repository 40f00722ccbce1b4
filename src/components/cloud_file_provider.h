// The app-wide transfer holders that the 1-second poll publishes and the transfer screens, the
// rail's badges and the download pump read. Each publish is a whole new list.
#pragma once

#include "data/cloud_file_entity.h"
#include "data/cloud_file_wrappers.h"
#include "framework/state.h"

#include <QList>

#include <optional>

namespace qv {

// The totals of one downloaded folder over its child rows.
struct CloudFileFolderStatusParameter {
    qint64 downloadingCount = 0;
    qint64 finishedCount = 0;
    qint64 queueCount = 0;
    qint64 folderId = 0;
    qint64 totalLength = 0;
    qint64 totalHas = 0;
    qint64 childCount = 0;
    qint64 totalSpeed = 0;

    bool operator==(const CloudFileFolderStatusParameter &) const = default;
    QString toString() const
    {
        return QStringLiteral("CloudFileFolderStatusParameter(folderId: %1, childCount: %2, downloadingCount: %3, "
                              "finishedCount: %4, queueCount: %5, totalLength: %6, totalHas: %7, totalSpeed: %8)")
            .arg(folderId)
            .arg(childCount)
            .arg(downloadingCount)
            .arg(finishedCount)
            .arg(queueCount)
            .arg(totalLength)
            .arg(totalHas)
            .arg(totalSpeed);
    }
};

// The signed-in user's file records in download operation (folders not counted).
inline const StateProvider<qint64> downloadingNumberStateProvider{QStringLiteral("downloadingNumberStateProvider"),
                                                                  [](Ref &) { return qint64(0); }};

// The signed-in user's top-level download records: unfinished first, then finished.
inline const StateProvider<QList<DownloadCloudFile>> downloadCloudFileListStateNotifierProvider{
    QStringLiteral("downloadCloudFileListStateNotifierProvider"), [](Ref &) { return QList<DownloadCloudFile>(); }};

// One entry per unfinished top-level folder record.
inline const StateProvider<QList<std::optional<CloudFileFolderStatusParameter>>> cloudFileFolderStateParameter{
    QStringLiteral("cloudFileFolderStateParameter"),
    [](Ref &) { return QList<std::optional<CloudFileFolderStatusParameter>>(); }};

// The signed-in user's upload records that have not finished, as plain records.
inline const StateProvider<QList<CloudFileData>> runingUploadTaskListStateNotifierProvider{
    QStringLiteral("runingUploadTaskListStateNotifierProvider"), [](Ref &) { return QList<CloudFileData>(); }};

} // namespace qv
