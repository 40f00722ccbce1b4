// The play-history screen ("/historyLog"): the signed-in user's played videos, latest first,
// with search by title, reopening, a per-record sheet with delete, and clearing everything.
#pragma once

#include "data/open_log.h"
#include "framework/guarded_task.h"
#include "framework/keyed_list_model.h"
#include "framework/ui/base_state_widget.h"
#include "framework/ui/bottom_sheet.h"
#include "framework/ui/fixed_row_delegate.h"
#include "framework/ui/record_sheet.h"
#include "router/route_table.h"
#include "widget/cloud_file_image.h"

#include <QStyledItemDelegate>

class QListView;

namespace qv {

using OpenLogListModel = KeyedListModel<OpenLog, qint64>;

// One row: the record's picture, title (two lines), played time, position / length, and the
// three-dots button at the end.
class OpenLogItemDelegate : public FixedRowDelegate<72>
{
    Q_OBJECT
public:
    explicit OpenLogItemDelegate(QObject *parent = nullptr);
    static constexpr int kMoreWidth = 44;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The subtitle's right part: "position/length" as durations, empty while position is 0.
    static QString progressText(const OpenLog &record);
    // Whether a click at x (in the row's rectangle) hits the three-dots button.
    static bool isMoreButton(const QRect &row, int x) { return x >= row.right() - kMoreWidth; }
    CloudFileImage *images() const { return m_images; }

private:
    CloudFileImage *m_images;
};

class OpenLogPage : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit OpenLogPage(QWidget *parent = nullptr, ProviderContainer *container = nullptr);

    QListView *listView() const { return m_list; }
    OpenLogListModel *model() const { return m_model; }

    // Reopens a record: a local row goes to the opener with its file id set to the record's ovid;
    // otherwise the service is asked for the file, and a refusal with status 2 drops the record.
    QCoro::Task<void> openFile(OpenLog record);
    GuardedTask<> clearAll();
    QCoro::Task<void> showSheet(OpenLog record);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    void rowClicked(const QModelIndex &index, int x);

    QListView *m_list = nullptr;
    OpenLogListModel *m_model = nullptr;
    QList<OpenLog> m_shown;
};

// The record's sheet: its picture, title and date over one action, "delete".
class OpenLogOperationSheet : public RecordSheet<OpenLog>
{
    Q_OBJECT
public:
    using RecordSheet::RecordSheet;

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;
};

AreaRoutes historyRoutes(const RouteKeys &keys);

} // namespace qv
