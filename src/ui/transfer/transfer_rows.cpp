/*
 * Turns the rows of the transfer and download tabs into text lines, trailing controls and painted
 * pixels. A row's plain record is read out first, and the record and the row's kind decide which
 * texts, icons and counts go into a RowLine. The delegate builds that line again for each paint
 * and for the spoken description, so both follow the same rules. Downloads also yield an optional
 * progress value, and an empty one means that no bar is drawn. The delegate keeps caches for
 * thumbnails, laid-out text and fitted title sizes, and it reads the selection to know whether
 * check marks replace the usual controls.
 */
#include "ui/transfer/transfer_rows.h"

#include "databases/settings.h"
#include "file_helper/file_utils.h"
#include "framework/ui/theme_look.h"
#include "i18n/localization.h"
#include "ui/file/cloud_file_list_model.h"
#include "ui/file/cloud_file_selection.h"
#include "utils/cloud_file_utils.h"
#include "widget/common_widgets.h"
#include "widget/svg_widget.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <typeinfo>

namespace qv {

namespace {

// The literals here are UTF-8 source text that doubles as the lookup key for the translation, so
// rewording one also changes the key that is looked up.
QString tr_(const char *text)
{
    return Localization::i18n(QString::fromUtf8(text));
}

QString perSecond(qint64 speed)
{
    return FileUtils::filesize(speed) + QStringLiteral("/s");
}

} // namespace

// Tries the row types in turn and returns a copy. Callers can therefore keep the record after the
// row object is gone.
CloudFileData transferRecordOf(const CloudFile &row)
{
    if (const auto *w = dynamic_cast<const CloudFileWrapper *>(&row))
        return w->record();
    if (const auto *d = dynamic_cast<const CloudFileData *>(&row))
        return *d;
    if (const auto *e = dynamic_cast<const CloudFileEntity *>(&row))
        return e->data();
    // A row of no known type gives a default record, so callers need no null check.
    return {};
}

// The order of the tests matters: the family disk wins over the cloud download state, and that
// state wins over the operation. What remains counts as running, so paused and failed uploads land
// there too.
TransferRowKind transferRowKind(const CloudFile &row)
{
    // The level is asked of the row and of its record, and either one is enough.
    if (row.getFileLevel() == qint64(FileLevel::familyDisk)
        || transferRecordOf(row).level == qint64(FileLevel::familyDisk))
        return TransferRowKind::familyDisk;
    if (row.getFileStatus() == FileStatus::cloudDownload)
        return TransferRowKind::cloudDownload;
    if (row.getOperation() == FileOperation::normal)
        return TransferRowKind::finishedUpload;
    return TransferRowKind::runningUpload;
}

// The prefix keeps the three id spaces apart: a cloud task with id 7 gives "c:7" and an upload
// with id 7 gives "s:7", so they never share a key.
QString transferRowKey(const CloudFile &row)
{
    const CloudFileData r = transferRecordOf(row);
    // A cloud task without a fid is known by its task id. Once a fid is there the key changes, and
    // the row then counts as a different one.
    if (dynamic_cast<const CloudDownloadFile *>(&row))
        return QStringLiteral("c:") + (r.fid.isEmpty() ? QString::number(r.cloudDownloadId) : r.fid);
    if (dynamic_cast<const UploadCloudFile *>(&row))
        return QStringLiteral("s:") + QString::number(r.uploadId);
    return QStringLiteral("u:") + r.url;
}

namespace {

// The record inside a row object, without a copy (the tick compares every row).
const CloudFileData *recordIn(const CloudFile &row)
{
    if (const auto *w = dynamic_cast<const CloudFileWrapper *>(&row))
        return &w->record();
    // Row types that hold their record in another way give null here, which sameTransferRow treats
    // as a difference.
    return dynamic_cast<const CloudFileData *>(&row);
}

} // namespace

// Tells whether two row objects would show the same data. When either record cannot be reached the
// answer is false, which costs a needless update but never leaves a stale row.
bool sameTransferRow(const CloudFile &a, const CloudFile &b)
{
    // Equal records in different row classes are still different rows, because the class takes
    // part in choosing the key.
    if (typeid(a) != typeid(b))
        return false;
    const CloudFileData *ra = recordIn(a), *rb = recordIn(b);
    return ra && rb ? *ra == *rb : false;
}

// Gives a text key a number that stays the same for later calls on this object. An unknown key
// takes the next number and is remembered, so the first two different keys get consecutive ids and
// asking for the first again returns its old one.
qint64 RowKeys::of(const QString &key)
{
    auto it = m_ids.find(key);
    if (it == m_ids.end())
        it = m_ids.insert(key, m_next++);
    return *it;
}

// ---- transfer tab ----

bool TransferRowText::isPreprocessing(const CloudFileData &record)
{
    return record.statusString == QStringLiteral("预处理中");
}

// For an upload, has is a percentage and not a byte count: 45 of a 2000-byte file gives 45 * 2000
// / 100 = 900. The product is formed in 128 bits so that a large length cannot overflow before the
// division.
qint64 TransferRowText::uploadedBytes(const CloudFileData &record)
{
    // During preprocessing the percentage measures that step, so no bytes count as uploaded yet;
    // upload() prints the percentage as its own text instead.
    if (isPreprocessing(record))
        return 0;
    return qint64((__int128(record.has) * record.length) / 100);
}

// Builds the line of an unfinished upload, with sizes first and then the state. A preprocessing
// row shows its status and percentage in place of the operation's title and speed.
RowLine TransferRowText::upload(const CloudFileData &record, bool selectionMode)
{
    RowLine line;
    // While rows are being selected the line stays empty, without even the icon, so paint()
    // centres the title alone.
    if (selectionMode)
        return line;
    line.uploadIcon = true;
    const bool preprocessing = isPreprocessing(record);
    const auto op = FileOperation(record.operation);
    line.texts << FileUtils::filesize(uploadedBytes(record)) + QStringLiteral("/") + FileUtils::filesize(record.length);
    // A failed upload skips the operation's title, since the longer retry message below takes its
    // place.
    if (op != FileOperation::fail)
        line.texts << (preprocessing ? Localization::i18n(record.statusString) : OperationName::toTitle(op));
    if (preprocessing)
        line.texts << QString::number(record.has) + QStringLiteral("%");
    if (op == FileOperation::fail)
        line.texts << tr_("上传失败,请重试");
    if (op == FileOperation::upload && !preprocessing)
        line.texts << perSecond(record.speed);
    if (op == FileOperation::normal)
        line.texts << tr_("已保存至云盘");
    // Empty titles are dropped before rightCount is taken; otherwise they would leave double gaps
    // when the texts are joined.
    line.texts.removeAll(QString());
    line.rightFirst = 0;
    line.rightCount = line.texts.size();
    return line;
}

// A file's texts are size and state, a folder's are child count, size and state. The right-hand
// group is therefore found by position and not by a fixed index.
RowLine TransferRowText::finishedUpload(const CloudFileData &record, bool showUploadIcon)
{
    RowLine line;
    line.star = record.star == 1;
    const bool folder = record.type == int(FileType::folder);
    if (folder)
        line.texts << Localization::plural(QStringLiteral("%d个文件"), record.childLength);
    line.uploadIcon = showUploadIcon && !folder;
    // The heart and the upload icon open the line; only the size and the state stand at the right.
    line.iconsLeft = true;
    // Taken before the size is appended: 0 for a file and 1 for a folder, whose child count stays
    // on the left.
    line.rightFirst = line.texts.size();
    line.rightCount = 2;
    line.texts << FileUtils::filesize(record.length) << tr_("已保存至云盘");
    return line;
}

QString TransferRowText::cloudDownloadStatus(qint64 status)
{
    switch (status) {
    case 0:
        return tr_("云下载队列中");
    case 1:
        return tr_("云下载中");
    case 2:
        return tr_("已保存至云盘");
    case 3:
        return tr_("云下载失败");
    default:
        return {}; // an unknown state says nothing rather than something wrong
    }
}

// Only the size goes to the right end; the child count, the speed and the status after it stay on
// the left. A folder loading at some speed has four texts with rightFirst 2, so texts 0, 1 and 3
// are drawn on the left.
RowLine TransferRowText::cloudDownload(const CloudFileData &record)
{
    RowLine line;
    line.star = record.star == 1;
    const bool finished = record.isFinish == 1;
    if (record.isFolder == 1)
        line.texts << Localization::plural(QStringLiteral("%d个文件"), record.childLength);
    // A finished task may still carry its last speed, so isFinish is checked as well.
    if (record.speed != 0 && !finished)
        line.texts << perSecond(record.speed);
    line.rightFirst = line.texts.size();
    line.rightCount = 1;
    // Here has is a byte count, unlike in an upload's record, and is shown as it is.
    line.texts << (finished
                       ? FileUtils::filesize(record.length)
                       : FileUtils::filesize(record.has) + QStringLiteral("/") + FileUtils::filesize(record.length));
    const QString status = cloudDownloadStatus(record.status);
    if (!status.isEmpty())
        line.texts << status;
    return line;
}

// The row's title followed by the same texts that are painted, in the order they were added rather
// than their left and right placement.
QString cloudDownloadRowText(const CloudFile &row)
{
    QStringList parts{row.getFileTitle()};
    parts << TransferRowText::cloudDownload(transferRecordOf(row)).texts;
    return parts.join(QStringLiteral(", "));
}

// Chooses the control at the row's end. Selection mode comes first, so even the family disk's row
// answers with a check mark there.
RowTrailing TransferRowText::trailing(const CloudFile &row, bool selectionMode)
{
    if (selectionMode)
        return RowTrailing::check;
    switch (transferRowKind(row)) {
    case TransferRowKind::runningUpload: {
        const auto op = row.getOperation();
        // An upload still under way or paused offers no menu; a failed one does.
        return op == FileOperation::normal || op == FileOperation::fail ? RowTrailing::more : RowTrailing::none;
    }
    case TransferRowKind::familyDisk:
        return RowTrailing::none;
    default:
        return RowTrailing::more;
    }
}

// ---- download tab ----

std::optional<CloudFileFolderStatusParameter>
folderTotalsOf(const QList<std::optional<CloudFileFolderStatusParameter>> &all, qint64 fileId)
{
    std::optional<CloudFileFolderStatusParameter> found;
    int n = 0;
    for (const auto &p : all)
        if (p && p->folderId == fileId) {
            found = p;
            ++n;
        }
    // Totals are used only when exactly one entry names the folder. No match and two matches both
    // give nothing.
    return n == 1 ? found : std::nullopt;
}

// Builds the line of an unfinished download. Totals, when present, replace the record's speed and
// state, but the record's own sizes are replaced only for folders. A folder without totals shows
// its sizes and speed and no state.
RowLine DownloadRowText::downloading(const DownloadCloudFile &record,
                                     const std::optional<CloudFileFolderStatusParameter> &totals,
                                     bool showFolderDetails, bool waitsForNetwork)
{
    RowLine line;
    // A folder known to have no children gets an empty line, so only its name is drawn.
    if (totals && totals->childCount == 0)
        return line;
    const CloudFileData &r = record.record();
    const bool folder = r.type == int(FileType::folder);
    const qint64 has = folder && totals ? totals->totalHas : r.has;
    const qint64 length = folder && totals ? totals->totalLength : r.length;
    line.texts << FileUtils::filesize(has) + QStringLiteral("/") + FileUtils::filesize(length);
    if (FileOperation(r.operation) == FileOperation::download) {
        // The summed speed is preferred; when it is zero the record's own speed is tried, and a
        // zero there leaves the speed out.
        if (totals && totals->totalSpeed != 0)
            line.texts << perSecond(totals->totalSpeed);
        else if (r.speed != 0)
            line.texts << perSecond(r.speed);
    }
    if (!folder && !totals) {
        const bool waiting = waitsForNetwork && FileOperation(r.operation) == FileOperation::pause;
        line.texts << (waiting ? tr_("等待网络连接") : OperationName::toTitle(FileOperation(r.operation)));
        // Why it failed, when the engine or the check of the finished file said.
        if (FileOperation(r.operation) == FileOperation::fail && !r.statusString.isEmpty())
            line.texts << Localization::i18n(r.statusString);
    } else if (totals) {
        // With details on, the four counts stand in for a state text. Otherwise a queued or
        // running child is enough for the folder to count as downloading, and equal sizes count as
        // success only when no child is left in either group.
        if (showFolderDetails)
            line.counts = FolderCounts{totals->childCount, totals->finishedCount, totals->downloadingCount,
                                       totals->queueCount};
        else if (totals->queueCount > 0 || totals->downloadingCount > 0)
            line.texts << tr_("downloading");
        else if (totals->totalHas == totals->totalLength)
            line.texts << tr_("下载成功");
        else
            line.texts << OperationName::toTitle(FileOperation(r.operation));
    }
    line.texts.removeAll(QString());
    return line;
}

// Gives the filled part of the bar from 0 to 1, or nothing when no bar should be drawn. For
// example, 30 of 120 bytes gives 0.25.
std::optional<double> DownloadRowText::progress(const DownloadCloudFile &record,
                                                const std::optional<CloudFileFolderStatusParameter> &totals)
{
    if (totals) {
        // Equal totals hide the bar, and that includes 0 of 0, so the length is not yet known to
        // be positive at this point.
        if (totals->totalHas == totals->totalLength)
            return std::nullopt;
        return totals->totalLength > 0 ? std::clamp(double(totals->totalHas) / double(totals->totalLength), 0.0, 1.0)
                                       : 0.0;
    }
    const qint64 has = record.getHasLength(), length = record.getFileLength();
    // Tested before the zero length, so a row with bytes but no known length shows a full bar,
    // while 0 of 0 shows an empty one.
    if (has > length)
        return 1.0;
    if (length <= 0)
        return 0.0;
    const double q = double(has) / double(length);
    return std::isnan(q) ? 0.0 : std::max(0.0, q);
}

RowLine DownloadRowText::finished(const DownloadCloudFile &record)
{
    RowLine line; // no heart: a finished download shows its size and state only
    if (record.fileType() == FileType::folder)
        return line; // the folder row shows its name only
    line.texts << FileUtils::filesize(record.getFileLength()) << tr_("下载成功");
    return line;
}

// ---- delegate ----

TransferRowDelegate::TransferRowDelegate(Kind kind, const CloudFileSelection *selection, QObject *parent)
    : QStyledItemDelegate(parent), m_kind(kind), m_selection(selection), m_images(new CloudFileImage(this))
{
}

// The height is fixed unless a widget covers the row. The view has to ask again when such a widget
// is set or changes its height.
QSize TransferRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A row covered by its own widget (the family disk's tile) is as tall as that widget wants.
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        if (const QWidget *cover = view->indexWidget(index))
            return {option.rect.width(), cover->sizeHint().height()};
    return {option.rect.width(), CloudFileRowDelegate::kRowHeight};
}

RowTrailing TransferRowDelegate::downloadTrailing(const CloudFile &, bool selectionMode)
{
    return selectionMode ? RowTrailing::check : RowTrailing::more;
}

RowTrailing TransferRowDelegate::trailingOf(const CloudFile &row, bool selectionMode) const
{
    return m_kind == Kind::transfer ? TransferRowText::trailing(row, selectionMode)
                                    : downloadTrailing(row, selectionMode);
}

// Hands the list the texts and rules that match what paint() shows. The functions that capture
// this delegate must not be called after it is destroyed.
CloudFileRowPolicy TransferRowDelegate::policy() const
{
    CloudFileRowPolicy p;
    p.describe = [this](const CloudFile &row) {
        std::optional<double> bar;
        // Described as outside selection mode, so an upload keeps its full text even while its
        // painted line is empty.
        const RowLine line = lineOf(row, false, &bar);
        QStringList parts = line.texts;
        if (line.counts)
            parts << QStringLiteral("%1 / %2 / %3 / %4")
                         .arg(line.counts->children)
                         .arg(line.counts->finished)
                         .arg(line.counts->downloading)
                         .arg(line.counts->queued);
        // The fraction is rounded to a whole percentage: 0.456 reads as 46%.
        if (bar)
            parts << QStringLiteral("%1%").arg(qRound(*bar * 100));
        return parts.join(QStringLiteral(", "));
    };
    if (m_kind == Kind::transfer) {
        p.trailing = [](const CloudFile &row, bool, bool mode) { return TransferRowText::trailing(row, mode); };
        // The family disk's row cannot be held down to start a selection.
        p.acceptsLongPress = [](const CloudFile &row) { return transferRowKind(row) != TransferRowKind::familyDisk; };
    } else {
        p.trailing = [](const CloudFile &row, bool, bool mode) { return downloadTrailing(row, mode); };
        p.acceptsLongPress = [](const CloudFile &) { return true; };
    }
    p.fade = [this](const CloudFile &row) { return fadeOf(row); };
    return p;
}

// Picks the line for the delegate's kind and the row. The bar pointer must not be null, since
// unfinished downloads write through it; for other rows it is left as the caller set it.
RowLine TransferRowDelegate::lineOf(const CloudFile &row, bool mode, std::optional<double> *bar) const
{
    if (m_kind == Kind::download) {
        const auto *d = dynamic_cast<const DownloadCloudFile *>(&row);
        // Rows of another class are wrapped from their record, so the download texts work on a
        // single type.
        const DownloadCloudFile record = d ? *d : DownloadCloudFile(transferRecordOf(row));
        // Returns before the bar is set, and that is why a finished download gets a divider
        // instead of a bar.
        if (record.getOperation() == FileOperation::normal)
            return DownloadRowText::finished(record);
        const auto totals = m_totals ? m_totals(record.getFileId()) : std::nullopt;
        *bar = DownloadRowText::progress(record, totals);
        // The stored setting is looked up for paused rows only, because the first test cuts the
        // second one short; this runs on every paint.
        const bool waiting =
            record.getOperation() == FileOperation::pause && Settings::isUnexpectedStopDownload(record.getFileId());
        const bool details = Settings::isShowCloudDownloadFolderDetailsIcon();
        RowLine line = DownloadRowText::downloading(record, totals, details, waiting);
        line.small = details;
        return line;
    }
    const CloudFileData r = transferRecordOf(row);
    // In this kind every row is treated as a cloud task, without asking for its row kind.
    if (m_kind == Kind::cloudDownload)
        return TransferRowText::cloudDownload(r);
    switch (transferRowKind(row)) {
    case TransferRowKind::cloudDownload:
        return TransferRowText::cloudDownload(r);
    case TransferRowKind::finishedUpload:
        return TransferRowText::finishedUpload(r, true);
    case TransferRowKind::familyDisk:
        return {};
    case TransferRowKind::runningUpload:
        break;
    }
    return TransferRowText::upload(r, mode);
}

// How long the trailing control takes to change when selection mode switches. Zero means that it
// changes at once.
std::chrono::milliseconds TransferRowDelegate::fadeOf(const CloudFile &row) const
{
    switch (m_kind) {
    case Kind::download:
        return kFade;
    case Kind::transfer:
        return transferRowKind(row) == TransferRowKind::finishedUpload ? kFade : std::chrono::milliseconds(0);
    case Kind::cloudDownload:
        break;
    }
    return std::chrono::milliseconds(0);
}

bool TransferRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    // The model is read only through a valid index; empty space in the view goes to the base
    // class.
    if (!index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto *model = static_cast<const CloudFileListModel *>(index.model());
    const bool mode = m_selection && m_selection->mode();
    return showPaintedTip(event, view, rowTrailingTip(option.rect, trailingOf(*model->rowAt(index.row()), mode)));
}

// Finds the largest pixel size at which the title fits two lines, and remembers it by text and
// width. The cache starts afresh when the font changes or when it has passed 512 entries, which
// bounds its memory while a window is being resized.
int TransferRowDelegate::fittedTitlePixels(const QString &title, int width, const QFont &font) const
{
    if (font.key() != m_titlePixelsFont || m_titlePixels.size() > 512) {
        m_titlePixels.clear();
        m_titlePixelsFont = font.key();
    }
    // Keyed by the part two lines can show: a name of any length costs as much as a full row.
    const auto key = qMakePair(boundedText(title, shownLength(width, 2)), width);
    if (const auto it = m_titlePixels.constFind(key); it != m_titlePixels.constEnd())
        return *it;
    QFont f = font;
    const int least = ThemeLook::atTextScale(kMinTitlePixels);
    int px = std::max(least, QFontInfo(font).pixelSize());
    // Steps down one pixel at a time. From 16 with a floor of 12 it measures 16, 15, 14 and 13,
    // and settles on 12 without measuring, so at the floor the title may still be cut.
    for (; px > least; --px) {
        f.setPixelSize(px);
        if (elideLines(key.first, f, width, 2).fits)
            break;
    }
    m_titlePixels.insert(key, px);
    return px;
}

// Draws the line from left to right with x as the running edge. The right-hand text is measured
// before the left-hand one is drawn, because it sets how much room the left one gets.
void TransferRowDelegate::paintLine(QPainter *painter, const RowLine &line, int left, int right, int y,
                                    const QFont &font, const QPalette &palette) const
{
    const QColor primary = palette.color(QPalette::Highlight);
    const QColor grey(0x99, 0x99, 0x99);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int lineH = std::max(QFontMetrics(font).height(), kIconSize);
    const int textY = y + (lineH - QFontMetrics(font).height()) / 2;
    const QString gap = QStringLiteral("  ");
    // The very large width keeps the text from being cut, so this is its natural width.
    const auto width = [&](const QString &text) { return int(m_texts.line(text, 1 << 20, font).size().width()); };
    QStringList leftTexts, rightTexts;
    for (qsizetype i = 0; i < line.texts.size(); ++i)
        (i >= line.rightFirst && i < line.rightFirst + line.rightCount ? rightTexts : leftTexts) << line.texts[i];
    const QString rightText = rightTexts.join(gap);
    const int icons = (line.star ? kIconSize + 3 : 0) + (line.uploadIcon ? kIconSize + 3 : 0);
    int x = left;
    // A line wholly at the right end takes its icons with it, unless they open the line.
    if (leftTexts.isEmpty() && !rightTexts.isEmpty() && !line.counts && !line.iconsLeft)
        x = std::max(left, right - icons - width(rightText));
    // Each call moves x past the icon and its gap, so the calls must follow the order on screen.
    const auto icon = [&](const QString &asset, const QColor &colour, int size, int top) {
        const QRect at(x, top, size, size);
        painter->drawPixmap(at, SvgWidget::render(asset, at.size(), colour, dpr));
        x += size + 3;
    };
    if (line.star)
        icon(QStringLiteral("assets/svg/heart.svg"), primary, kIconSize, y + (lineH - kIconSize) / 2);
    if (line.uploadIcon)
        icon(QStringLiteral("assets/svg/upload.svg"), primary, kIconSize, y + (lineH - kIconSize) / 2);
    painter->setFont(font);
    // Laid out after the icons have moved x, so the right-hand text is cut to the room that is
    // really left.
    const QStaticText rightLaid = m_texts.line(rightText, std::max(0, right - x), font);
    const int rightStart = rightText.isEmpty() ? right : right - int(rightLaid.size().width());
    if (!leftTexts.isEmpty()) {
        painter->setPen(grey);
        // The 8 pixels keep a gap before the right-hand text and are not taken off when there is
        // none.
        const QStaticText laid =
            m_texts.line(leftTexts.join(gap), std::max(0, rightStart - x - (rightText.isEmpty() ? 0 : 8)), font);
        painter->drawStaticText(QPoint(x, textY), laid);
        x += int(laid.size().width()) + 8;
    }
    if (line.counts) {
        // Counts in the theme's error colour at the folder details' size, each behind its icon.
        const QColor red = palette.color(QPalette::BrightText);
        const int smallPixels = ThemeLook::smallDetailPixelSize();
        QFont small = font;
        small.setPixelSize(smallPixels);
        const int smallH = QFontMetrics(small).height();
        painter->setFont(small);
        const QString assets[] = {QStringLiteral("assets/svg/file_count.svg"), QStringLiteral("assets/svg/check_done.svg"),
                                  QStringLiteral("assets/svg/download.svg"), QStringLiteral("assets/svg/queue.svg")};
        const qint64 counts[] = {line.counts->children, line.counts->finished, line.counts->downloading,
                                 line.counts->queued};
        // Stops before a count that would begin beyond the right edge; one begun earlier is drawn
        // whole.
        for (int i = 0; i < 4 && x < right; ++i) {
            icon(assets[i], red, smallPixels, y + (lineH - smallPixels) / 2);
            painter->setPen(red);
            const QStaticText n = m_texts.line(QString::number(counts[i]), 1 << 20, small);
            painter->drawStaticText(QPoint(x, y + (lineH - smallH) / 2), n);
            x += int(n.size().width()) + 6;
        }
        painter->setFont(font);
    }
    if (!rightText.isEmpty()) {
        painter->setPen(grey);
        // The later of the two positions is used, so this text never starts on top of what was
        // drawn before it.
        painter->drawStaticText(QPoint(std::max(x, rightStart), textY), rightLaid);
    }
}

// Paints one row: background, picture, title with its line, trailing control, then bar or divider.
// The index must come straight from a CloudFileListModel, since the cast is not checked and a
// proxy model in between would break it.
void TransferRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const CloudFileListModel *>(index.model());
    const CloudFile &file = *model->rowAt(index.row());
    const QRect r = option.rect;
    const QPalette &pal = option.palette;
    const bool mode = m_selection && m_selection->mode();
    const bool selected = m_selection && m_selection->isSelected(model->keyAt(index.row()));
    std::optional<double> bar;
    const RowLine line = lineOf(file, mode, &bar);
    // Carries the controls for both modes, because a fade between them needs each end, whichever
    // mode is current.
    const RowTrailingStates states{trailingOf(file, false), trailingOf(file, true), fadeOf(file)};
    const RowTrailing tail = mode ? states.on : states.off;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The focus fill wins over the selected fill, so a focused row that is also selected shows its
    // selection through the check mark.
    if (option.state & QStyle::State_HasFocus)
        painter->fillRect(r, ThemeLook::focusRowFill(pal));
    else if (selected)
        painter->fillRect(r, ThemeLook::selectedRowFill(pal));

