#include "ui/transfer/cloud_download_interceptors.h"

#include "framework/async.h"
#include "framework/state.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/container_of.h"
#include "i18n/localization.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"
#include "router/mobile_router.h"
#include "utils/cloud_file_utils.h"
#include "utils/data_config.h"
#include "utils/link_limits.h"
#include "utils/share_utils.h"

namespace qv {

bool HttpInterceptor::handler(QWidget *, const QString &text)
{
    return text.startsWith(QLatin1String("http"));
}

const Provider<std::function<QCoro::Task<OkCancelResult>(QWidget *, DialogOptions)>> linkQuestionSeam{
    QStringLiteral("linkQuestionSeam"), [](Ref &) {
        return std::function<QCoro::Task<OkCancelResult>(QWidget *, DialogOptions)>(showOkCancelAlertDialog);
    }};

bool LinkInterceptor::handler(QWidget *context, const QString &text)
{
    if (!text.startsWith(m_prefix))
        return false;
    if (isOverlongLink(text)) {
        // No link is this long: no question, no link page; one toast for each such text, and the
        // clipboard keeps what the user copied. Only a mark of the text is kept, never the text.
        const QString mark = QString::number(text.size()) + u'|' + text.left(64) + u'|' + text.right(64);
        if (mark != m_overlong) {
            m_overlong = mark;
            AppUtils::toast(context, QStringLiteral("输入的链接错误"));
        }
        return true;
    }
    // Without the main cloud-download folder there is nowhere to put the task: the link stays on
    // the clipboard for a later check, once the root folders are loaded.
    const FolderHandle folder = DataConfig::instance().mainCloudDownloadFolder;
    if (!folder)
        return true;
    Platform<Clipboard>::get().setText(QString());
    spawn(to(QPointer<QWidget>(context), text, folder->getFileId(), CloudFileUtils::mainFolderI18n(*folder)));
    return true;
}

QCoro::Task<void> LinkInterceptor::to(QPointer<QWidget> context, QString link, qint64 folderId, QString folderName)
{
    if (m_declined.contains(link)) {
        ClipboardUtil::setData(link);
        co_return;
    }
    if (!context)
        co_return;
    DialogOptions options;
    options.message = Localization::i18n(QStringLiteral("checkCloudDownloadLink"));
    options.okLabel = Localization::i18n(QStringLiteral("GoCloudDownload"));
    options.cancelLabel = Localization::i18n(QStringLiteral("cancel"));
    const auto ask = containerOf(context).read(linkQuestionSeam);
    QCoro::Task<OkCancelResult> asking = ask(context, options);
    const OkCancelResult answer = co_await std::move(asking);
    if (answer != OkCancelResult::ok) {
        m_declined.insert(link);
        ClipboardUtil::setData(link);
        co_return;
    }
    if (!context)
        co_return;
    const auto router = ProviderContainer::global()->read(rootRouter);
    spawn(router->push(MobileRouter::addCloudDownload(folderId, folderName, link)));
}

std::vector<std::shared_ptr<ClipboardInterceptor>> cloudDownloadClipboardInterceptors()
{
    return {std::make_shared<HttpInterceptor>(), std::make_shared<MagnetInterceptor>(),
            std::make_shared<ED2kInterceptor>(), std::make_shared<TorrentInterceptor>(),
            std::make_shared<FTPInterceptor>()};
}

} // namespace qv
