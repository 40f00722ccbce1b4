/*
 * Paints the rows of a file list and turns taps, holds, keys and accessibility actions on them
 * into selection changes or callbacks. The delegate draws a row from its file, the options and a
 * policy whose functions, where set, replace the static defaults; the list puts the same questions
 * to the same policy when a tap lands, so the drawn button and the hit area agree. Gestures and
 * accessibility actions meet in tapRow(), longPressRow() and moreRow(), which check the row and
 * the selection mode before they act. Delegate and list share one CloudFileSelection, whose
 * changes repaint the viewport.
 */
#include "ui/file/cloud_file_list.h"

#include "build_config.h"
#include "file_helper/file_utils.h"
#include "framework/async.h"
#include "framework/ui/accessible_rows.h"
#include "framework/ui/row_gestures.h"
#include "framework/ui/row_text.h"
#include "framework/ui/row_trailing.h"
#include "framework/ui/theme_look.h"
#include "i18n/localization.h"
#include "utils/cloud_file_utils.h"
#include "utils/time_utils.h"
#include "widget/common_widgets.h"
#include "widget/image_loader.h"
#include "widget/svg_widget.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace qv {

namespace {

bool isFolder(const CloudFile &f)
{
    return f.fileType() == FileType::folder;
}

} // namespace

// The selection may be null: paint() then draws all rows as unselected and outside selection mode.
CloudFileRowDelegate::CloudFileRowDelegate(const CloudFileSelection *selection, QObject *parent)
    : QStyledItemDelegate(parent), m_selection(selection), m_images(new CloudFileImage(this))
{
}

bool CloudFileRowDelegate::isNeedMore(const CloudFile &folder, bool hasMore, bool selectionMode)
{
    // For this level the status alone decides, before hasMore and selectionMode are looked at.
    if (folder.getFileLevel() == qint64(FileLevel::familyDisk))
        return folder.getFileStatus() == FileStatus::cloudDownload;
    if (!hasMore && !selectionMode)
        return false;
    // Both sides are translated texts, so the comparison holds in whichever language is set. It
    // has to come before the last line, which could otherwise accept this folder by its level.
    if (CloudFileUtils::mainFolderI18n(folder) == Localization::i18n(QStringLiteral("我的转存")))
        return false;
    return folder.getFileStatus() == FileStatus::cloudDownload || folder.getFileLevel() == qint64(FileLevel::user);
}

// First settles whether the row has anything at its end, then which of the two it is. A user-level
// file with hasMore false gets none outside selection mode and a check box inside it.
RowTrailing CloudFileRowDelegate::trailing(const CloudFile &file, bool hasMore, bool selectionMode)
{
    if (isFolder(file)) {
        if (!isNeedMore(file, hasMore, selectionMode))
            return RowTrailing::none;
    } else if (file.getFileLevel() != qint64(FileLevel::user) || (!hasMore && !selectionMode)) {
        return RowTrailing::none;
    }
    return selectionMode ? RowTrailing::check : RowTrailing::more;
}

std::chrono::milliseconds CloudFileRowDelegate::fade(const CloudFile &file)
{
    return isFolder(file) ? kFolderFade : kFileFade;
}

// An empty string means no icon; paint() keeps the icon's place free for it. The switch has no
// default, so a compiler can warn when a new status isn't handled.
QString CloudFileRowDelegate::fileStatusIcon(FileStatus status)
{
    switch (status) {
    case FileStatus::upload:
        return QStringLiteral("assets/svg/upload.svg");
    case FileStatus::download:
        return QStringLiteral("assets/svg/download.svg");
    case FileStatus::share:
        return QStringLiteral("assets/svg/share.svg");
    case FileStatus::copy:
        return QStringLiteral("assets/svg/copy.svg");
    case FileStatus::cloudDownload:
        return QStringLiteral("assets/svg/cloud_download.svg");
    case FileStatus::normal:
        break;
    }
    return {};
}

// Folders can start a selection at two levels, files only at the user level.
bool CloudFileRowDelegate::acceptsLongPress(const CloudFile &file)
{
    const qint64 level = file.getFileLevel();
    if (isFolder(file))
        return level == qint64(FileLevel::user) || level == qint64(FileLevel::familyDisk);
    return level == qint64(FileLevel::user);
}

