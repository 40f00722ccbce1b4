/*
 * Sends the folder and batch requests of the file pages and turns the replies into rows or a
 * result with a message. The two list loads treat a refusal as an empty list, while a request that
 * gets no reply throws to the caller. The user's two main folders are not returned but stored in
 * DataConfig, which is shared by the pages. Batch operations run under an overlay, and deletes
 * first pass a check against the local downloads.
 */
#include "ui/file/file_view_model.h"

#include "databases/dao/dao_providers.h"
#include "i18n/localization.h"
#include "utils/cloud_file_utils.h"
#include "utils/data_config.h"
#include "framework/loading_helper.h"

namespace qv {

namespace {

// Walks the translated text and puts in the numbers by position, so a translation has to name the
// deleted files first and the skipped ones second. With 3 and 1 the untranslated text becomes
// "成功删除3文件,正在下载不允许删除1个".
QString deleteSummary(qint64 remaining, qint64 skipped)
{
    const QString text = Localization::i18n(QStringLiteral("成功删除%d文件,正在下载不允许删除%d个"));
    // Two "%d" filled in order: the files sent, then the busy ones left out.
    QString out;
    int next = 0;
    const qint64 values[2] = {remaining, skipped};
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The test on next keeps the index inside values, so a third "%d" would be copied as text.
        // The length test comes before the look at the following character, which covers a "%" at
        // the very end.
        if (next < 2 && text.at(i) == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('d')) {
            out += QString::number(values[next++]);
            // Steps over the "d"; the loop's own increment steps over the "%".
            ++i;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

// A refusal comes as {code, msg, data: null}, without a page: like any code other than 200 it
// is an empty list (a reply that is no page at all is printed and read the same way).
void printRefusedPage(const EnvelopeError &e)
{
    LoadingHelper::print(QStringLiteral("no page -> ") + QString::fromUtf8(e.what()));
}

} // namespace

// The index is the integer value of a Condition. The text is returned untranslated, and
// cloudFileOperate translates it; an index without a case gets the delete text.
QString FileViewModel::progressText(int conditionIndex)
{
    switch (conditionIndex) {
    case 0:
        return QStringLiteral("移动中");
    case 1:
    case 2:
        return QStringLiteral("deleteing");
    case 3:
        return QStringLiteral("renameing");
    case 4:
        return QStringLiteral("操作中");
    case 5:
        return QStringLiteral("复制中");
    case 6:
        return QStringLiteral("恢复中");
    case 7:
        return QStringLiteral("清空回收站");
    default:
        return QStringLiteral("deleteing");
    }
}

QCoro::Task<QList<CloudFileRow>> FileViewModel::loadFolderChild(qint64 condition, qint64 folderId, qint64 page,
                                                                qint64 size)
{
    Json body{{"page", page}, {"size", size}, {"folderId", folderId}, {"condition", condition}};
    const CloudDiskService disk = service();
    QList<CloudFileRow> rows;
    BaseRespPage<CloudFileData> reply;
    // Only EnvelopeError becomes an empty list. Other exceptions pass through, and that is how a
    // folder page tells a failed load from an empty folder.
    try {
        reply = co_await disk.getFolderCloudFileChild(std::move(body));
    } catch (const EnvelopeError &e) {
        printRefusedPage(e);
        co_return rows;
    }
    if (!reply.isSuccess())
        co_return rows;
    rows.reserve(reply.pagination.data.size());
    // Each record is moved into a shared constant object. A row is thus not edited in place; a
    // change is made by building a new row from a copy.
    for (CloudFileData &d : reply.pagination.data)
        rows.push_back(std::make_shared<const CloudFileData>(std::move(d)));
    co_return rows;
}

QCoro::Task<QList<CloudFileData>> FileViewModel::loadMainFolderCloudFile()
{
    Json body{{"searchType", 2}, {"page", 0}, {"size", 30}, {"condition", 0}};
    const CloudDiskService disk = service();
    BaseRespPage<CloudFileData> reply;
    try {
        reply = co_await disk.searchCloudFile(std::move(body));
    } catch (const EnvelopeError &e) {
        printRefusedPage(e);
        co_return QList<CloudFileData>();
    }
    if (!reply.isSuccess())
        co_return QList<CloudFileData>();
    co_return reply.pagination.data;
}

QCoro::Task<> FileViewModel::loadUserRootFolder()
{
    DataConfig &config = DataConfig::instance();
    if (config.mainCloudDownloadFolder)
        co_return;
    Json body{{"searchType", 6}};
    const CloudDiskService disk = service();
    // The ticket has to be taken before the wait. Checked afterwards, it shows whether the reply
    // still belongs to the account that asked.
    const quint64 ticket = config.takeTicket();
    auto reply = co_await disk.searchCloudFile(std::move(body));
    if (!reply.isSuccess() || !config.isCurrent(ticket))
        co_return; // refused, or answered after a log-out: the next account asks for its own
    // Entries of other levels are ignored, and a folder missing from the reply leaves its handle
    // as it was.
    for (const CloudFileData &d : reply.pagination.data) {
        if (d.level == qint64(FileLevel::mainCloudDownloadFolder))
            config.mainCloudDownloadFolder = makeFolderHandle(d);
        else if (d.level == qint64(FileLevel::mainUploadFolder))
            config.mainUploadFolder = makeFolderHandle(d);
    }
}

QCoro::Task<ResponseResult> FileViewModel::cloudFileOperate(Condition condition, QList<qint64> fileIds, Json other)
{
    const bool isDelete = condition == Condition::delete_ || condition == Condition::mustDelete;
    qint64 skipped = 0;
    // Only the two delete conditions are filtered. The ids are checked one after another, so those
    // that remain keep their order.
    if (isDelete) {
        const auto dao = ref().read(cloudFileDaoProvider);
        QList<qint64> remaining;
        for (const qint64 id : std::as_const(fileIds)) {
            if (co_await CloudFileUtils::isExistDownloading(dao, id))
                ++skipped;
            else
                remaining.push_back(id);
        }
        // With every file busy no request is sent: five busy files give a summary with 0 and 5. An
        // empty list of ids also ends here, with 0 and 0.
        if (remaining.isEmpty()) {
            ResponseResult refused;
            refused.message = deleteSummary(0, skipped);
            co_return refused;
        }
        fileIds = std::move(remaining);
    }
    // Starting from an array makes an empty list travel as [] and not as null.
    Json ids = Json::array();
    for (const qint64 id : std::as_const(fileIds))
        ids.push_back(id);
    Json body{{"sha1", ""},
              {"fileId", std::move(ids)},
              {"data", ""},
              {"other", std::move(other)},
              {"condition", int(condition)}};
    const CloudDiskService disk = service();
    const QString text = Localization::i18n(progressText(int(condition)));
    auto reply = co_await request(disk.cloudFileOperate(std::move(body)), text);
    ResponseResult result;
    result.success = reply.isSuccess();
    // A refusal keeps the server's text. For a delete, fileIds already holds only the files sent:
    // of 5 chosen with 2 busy, the summary names 3 and 2.
    if (!result.success)
        result.message = reply.msg;
    else if (isDelete)
        result.message = skipped > 0 ? deleteSummary(fileIds.size(), skipped) : QStringLiteral("successful");
    else
        result.message = Localization::i18n(QStringLiteral("successful"));
    co_return result;
}

} // namespace qv
