// The shared file list: a painted 77-pixel row per file (picture, title, date and size, the more
// button or the check box) over a CloudFileListModel inside a PullToRefreshList. No widget per
// row; pictures and dates are made only for the rows painted.
//
// Mouse and keys: a click opens (or toggles in selection mode); press-and-hold or Ctrl+click
// starts the selection; right-click or the Menu key is "more"; Enter opens; in selection mode
// Space toggles, Ctrl+A selects all and Escape leaves.
#pragma once

#include "framework/clock.h"
#include "framework/ui/pull_to_refresh.h"
#include "framework/ui/row_gestures.h"
#include "framework/ui/row_text.h"
#include "framework/ui/row_trailing.h"
#include "ui/file/cloud_file_list_model.h"
#include "ui/file/cloud_file_selection.h"
#include "widget/cloud_file_image.h"

#include <QPixmap>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

struct CloudFileListOptions {
    bool showStatusIcon = false; // the transfer-status icon before the date
    bool dividers = true;
    bool longPressSelection = true;
    bool hasMore = false; // a more action is given
    bool showStar = true; // the heart of a starred row
};

// What a list of other rows than plain cloud files (transfer records, bin entries) decides instead
// of the file rows' rules: the trailing part of a row, how long it fades when the selection mode
// changes, and whether a long press may start the selection. Unset parts keep the file rows' rules.
struct CloudFileRowPolicy {
    std::function<RowTrailing(const CloudFile &, bool hasMore, bool selectionMode)> trailing;
    std::function<std::chrono::milliseconds(const CloudFile &)> fade;
    std::function<bool(const CloudFile &)> acceptsLongPress;
    // What the row shows under its title, for a screen reader.
    std::function<QString(const CloudFile &)> describe;
};

class CloudFileRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 77;
    static constexpr int kTrailingWidth = kRowTrailingWidth;

    // The more button and the check box cross-fade for this long on file rows, on folder rows.
    static constexpr std::chrono::milliseconds kFileFade{100};
    static constexpr std::chrono::milliseconds kFolderFade{666};
    static constexpr int kIconSize = 15;

    CloudFileRowDelegate(const CloudFileSelection *selection, QObject *parent = nullptr);
    void setOptions(const CloudFileListOptions &o) { m_options = o; }
    void setPolicy(CloudFileRowPolicy policy) { m_policy = std::move(policy); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The trailing part of a row of file in a list with or without a more action.
    static RowTrailing trailing(const CloudFile &file, bool hasMore, bool selectionMode);
    // Whether a folder row has the more button (or its check box).
    static bool isNeedMore(const CloudFile &folder, bool hasMore, bool selectionMode);
    // How long the row's trailing part fades when the selection mode changes.
    static std::chrono::milliseconds fade(const CloudFile &file);
    // The transfer-status icon of a status (an asset), "" for none.
    static QString fileStatusIcon(FileStatus status);
    // Whether a long press on the row may start the selection.
    static bool acceptsLongPress(const CloudFile &file);
    // The second line: date and size (the size of a folder only when not 0).
    static QString detailText(const CloudFile &file);
    // The title a row shows (a main folder's in the current language).
    static QString titleText(const CloudFile &file);
    // What a screen reader says of a row besides its title: kind, starred, date and size.
    static QString accessibleDescription(const CloudFile &file);
    // The default picture of an asset, drawn once at the list's size.
    static const QPixmap &listPicture(const QString &asset) { return CloudFileImage::listPicture(asset); }

    // The thumbnail link of a video row worth loading, or "" (none, or the service's empty picture).
    static QString thumbnailOf(const CloudFile &file) { return CloudFileImage::thumbnailOf(file); }
    // The rows' pictures: a video's thumbnail is asked for the first time its row is painted.
    CloudFileImage *images() const { return m_images; }

private:
    const CloudFileSelection *m_selection;
    CloudFileListOptions m_options;
    CloudFileRowPolicy m_policy;
    CloudFileImage *m_images;
    mutable RowTextCache m_texts; // the rows' texts as laid out for painting
};

class CloudFileList : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHoldTime = RowGestures::kHoldTime;

    CloudFileList(CloudFileListModel *model, CloudFileSelection *selection, QWidget *parent = nullptr);

    PullToRefreshList *pull() const { return m_pull; }
    QListView *view() const { return m_pull->view(); }
    CloudFileListModel *model() const { return m_model; }
    CloudFileSelection *selection() const { return m_selection; }

    void setOptions(const CloudFileListOptions &o);
    const CloudFileListOptions &options() const { return m_options; }
    void setOnTap(std::function<void(CloudFileRow)> fn) { m_onTap = std::move(fn); }
    // Rows painted by another delegate (owned by the list) under another policy.
    void setRowDelegate(QStyledItemDelegate *delegate, CloudFileRowPolicy policy);
    // The list's own rows under another policy.
    void setRowPolicy(CloudFileRowPolicy policy);
    // The more action; the point is where its menu or sheet opens (global).
    void setOnMore(std::function<void(CloudFileRow, QPoint)> fn);

    // Row actions as a user's input makes them (tests and the key handling use them too).
    void tapRow(int row);
    void longPressRow(int row);
    void moreRow(int row, QPoint at);

private:
    // Keys on the list other than the Menu key; row: the current row or -1.
    bool keyPressed(QKeyEvent *event, int row);
    // A tap at a point of the viewport: on the trailing part its more action or check, else the row.
    void rowTapped(int row, QPoint at, QPoint global);
    // The rows' name, description and actions for screen readers.
    void makeAccessible();
    RowTrailing trailingOf(int row, bool hasMore, bool mode) const;
    // The longest fade of the rows the list holds.
    std::chrono::milliseconds longestFade() const;
    bool acceptsLongPress(int row) const;

    CloudFileListModel *m_model;
    CloudFileSelection *m_selection;
    PullToRefreshList *m_pull;
    CloudFileRowDelegate *m_delegate;
    CloudFileListOptions m_options;
    CloudFileRowPolicy m_policy;
    std::function<void(CloudFileRow)> m_onTap;
    std::function<void(CloudFileRow, QPoint)> m_onMore;
};

} // namespace qv