// A file shows its size even when that is 0, but a folder of length 0 shows the date alone.
QString CloudFileRowDelegate::detailText(const CloudFile &file)
{
    QString text = TimeUtils::timeToString(file.getCreateTime());
    if (!isFolder(file) || file.getFileLength() != 0)
        text += QStringLiteral("  ") + FileUtils::filesize(file.getFileLength());
    return text;
}

// Folder names go through the translation of the main folders; a file's title is shown as stored.
QString CloudFileRowDelegate::titleText(const CloudFile &file)
{
    return isFolder(file) ? CloudFileUtils::mainFolderI18n(file) : file.getFileTitle();
}

// Puts into words what the row shows by icon, such as the star. A starred folder reads as the word
// for folder, the word for starred, then the date, joined by commas.
QString CloudFileRowDelegate::accessibleDescription(const CloudFile &file)
{
    QStringList parts;
    if (isFolder(file))
        parts << Localization::i18n(QStringLiteral("文件夹"));
    if (file.getStar())
        parts << Localization::i18n(QStringLiteral("已收藏"));
    parts << detailText(file);
    return parts.join(QStringLiteral(", "));
}

// The height must stay the same for all rows: the list sets uniform item sizes, so the view takes
// one row's size for the rest.
QSize CloudFileRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kRowHeight};
}

