// The clipboard check of the application view model: a copied share link of our web site, or a
// share code ("QV_..."), opens the received share, asking for its password when the service
// wants one. The download-link watchers of the transfers area see the text first.
//
//   spawn(ref.read(shareClipboardProvider)->listenerClipboard(this));
#pragma once

#include "data/share_cloud_file.h"
#include "framework/state.h"
#include "framework/ui/dialogs.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace qv {

// A link watcher of the transfers area: claims a text (true) and starts its own work.
class ClipboardInterceptor
{
public:
    virtual ~ClipboardInterceptor() = default;
    virtual bool handler(QWidget *context, const QString &text) = 0;
};

class ShareClipboard
{
public:
    // "https://<web host>/s/": the address a share code follows in a share link.
    static QString shareAddress();
    // The first share link in text, or "".
    static QString getShareLink(const QString &text);
    // The first "QV_" followed by code characters in text, or "".
    static QString getShareLink2(const QString &text);
    // The four characters after "口令:", or "".
    static QString getPassword(const QString &text);
    // The share code text names: the link's last segment, else the "QV_" code; "" for none.
    static QString shareCode(const QString &text);

    // One clipboard check; a check starting while another runs is skipped.
    QCoro::Task<void> listenerClipboard(QPointer<QWidget> context);
    QCoro::Task<void> hanlderShareClipboard(QPointer<QWidget> context, QString text);
    QCoro::Task<void> shareCloudFileOperation(QPointer<QWidget> context, QString code, QString password);

    bool isChecking() const { return m_checking; }
    // How many refused texts are remembered (the latest ones).
    static constexpr qsizetype kRefusedKept = 8;

    // The link watchers in their order (HttpInterceptor, MagnetInterceptor, ED2kInterceptor,
    // TorrentInterceptor, FTPInterceptor).
    std::vector<std::shared_ptr<ClipboardInterceptor>> clipboardInterceptors;
    // The received-share dialog and the password prompt; tests replace them.
    std::function<QCoro::Task<void>(QWidget *context, ShareCloudFile share)> showShare;
    std::function<QCoro::Task<std::optional<QStringList>>(QWidget *context, TextInputOptions options)> prompt;

private:
    bool m_checking = false;
    // The last texts the service answered with another code than 200 or 2401, oldest first:
    // not sent again while remembered.
    QStringList m_refused;
};

// The download-link watchers of the transfers area (ui/transfer/cloud_download_interceptors.h).
std::vector<std::shared_ptr<ClipboardInterceptor>> cloudDownloadClipboardInterceptors();

inline const Provider<std::shared_ptr<ShareClipboard>> shareClipboardProvider{
    QStringLiteral("shareClipboardProvider"), [](Ref &) {
        auto clipboard = std::make_shared<ShareClipboard>();
        clipboard->clipboardInterceptors = cloudDownloadClipboardInterceptors();
        return clipboard;
    }};

// The received-share dialog: the shared file, "查看%s分享的文件" with the sharer's name, a close
// button and "去查看", which pushes "/myShareInfo" with the share. Completes when closed.
QCoro::Task<void> showCenterShareFileDialog(QWidget *context, ShareCloudFile share);

} // namespace qv
