// The transfer drivers as the log-out sees them: cancel every upload, stop every download.
// Until transfers run through them, both complete at once.
#pragma once

#include "framework/state.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace qv {

class UploadManager
{
public:
    virtual ~UploadManager() = default;
    virtual QCoro::Task<void> cancelAllUpload() { co_return; }
};

class FileDownloadComponents
{
public:
    virtual ~FileDownloadComponents() = default;
    virtual QCoro::Task<void> stopAllTask() { co_return; }
};

inline const Provider<std::shared_ptr<UploadManager>> fileUploadManagerProvider{
    QStringLiteral("fileUploadManagerProvider"), [](Ref &) { return std::make_shared<UploadManager>(); }};

inline const Provider<std::shared_ptr<FileDownloadComponents>> fileDownloadProvider{
    QStringLiteral("fileDownloadProvider"), [](Ref &) { return std::make_shared<FileDownloadComponents>(); }};

} // namespace qv