// Works from left to right: the picture, then the title and detail lines as one block centred in
// the height, then the trailing button or check box.
void CloudFileRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast is unchecked, so the view's model has to be a CloudFileListModel itself; a proxy
    // model in between would break this.
    const auto *model = static_cast<const CloudFileListModel *>(index.model());
    const CloudFile &file = *model->rowAt(index.row());
    const QRect r = option.rect;
    const QPalette &pal = option.palette;
    const bool mode = m_selection && m_selection->mode();
    // Looked up by file id and not by row, so the mark stays with the file when rows move.
    const bool selected = m_selection && m_selection->isSelected(file.getFileId());

    // Undone by restore() at the end. An early return added in between would have to restore too,
    // or the next row inherits this one's font, pen and hint.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Focus wins over selection for the background; the selected flag still reaches the trailing
    // part below.
    if (option.state & QStyle::State_HasFocus)
        painter->fillRect(r, ThemeLook::focusRowFill(pal));
    else if (selected)
        painter->fillRect(r, ThemeLook::selectedRowFill(pal));

    // Picture, 50 by 50, corners of 5.
    const QRect pic(r.left() + 16, r.top() + (r.height() - 50) / 2, 50, 50);
    // Only rows being painted ask for their thumbnail.
    m_images->paint(painter, pic, file, const_cast<QWidget *>(option.widget));

    // The mode is a parameter here because both answers are needed, not just the one for the
    // present mode.
    const auto trailingIn = [&](bool on) {
        return m_policy.trailing ? m_policy.trailing(file, m_options.hasMore, on)
                                 : trailing(file, m_options.hasMore, on);
    };
    // Holds what the row shows outside and inside selection mode, so that the trailing part can
    // fade from one to the other.
    const RowTrailingStates states{trailingIn(false), trailingIn(true), m_policy.fade ? m_policy.fade(file) : fade(file)};
    const RowTrailing tail = mode ? states.on : states.off;
    // The text runs from 12 past the picture to the trailing area, or to 16 before the edge when
    // there is none. In a row from 0 to 399 without a tail, the picture ends at 65, the text goes
    // from 77 to 383, and the width is 306.
    const int textLeft = pic.right() + 12;
    const int textRight = r.right() - (tail == RowTrailing::none ? 16 : kTrailingWidth);
    const QFont titleFont = Styles::cloudFileTitleStyle(option.widget);
    const int lineH = QFontMetrics(titleFont).height();
    // The taller of text and icon, so both can be centred in the detail line.
    const int detailH = std::max(QFontMetrics(option.font).height(), kIconSize);
    // At most two lines, the second cut with an ellipsis; plain text whatever it holds. Laid out
    // once per title, width and font, of only the part two lines can show.
    const int width = std::max(10, textRight - textLeft);
    const RowTitle title = m_texts.title(titleText(file), width, titleFont);
    const int lines = title.twoLines ? 2 : 1;
    // With title lines of 20 and a detail line of 16, the block is 40 high for one line and 60 for
    // two. In a row 80 high it would start 20 or 10 below the top.
    const int blockH = lines * lineH + 4 + detailH;
    int y = r.top() + (r.height() - blockH) / 2;
    painter->setFont(titleFont);
    painter->setPen(pal.color(QPalette::Text));
    painter->drawStaticText(QPoint(textLeft, y), title.first);
    y += lineH;
    if (title.twoLines) {
        painter->drawStaticText(QPoint(textLeft, y), title.second);
        y += lineH;
    }
    y += 4;
    painter->setFont(option.font);
    int x = textLeft;
    const QColor primary = pal.color(QPalette::Highlight);
    // The icons are rendered at the device's pixel ratio so that they stay sharp on a scaled
    // screen.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Draws at x and moves x on by the icon and a gap of 4, so the order of the calls is the order
    // on screen and the detail text begins wherever the last one ended.
    const auto icon = [&](const QString &asset) {
        const QRect at(x, y + (detailH - kIconSize) / 2, kIconSize, kIconSize);
        painter->drawPixmap(at, SvgWidget::render(asset, at.size(), primary, dpr));
        x += kIconSize + 4;
    };
    // Keeping the place free lines up what follows across rows with and without a status. The star
    // has no such place: without it the text moves left.
    if (m_options.showStatusIcon) {
        const QString status = fileStatusIcon(file.getFileStatus());
        if (status.isEmpty())
            x += kIconSize + 4; // normal: an empty box of the icon's size
        else
            icon(status);
    }
    if (m_options.showStar && file.getStar())
        icon(QStringLiteral("assets/svg/heart.svg"));
    painter->setPen(QColor(0x99, 0x99, 0x99));
    // The icons may have used up a narrow row, so the width left for the text is kept from going
    // negative.
    painter->drawStaticText(QPoint(x, y + (detailH - QFontMetrics(option.font).height()) / 2),
                            m_texts.line(detailText(file), std::max(0, textRight - x), option.font));

    // A file row's more button is off while selecting; a folder's only in the bin.
    const bool moreEnabled = isFolder(file) ? file.getOperation() != FileOperation::drity : !mode;
    paintRowTrailing(painter, QRect(r.right() - kTrailingWidth, r.top(), kTrailingWidth, r.height()), states, mode,
                     RowTrailingFade::of(option.widget), pal, selected, moreEnabled);
    // The line starts at the text, not under the picture, and is left out in selection mode.
    if (m_options.dividers && !mode) {
        painter->setPen(QPen(pal.color(QPalette::Mid), 0.2));
        painter->drawLine(QPointF(textLeft, r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
    }
    painter->restore();
}

// ---- the list ----

CloudFileList::CloudFileList(CloudFileListModel *model, CloudFileSelection *selection, QWidget *parent)
    : QWidget(parent), m_model(model), m_selection(selection)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pull = new PullToRefreshList(this);
    column->addWidget(m_pull);
    QListView *v = m_pull->view();
    v->setModel(model);
    // Spares the view from measuring each row of a long list; it relies on the fixed height from
    // sizeHint().
    v->setUniformItemSizes(true);
    v->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt's own selection stays off because CloudFileSelection holds the selected files; two
    // selections could disagree.
    v->setSelectionMode(QAbstractItemView::NoSelection);
    v->setAccessibleName(Localization::i18n(QStringLiteral("file")));
    m_delegate = new CloudFileRowDelegate(selection, this);
    v->setItemDelegate(m_delegate);
    // Starts with the present mode, since modeChanged reports only later changes. paint() finds
    // this object again through the view.
    auto *fade = new RowTrailingFade(v, selection->mode());
    // Given as a function and not a number, because rows and policy can change after construction.
    fade->setLongestFade([this] { return longestFade(); });
    connect(selection, &CloudFileSelection::modeChanged, fade, &RowTrailingFade::setMode);
    auto *gestures = new RowGestures(v);
    gestures->setCtrlClick(true);
    gestures->setKeys([this](QKeyEvent *event, int row) { return keyPressed(event, row); });
    connect(gestures, &RowGestures::tapped, this, &CloudFileList::rowTapped);
    connect(gestures, &RowGestures::held, this, &CloudFileList::longPressRow);
    // Ctrl+click: the desktop's long press (a toggle once selecting).
    connect(gestures, &RowGestures::ctrlClicked, this, [this](int row) {
        if (m_selection->mode())
            m_selection->toggle(row);
        else
            longPressRow(row);
    });
    // A menu request does what the more button does, with the same checks in moreRow().
    connect(gestures, &RowGestures::menuRequested, this, &CloudFileList::moreRow);
    // One repaint of the viewport covers changes to many rows at once, such as select all.
    connect(selection, &CloudFileSelection::changed, v->viewport(), qOverload<>(&QWidget::update));
    makeAccessible();
}

