// The clipboard's download-link watchers, asked in order by the shell's clipboard check until one
// claims the text: http (claims every "http..." text so no later watcher sees it), magnet, ed2k,
// torrent (claims nothing) and ftp. The magnet, ed2k and ftp watchers take the link off the
// clipboard and ask whether to make a cloud download task of it.
#pragma once

#include "framework/state.h"
#include "framework/ui/dialogs.h"
#include "ui/home/share_clipboard.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace qv {

class FolderCloudFile;

class HttpInterceptor : public ClipboardInterceptor
{
public:
    bool handler(QWidget *context, const QString &text) override;
};

// The question a link watcher asks before it offers a task: the ok/cancel alert (tests answer
// it themselves).
extern const Provider<std::function<QCoro::Task<OkCancelResult>(QWidget *context, DialogOptions options)>>
    linkQuestionSeam;

// A watcher that offers a cloud download task for texts starting with its prefix (exact case,
// untrimmed). A link the user declined is not asked about again in this process. A text longer
// than any link (kMaxLinkLength) is claimed and refused with a toast, once per text.
class LinkInterceptor : public ClipboardInterceptor
{
public:
    explicit LinkInterceptor(QString prefix) : m_prefix(std::move(prefix)) { }
    bool handler(QWidget *context, const QString &text) override;
    QCoro::Task<void> to(QPointer<QWidget> context, QString link, qint64 folderId, QString folderName);

    const QSet<QString> &declined() const { return m_declined; }

private:
    QString m_prefix;
    QSet<QString> m_declined;
    QString m_overlong; // the mark (size, head, tail) of the last overlong text refused
};

class MagnetInterceptor : public LinkInterceptor
{
public:
    MagnetInterceptor() : LinkInterceptor(QStringLiteral("magnet:")) { }
};

class ED2kInterceptor : public LinkInterceptor
{
public:
    ED2kInterceptor() : LinkInterceptor(QStringLiteral("ed2k:")) { }
};

// Claims nothing: the ftp watcher after it must still see ftp links.
class TorrentInterceptor : public ClipboardInterceptor
{
public:
    bool handler(QWidget *, const QString &) override { return false; }
};

class FTPInterceptor : public LinkInterceptor
{
public:
    FTPInterceptor() : LinkInterceptor(QStringLiteral("ftp:")) { }
};

// The five watchers in their order.
std::vector<std::shared_ptr<ClipboardInterceptor>> cloudDownloadClipboardInterceptors();

} // namespace qv
