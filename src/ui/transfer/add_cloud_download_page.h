// The link page at "/addCloudDownload": the user types, pastes or receives a link (or turns a
// torrent file into a magnet link), sees what it holds in the pick sheet and has the service
// fetch it into the folder named by the route's "folderId" and "parentPath".
//
//   spawn(router->push(MobileRouter::addCloudDownload(folder->getFileId(), name, link)));
#pragma once

#include "data/cloud_download_file_info.h"
#include "framework/clock.h"
#include "framework/guarded_task.h"
#include "framework/ui/base_state_widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

class QPlainTextEdit;
class QPushButton;

namespace qv {

// What the service answered for a link: a listing to pick from (a JSON object with "code"),
// or a plain message saying the task was created at once (any other text).
struct CloudDownloadReply {
    std::optional<CloudDownloadFileInfo> listing;
    QString message; // the plain message, when not a listing
    static CloudDownloadReply parse(const QString &text);
};

class AddCloudDownloadPage : public BaseStateWidget
{
    Q_OBJECT
public:
    // Links shorter than this (UTF-16 code units) are refused before anything is sent.
    static constexpr int kMinLinkLength = 10;
    static constexpr std::chrono::seconds kCloseAfterPick{2};
    static constexpr std::chrono::seconds kCloseAfterMessage{3};

    AddCloudDownloadPage(qint64 folderId, QString parentPath, QString url, QWidget *parent = nullptr);
    ~AddCloudDownloadPage() override;

    GuardedTask<void> add();
    GuardedTask<void> pickTorrent();
    // A torrent file dropped on the transfer tab: its magnet link on the link page for the main
    // cloud-download folder (nothing when that folder is not known yet).
    static QCoro::Task<void> openTorrent(QPointer<QWidget> context, QString file);

    qint64 folderId() const { return m_folderId; }
    QString parentPath() const { return m_parentPath; }
    QPlainTextEdit *field() const { return m_field; }

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    void closeLater(std::chrono::milliseconds after);
    qint64 m_folderId;
    QString m_parentPath;
    QString m_url;
    QPlainTextEdit *m_field = nullptr;
    QPushButton *m_statement = nullptr;
    QPushButton *m_savePath = nullptr;
    bool m_adding = false;
    std::unique_ptr<TimerHandle> m_close;
};

} // namespace qv