void CloudFileList::makeAccessible()
{
    AccessibleRows rows;
    // Accessibility clients can ask about a row at a later time, when the list may have become
    // shorter, so the readers check the row before rowAt().
    const auto valid = [this](int row) { return row >= 0 && row < m_model->rowCount(); };
    rows.name = [this, valid](int row) {
        if (!valid(row))
            return QString();
        // A page that says more than the title in a row's name (task rows: sizes and state) keeps it.
        if (m_model->hasAccessibleText())
            return m_model->data(m_model->index(row, 0), Qt::AccessibleTextRole).toString();
        return CloudFileRowDelegate::titleText(*m_model->rowAt(row));
    };
    // The page's policy may describe the row itself; otherwise the delegate's default text is
    // used.
    rows.description = [this, valid](int row) {
        if (!valid(row))
            return QString();
        const CloudFile &file = *m_model->rowAt(row);
        return m_policy.describe ? m_policy.describe(file) : CloudFileRowDelegate::accessibleDescription(file);
    };
    rows.press = [this](int row) { tapRow(row); };
    rows.checkable = [this](int) { return m_selection->mode(); };
    rows.checked = [this, valid](int row) {
        return valid(row) && m_selection->isSelected(m_model->rowAt(row)->getFileId());
    };
    // As a long press (or Ctrl+click) does: starts the selection with the row, then turns it over.
    rows.toggle = [this](int row) {
        if (m_selection->mode())
            m_selection->toggle(row);
        else
            longPressRow(row);
    };
    // The name is empty in just the cases in which moreRow() would do nothing, so no action is
    // offered that has no effect.
    rows.moreName = [this, valid](int row) {
        if (!valid(row) || !m_onMore || m_selection->mode() || trailingOf(row, true, false) != RowTrailing::more)
            return QString();
        return Localization::i18n(QStringLiteral("更多"));
    };
    // There is no pointer position here, so the middle of the row's trailing area stands in for
    // it.
    rows.more = [this](int row) {
        QListView *v = view();
        const QRect at = v->visualRect(m_model->index(row, 0));
        moreRow(
            row,
            v->viewport()->mapToGlobal(QPoint(at.right() - CloudFileRowDelegate::kTrailingWidth / 2, at.center().y())));
    };
    setAccessibleRows(view(), std::move(rows));
}

void CloudFileList::setOptions(const CloudFileListOptions &o)
{
    m_options = o;
    // Whatever the caller put in hasMore is replaced: a more button needs a callback to call. The
    // delegate holds its own options, so they have to be passed on after this.
    m_options.hasMore = bool(m_onMore);
    m_delegate->setOptions(m_options);
    view()->viewport()->update();
}

void CloudFileList::setRowDelegate(QStyledItemDelegate *delegate, CloudFileRowPolicy policy)
{
    // A view doesn't take ownership of its delegate, so the list does. The built-in delegate stays
    // alive and is still the one setOptions() writes to; the new one gets no options from here.
    delegate->setParent(this);
    view()->setItemDelegate(delegate);
    // Kept for the list's own questions about taps and holds. The new delegate isn't given it, so
    // its painting has to agree with this policy.
    m_policy = std::move(policy);
}

void CloudFileList::setRowPolicy(CloudFileRowPolicy policy)
{
    // Copied first and moved after: list and delegate each need the policy, one for input and one
    // for painting.
    m_policy = policy;
    m_delegate->setPolicy(std::move(policy));
    view()->viewport()->update();
}