    const QRect pic(r.left() + 16, r.top() + (r.height() - 50) / 2, 50, 50);
    // The file's thumbnail once loaded (asked for when the row is first painted), else its kind.
    m_images->paint(painter, pic, file, const_cast<QWidget *>(option.widget));

    const int textLeft = pic.right() + 12;
    // The title's room depends on the control of the current mode, so entering selection can
    // change where a title wraps.
    const int textRight = r.right() - (tail == RowTrailing::none ? 16 : CloudFileRowDelegate::kTrailingWidth);
    const int width = std::max(10, textRight - textLeft);
    QFont titleFont = Styles::cloudFileTitleStyle(option.widget);
    // A finished download's name shrinks to fit its two lines, down to 12 pixels.
    const bool finishedDownload = m_kind == Kind::download && file.getOperation() == FileOperation::normal
        && file.fileType() != FileType::folder;
    if (finishedDownload)
        titleFont.setPixelSize(fittedTitlePixels(file.getFileTitle(), width, titleFont));
    QFont detailFont = option.font;
    detailFont.setPixelSize(line.small ? ThemeLook::smallDetailPixelSize() : ThemeLook::detailPixelSize());
    const QFontMetrics tm(titleFont);
    const int lineH = std::max(QFontMetrics(detailFont).height(), kIconSize);
    // The title in at most two lines, the second cut with an ellipsis; plain text. Laid out once
    // per text, width and font: the tick repaints rows whose title did not change.
    const RowTitle title = m_texts.title(file.getFileTitle(), width, titleFont);
    // A row without any detail reserves no space for it, which keeps a lone title in the middle.
    const bool hasLine = line.star || line.uploadIcon || !line.texts.isEmpty() || line.counts;
    const int lines = title.twoLines ? 2 : 1;
    // Two title lines of 20 and a detail line of 16 make 40 + 4 + 16 = 60, so in a row 76 high the
    // text begins 8 below the top.
    const int blockH = lines * tm.height() + (hasLine ? 4 + lineH : 0);
    int y = r.top() + (r.height() - blockH) / 2;
    painter->setFont(titleFont);
    painter->setPen(pal.color(QPalette::Text));
    painter->drawStaticText(QPoint(textLeft, y), title.first);
    y += tm.height();
    if (title.twoLines) {
        painter->drawStaticText(QPoint(textLeft, y), title.second);
        y += tm.height();
    }
    if (hasLine)
        paintLine(painter, line, textLeft, textRight, y + 4, detailFont, pal);

    paintRowTrailing(painter, QRect(r.right() - kRowTrailingWidth, r.top(), kRowTrailingWidth, r.height()), states,
                     mode, RowTrailingFade::of(option.widget), pal, selected, moreEnabled(file));
    // The progress bar of an unfinished download: 1 high with round ends, under the tile.
    if (bar) {
        // The width is held at zero or more for very narrow rows. A track 200 wide with a progress
        // of 0.25 is filled for 50.
        const QRectF track(textLeft, r.bottom() - 2, std::max(0, r.right() - 16 - textLeft), 1);
        painter->setPen(Qt::NoPen);
        painter->setBrush(pal.color(QPalette::Mid).lighter(130));
        painter->drawRoundedRect(track, 0.5, 0.5);
        painter->setBrush(pal.color(QPalette::Highlight));
        painter->drawRoundedRect(QRectF(track.left(), track.top(), track.width() * *bar, track.height()), 0.5, 0.5);
    } else if (m_dividers && !mode) {
        painter->setPen(QPen(pal.color(QPalette::Mid), 0.2));
        painter->drawLine(QPointF(textLeft, r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
    }
    painter->restore();
}

} // namespace qv
