// The play-history screen's view model and list holder. Records are read and written through
// OpenLogManager; this adds the loading overlay, the service's play lookup and the list the
// screen watches.
#pragma once

#include "data/open_log.h"
#include "services/cloud_disk_service.h"
#include "ui/base/base_view_model.h"

#include <QList>

namespace qv {

// The records as last loaded or filtered; empty each time the screen opens.
inline const StateProvider<QList<OpenLog>> openLogsStateProvider{
    QStringLiteral("openLogsStateProvider"), [](Ref &) { return QList<OpenLog>(); }, Dispose::autoDispose};

class OpenLogViewModel : public BaseViewModel<CloudDiskService>
{
public:
    using BaseViewModel::BaseViewModel;

    void findAllOpenLog();
    // The file of a record from the service (operation 5): on success data is the file's
    // CloudFileData, on a refusal the reply's map.
    QCoro::Task<ResponseResult> playOpenlog(qint64 fileId);
    // The service hears the file id; the local row leaves by its ovid. A request that ends
    // without reply leaves the record listed.
    QCoro::Task<void> deleteRecord(OpenLog record);
    // Every local row of every user, and the service's history when cloud is set.
    QCoro::Task<void> deleteAllOpenLog(bool cloud);

    // What the screen lists: video records, the latest played first.
    static QList<OpenLog> shownRecords(const QList<OpenLog> &records);
    // The rows of shown whose title holds text (case-sensitive).
    static QList<OpenLog> filterByTitle(const QList<OpenLog> &shown, const QString &text);
    // Hours without a leading zero, minutes and seconds with two digits: 3725 → "1:02:05".
    static QString durationText(qint64 seconds);
    // Reads "status" of a refusal's data defensively: absent, not a number or not an integer is -1.
    static qint64 refusalStatus(const ResponseResult &result);
};

inline const Provider<std::shared_ptr<OpenLogViewModel>> openLogViewModel{
    QStringLiteral("openLogViewModel"), [](Ref &ref) { return std::make_shared<OpenLogViewModel>(ref); }};

} // namespace qv