// The row must exist, as it is looked up without a check.
RowTrailing CloudFileList::trailingOf(int row, bool hasMore, bool mode) const
{
    const CloudFile &file = *m_model->rowAt(row);
    return m_policy.trailing ? m_policy.trailing(file, hasMore, mode)
                             : CloudFileRowDelegate::trailing(file, hasMore, mode);
}

// Asks for the fade of each row in the model, not just those on screen, so its cost grows with the
// list. An empty list gives 0; a mix of files and folders gives the longer of their fades.
std::chrono::milliseconds CloudFileList::longestFade() const
{
    std::chrono::milliseconds longest{0};
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const CloudFile &file = *m_model->rowAt(row);
        longest = std::max(longest, m_policy.fade ? m_policy.fade(file) : CloudFileRowDelegate::fade(file));
    }
    return longest;
}

bool CloudFileList::acceptsLongPress(int row) const
{
    const CloudFile &file = *m_model->rowAt(row);
    return m_policy.acceptsLongPress ? m_policy.acceptsLongPress(file) : CloudFileRowDelegate::acceptsLongPress(file);
}

void CloudFileList::setOnMore(std::function<void(CloudFileRow, QPoint)> fn)
{
    m_onMore = std::move(fn);
    // Passing the stored options back recomputes hasMore and repaints, so the buttons appear with
    // a callback and setting an empty function removes the default ones from user-level files.
    setOptions(m_options);
}

void CloudFileList::tapRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // In selection mode a tap changes the selection and never reaches the tap callback.
    if (m_selection->mode()) {
        m_selection->toggle(row);
        return;
    }
    if (m_onTap)
        m_onTap(m_model->rowAt(row));
}

void CloudFileList::longPressRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The list's option and the row's own rule must both agree. Ctrl+click and the accessible
    // toggle come through here as well when they start a selection, so they can't get round
    // either.
    if (!m_options.longPressSelection || !acceptsLongPress(row))
        return;
    m_selection->longTap(row);
}

void CloudFileList::moreRow(int row, QPoint at)
{
    // The range check has to come first, because trailingOf() looks the row up.
    if (row < 0 || row >= m_model->rowCount() || m_selection->mode() || !m_onMore)
        return;
    // hasMore is passed as true because the callback is known to be set by now, and mode as false
    // because selection mode was ruled out above.
    if (trailingOf(row, true, false) != RowTrailing::more)
        return;
    m_onMore(m_model->rowAt(row), at);
}

// Returns true when the key was used. Outside selection mode Enter acts as a tap; inside it Space
// toggles the row and Escape leaves the mode.
bool CloudFileList::keyPressed(QKeyEvent *event, int row)
{
    const bool mode = m_selection->mode();
    if (event->matches(QKeySequence::SelectAll) && mode) {
        // Turns the flag over, so pressing the shortcut again takes select all back.
        m_selection->setSelectAll(!m_selection->selectAll());
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!mode) {
            tapRow(row);
            return true;
        }
        // Not used while selecting, since tapRow() would toggle the row and that is the job of
        // Space.
        return false;
    case Qt::Key_Space:
        if (mode) {
            m_selection->toggle(row);
            return true;
        }
        return false;
    case Qt::Key_Escape:
        if (mode) {
            m_selection->setMode(false);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void CloudFileList::rowTapped(int row, QPoint at, QPoint global)
{
    const QRect rect = view()->visualRect(m_model->index(row, 0));
    // The same left edge at which paint() places the trailing area. If that were 48 wide in a row
    // ending at 399, taps from x 351 on would count as on it.
    const bool onTail = at.x() >= rect.right() - CloudFileRowDelegate::kTrailingWidth;
    // A row without a trailing part has no special area: a tap at its end falls through to
    // tapRow() like one on the title.
    const RowTrailing tail = trailingOf(row, m_options.hasMore, m_selection->mode());
    if (onTail && tail == RowTrailing::more)
        moreRow(row, global);
    else if (onTail && tail == RowTrailing::check)
        m_selection->toggle(row);
    else
        tapRow(row);
}

} // namespace qv
