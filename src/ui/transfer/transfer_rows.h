// The rows of the transfer and download lists: what each kind of row says (pure functions over
// its record, so tables test them) and the delegates that paint them, 77 pixels high, over a
// CloudFileListModel. No widget per row.
//
// Transfer tab rows: a running upload of this device (a bare CloudFileData), a finished upload
// of the service (UploadCloudFile) and a cloud download task (CloudDownloadFile). Download rows:
// a DownloadCloudFile, unfinished (with its bar) or finished.
#pragma once

#include "components/cloud_file_provider.h"
#include "data/cloud_file_wrappers.h"
#include "framework/ui/row_text.h"
#include "ui/file/cloud_file_list.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <chrono>
#include <functional>
#include <optional>

namespace qv {

class CloudFileListModel;

// What kind of transfer-tab row a CloudFile is.
enum class TransferRowKind { runningUpload, finishedUpload, cloudDownload, familyDisk };
TransferRowKind transferRowKind(const CloudFile &row);

// The record under any row object.
CloudFileData transferRecordOf(const CloudFile &row);

// The identity of a transfer-tab row: a local upload by its path, a service upload record by its
// upload id, a cloud download task by its fid. Texts are turned into model keys by RowKeys.
QString transferRowKey(const CloudFile &row);

// Whether two rows show the same: the same kind of row over equal records.
bool sameTransferRow(const CloudFile &a, const CloudFile &b);

// Stable numbers for text keys, given in the order first asked.
class RowKeys
{
public:
    qint64 of(const QString &key);

private:
    QHash<QString, qint64> m_ids;
    qint64 m_next = 1;
};

// The four counts of a downloaded folder's children, each shown behind its own icon.
struct FolderCounts {
    qint64 children = 0, finished = 0, downloading = 0, queued = 0;
};

// The texts of a row's second line, in their order (translated).
struct RowLine {
    bool star = false; // a heart first
    bool uploadIcon = false; // an upload arrow first
    QStringList texts;
    // The texts [rightFirst, rightFirst + rightCount) stand at the line's right end; the others
    // from its left. When they are all of it, the icons go with them unless iconsLeft.
    qsizetype rightFirst = -1;
    qsizetype rightCount = 0;
    bool iconsLeft = false;
    std::optional<FolderCounts> counts; // after the texts
    bool small = false; // at the folder details' size, as the preference asks
};

namespace TransferRowText {
// A running or failed upload of this device; nothing in selection mode.
RowLine upload(const CloudFileData &record, bool selectionMode);
// has percent of length, in 64 bits.
qint64 uploadedBytes(const CloudFileData &record);
bool isPreprocessing(const CloudFileData &record);
// A finished upload of the service.
RowLine finishedUpload(const CloudFileData &record, bool showUploadIcon);
// A cloud download task; a status outside 0-3 has no status text.
RowLine cloudDownload(const CloudFileData &record);
QString cloudDownloadStatus(qint64 status);
// The trailing part of a transfer-tab row.
RowTrailing trailing(const CloudFile &row, bool selectionMode);
} // namespace TransferRowText

namespace DownloadRowText {
// An unfinished download record (or folder) with its folder totals, if any. waitsForNetwork: the
// record was paused for want of a (suitable) connection and goes on by itself when one comes.
RowLine downloading(const DownloadCloudFile &record, const std::optional<CloudFileFolderStatusParameter> &totals,
                    bool showFolderDetails, bool waitsForNetwork = false);
// The value of its progress bar, 0..1; none when the bar is hidden.
std::optional<double> progress(const DownloadCloudFile &record,
                               const std::optional<CloudFileFolderStatusParameter> &totals);
// A finished download record.
RowLine finished(const DownloadCloudFile &record);
} // namespace DownloadRowText

// What a cloud-download task row says, for screen readers: the title, then its second line.
QString cloudDownloadRowText(const CloudFile &row);

// The folder totals of a record: the one entry of its file id; none when there is none or more.
std::optional<CloudFileFolderStatusParameter>
folderTotalsOf(const QList<std::optional<CloudFileFolderStatusParameter>> &all, qint64 fileId);

// Paints transfer-tab rows, download rows or cloud-download task rows over a CloudFileListModel;
// the selection is read by the model's key.
class TransferRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // How long a row's more button and check box cross-fade when the selection mode changes.
    static constexpr std::chrono::milliseconds kFade{666};
    static constexpr int kIconSize = 15;
    // The smallest a finished download's title shrinks to before it is cut (at a text scale of 1).
    static constexpr int kMinTitlePixels = 12;

    // cloudDownload: every row is a cloud download task, painted as the transfer tab paints one.
    enum class Kind { transfer, download, cloudDownload };
    using Totals = std::function<std::optional<CloudFileFolderStatusParameter>(qint64 fileId)>;
    // Whether a row's more button acts; a row it does not is drawn greyed. Unset: every row.
    using MoreEnabled = std::function<bool(const CloudFile &row)>;

    TransferRowDelegate(Kind kind, const CloudFileSelection *selection, QObject *parent = nullptr);
    void setTotals(Totals totals) { m_totals = std::move(totals); }
    void setDividers(bool on) { m_dividers = on; }
    void setMoreEnabled(MoreEnabled enabled) { m_moreEnabled = std::move(enabled); }
    bool moreEnabled(const CloudFile &row) const { return !m_moreEnabled || m_moreEnabled(row); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The more button's tip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // How long a row of this delegate's kind fades (0: it switches at once).
    std::chrono::milliseconds fadeOf(const CloudFile &row) const;
    // The trailing part of a download row.
    static RowTrailing downloadTrailing(const CloudFile &row, bool selectionMode);
    // The trailing part of a row of this delegate's kind.
    RowTrailing trailingOf(const CloudFile &row, bool selectionMode) const;
    // The policy of the list over these rows.
    CloudFileRowPolicy policy() const;
    // The rows' pictures.
    CloudFileImage *images() const { return m_images; }

private:
    RowLine lineOf(const CloudFile &row, bool mode, std::optional<double> *bar) const;
    // The second line at y, between left and right.
    void paintLine(QPainter *painter, const RowLine &line, int left, int right, int y, const QFont &font,
                   const QPalette &palette) const;
    // The pixel size a title shows at in two lines of width: shrunk from the title's down to
    // kMinTitlePixels until it fits.
    int fittedTitlePixels(const QString &title, int width, const QFont &font) const;

    Kind m_kind;
    const CloudFileSelection *m_selection;
    Totals m_totals;
    MoreEnabled m_moreEnabled;
    bool m_dividers = true;
    CloudFileImage *m_images;
    mutable RowTextCache m_texts; // the rows' texts as laid out for painting
    mutable QHash<QPair<QString, int>, int> m_titlePixels; // fittedTitlePixels by title and width
    mutable QString m_titlePixelsFont; // of the font key they were measured in
};

// The cloud-download task row: the transfer tab's row of a task (picture, title in two lines, the
// heart, "%d个文件", speed, sizes and status text, then the more button or the check box), for
// the lists whose rows are all tasks: a task folder's children and the family disk's tasks.
class CloudDownloadCloudFileWidget : public TransferRowDelegate
{
    Q_OBJECT
public:
    explicit CloudDownloadCloudFileWidget(const CloudFileSelection *selection, QObject *parent = nullptr)
        : TransferRowDelegate(Kind::cloudDownload, selection, parent)
    {
    }
};

} // namespace qv
