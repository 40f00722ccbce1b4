/*
 * Lets the user pick which files of a cloud download to fetch and sends the choice to the server.
 * CloudDownloadPickModel keeps the selection as one stamp per row, where 0 means not picked and a
 * larger stamp means picked later. The delegate paints rows from the model's roles, and a click on
 * a row goes to toggle() instead of the view's own selection. On confirm, download() sends the
 * picked indexes in the order they were picked and closes the sheet once the server accepts.
 */
#include "ui/dialogs/select_cloud_download_list_dialog.h"

#include "file_helper/file_format_util.h"
#include "file_helper/file_utils.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/row_text.h"
#include "i18n/localization.h"
#include "ui/file/cloud_disk_view_model.h"

#include <QApplication>
#include <QPixmap>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>

namespace qv {

namespace {

QString i18nText(const char *key)
{
    return Localization::i18n(QString::fromUtf8(key));
}

} // namespace

// ---- row ----

QSize CloudDownloadPickDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), option.fontMetrics.height() * 2 + 16};
}

const QPixmap &checkBoxPixmap(const QWidget *w, bool on)
{
    // Keyed without building text: a row asks for its box on every frame.
    struct Key {
        const QStyle *style;
        qreal dpr;
        bool on;
        bool operator==(const Key &) const = default;
    };
    static std::deque<std::pair<Key, QPixmap>> cache; // references stay valid as it grows
    QStyle *style = w ? w->style() : QApplication::style();
    const qreal dpr = w ? w->devicePixelRatioF() : 1.0;
    const Key key{style, dpr, on};
    // A linear search is enough: each pair of style and pixel ratio adds at most two entries,
    // ticked and unticked.
    for (const auto &[k, pm] : cache)
        if (k == key)
            return pm;
    // Made in device pixels, then tagged with the ratio: at 1.5 the pixmap is 27 by 27 and still
    // draws as 18 by 18.
    QPixmap pm(QSize(18, 18) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QStyleOptionButton box;
    box.rect = QRect(0, 0, 18, 18);
    box.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
    if (w)
        box.palette = w->palette();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, w);
    // Painting has to end before the pixmap is copied into the cache.
    p.end();
    cache.emplace_back(key, pm);
    return cache.back().second;
}

void CloudDownloadPickDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect r = option.rect;
    // Subtracting 9, half of the 18 pixel box, centres it in the row. The box ends at 26 and the
    // text starts at 36; the 44 taken off the width is that 36 plus a right margin of 8.
    p->drawPixmap(r.left() + 8, r.center().y() - 9,
                  checkBoxPixmap(option.widget, index.data(CloudDownloadPickModel::SelectedRole).toBool()));
    const int left = r.left() + 36;
    const int lineH = option.fontMetrics.height();
    const QRect title(left, r.top() + 6, r.width() - 44, lineH);
    const QRect sub(left, title.bottom() + 2, r.width() - 44, lineH);
    p->setPen(option.palette.color(QPalette::Text));
    // The shown title of a row is worked out once for the list's width.
    if (m_elidedWidth != title.width() || m_elided.size() != std::size_t(index.model()->rowCount())) {
        m_elided.assign(std::size_t(index.model()->rowCount()), QString());
        m_elidedWidth = title.width();
    }
    QString &shownTitle = m_elided[std::size_t(index.row())];
    // Cutting in the middle keeps the end of a file name, and so its extension, in view.
    if (shownTitle.isNull())
        shownTitle =
            elideText(index.data(Qt::DisplayRole).toString(), option.fontMetrics, title.width(), Qt::ElideMiddle);
    p->drawText(title, Qt::AlignLeft | Qt::AlignVCenter, shownTitle);
    p->setPen(option.palette.color(QPalette::PlaceholderText));
    p->drawText(sub, Qt::AlignLeft | Qt::AlignVCenter, index.data(CloudDownloadPickModel::SizeTextRole).toString());
    p->setPen(option.palette.color(QPalette::Mid));
    p->drawLine(r.left() + 8, r.bottom(), r.right() - 8, r.bottom());
}

// ---- model ----

CloudDownloadPickModel::CloudDownloadPickModel(const QList<CloudDownloadFileInfoItem> &items, QObject *parent)
    : KeyedListModel([](const CloudDownloadFileInfoItem &item) { return item.index; }, parent)
{
    setList(items);
    // Both arrays run parallel to the rows and are sized from rowCount(), so setList must come
    // first. They are sized only here; a later change of the list would leave them out of step.
    m_stamp.assign(std::size_t(rowCount()), 0);
    m_sizeText.resize(std::size_t(rowCount()));
}

QVariant CloudDownloadPickModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CloudDownloadFileInfoItem &item = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item.fname;
    case SizeTextRole: {
        // Made once per row, when the row is first painted.
        QString &text = m_sizeText[std::size_t(index.row())];
        // A null string means not made yet. data() is const, so this cache is filled from inside a
        // read.
        if (text.isNull())
            text = FileUtils::filesize(item.fsize);
        return text;
    }
    case SelectedRole:
        return isSelected(index.row());
    case Qt::CheckStateRole:
        return isSelected(index.row()) ? Qt::Checked : Qt::Unchecked;
    default:
        return KeyedListModel::data(index, role);
    }
}

// Ticks the video files in list order. Rows already picked are skipped, so they keep their stamp
// and are not counted twice in m_count. m_next must never hand out 0, since that stamp means not
// picked.
void CloudDownloadPickModel::preselectVideos()
{
    for (int i = 0; i < rowCount(); ++i)
        if (FileFormatUtil::isVideoFormat(at(i).fname) && !isSelected(i)) {
            m_stamp[std::size_t(i)] = m_next++;
            ++m_count;
        }
    // An empty list has no first or last index to report.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SelectedRole, Qt::CheckStateRole});
}

void CloudDownloadPickModel::toggle(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    quint64 &s = m_stamp[std::size_t(row)];
    // Unticking forgets the stamp, so a row ticked again goes to the end of the order: with stamps
    // 3 and 4 on two rows and 5 next, toggling the first twice leaves 5 and 4. m_count moves with
    // each change, so selectedCount needs no scan.
    if (s) {
        s = 0;
        --m_count;
    } else {
        s = m_next++;
        ++m_count;
    }
    Q_EMIT dataChanged(index(row), index(row), {SelectedRole, Qt::CheckStateRole});
}

void CloudDownloadPickModel::toggleAll()
{
    // Flips m_all and does not look at the rows. toggle and preselectVideos leave m_all alone, so
    // after ticking every row by hand the next press still follows the last setAll.
    setAll(!m_all);
}

void CloudDownloadPickModel::setAll(bool on)
{
    m_all = on;
    // Every row gets a fresh stamp in list order, so selecting all discards the order of earlier
    // picks.
    for (std::size_t i = 0; i < m_stamp.size(); ++i)
        m_stamp[i] = on ? m_next++ : 0;
    m_count = on ? rowCount() : 0;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SelectedRole, Qt::CheckStateRole});
}

QList<qint64> CloudDownloadPickModel::selectedIndexes() const
{
    std::vector<std::pair<quint64, int>> picked;
    picked.reserve(std::size_t(m_count));
    for (std::size_t i = 0; i < m_stamp.size(); ++i)
        if (m_stamp[i])
            picked.emplace_back(m_stamp[i], int(i));
    // Pairs sort by stamp first, which gives the order of picking. Stamps 4, 0 and 2 on rows 0, 1
    // and 2 give row 2, then row 0. What goes out is each item's own index field, not its row
    // number.
    std::sort(picked.begin(), picked.end());
    QList<qint64> out;
    out.reserve(qsizetype(picked.size()));
    for (const auto &[stamp, row] : picked)
        out.push_back(at(row).index);
    return out;
}

// ---- sheet ----

_ShowBottomSelectCloudDownloadListDIalog::_ShowBottomSelectCloudDownloadListDIalog(CloudDownloadFileInfo info,
                                                                                   qint64 folderId, QString parentPath)
    : m_info(std::move(info)), m_folderId(folderId), m_parentPath(std::move(parentPath)),
      m_model(new CloudDownloadPickModel(m_info.body ? m_info.body->items : QList<CloudDownloadFileInfoItem>(), this))
{
    // The model takes its items from m_info.body, or an empty list without a body, so m_info has
    // to be initialised before m_model.
    m_model->preselectVideos();
}

double _ShowBottomSelectCloudDownloadListDIalog::setHeight(BuildContext &context, WidgetRef &)
{
    // As tall as a modal sheet may be.
    return context.windowSize().height() * 0.9;
}

void _ShowBottomSelectCloudDownloadListDIalog::buildChild(BuildContext &context, WidgetRef &)
{
    auto *column = context.layout<QVBoxLayout>();
    auto *title = context.child<QLabel>(QStringLiteral("sheetTitle"), column, [](QLabel *l) {
        l->setAlignment(Qt::AlignCenter);
        l->setTextFormat(Qt::PlainText);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    });
    title->setText(i18nText("选择需要云下载的文件"));

    // The click handler is connected only when the button is made, while the text is set on every
    // pass and so follows a change of language.
    const auto textButton = [&](const char *key, const QString &name, std::function<void()> onClick) {
        auto *b = context.child<QPushButton>(name, nullptr, [&](QPushButton *made) {
            made->setFlat(true);
            connect(made, &QPushButton::clicked, this, onClick);
        });
        b->setText(i18nText(key));
        b->setAccessibleName(b->text());
        return b;
    };
    auto *cancel = textButton("cancel", QStringLiteral("cancelButton"), [this] { popWith(std::any()); });
    auto *all = textButton("全选", QStringLiteral("allButton"), [this] { m_model->toggleAll(); });
    auto *download = textButton("download", QStringLiteral("downloadButton"), [this] { spawn(this->download()); });
    // m_list doubles as the mark of the first pass: the button row and the list are laid out once,
    // below the title.
    if (!m_list) {
        auto *row = new QHBoxLayout;
        row->addWidget(cancel);
        row->addStretch(1);
        row->addWidget(all);
        row->addWidget(download);
        column->addLayout(row);
        m_list = new QListView(context.body());
        m_list->setObjectName(QStringLiteral("pickList"));
        m_list->setModel(m_model);
        // The view does not take ownership of a delegate, so the list is given as its parent.
        m_list->setItemDelegate(new CloudDownloadPickDelegate(m_list));
        // The delegate gives each row the same height, so the view can measure one row instead of
        // the whole list.
        m_list->setUniformItemSizes(true);
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        connect(m_list, &QListView::clicked, this, [this](const QModelIndex &i) { m_model->toggle(i.row()); });
        column->addWidget(m_list, 1);
    }
    m_list->setAccessibleName(title->text());
}

GuardedTask<> _ShowBottomSelectCloudDownloadListDIalog::download()
{
    // Tested before m_sending is set, so this early exit has no flag to reset.
    if (m_model->selectedCount() == 0) {
        AppUtils::toast(this, i18nText("没有选择需要下载的内容"));
        co_return;
    }
    // A second press while the first is on its way would create the task twice.
    if (m_sending)
        co_return;
    // Set before the co_await, because a second press can arrive while this call is suspended.
    // Each way out below clears it again, so a refused request can be sent once more.
    m_sending = true;
    const QList<qint64> indexs = m_model->selectedIndexes();
    const QString hash = m_info.body ? m_info.body->hash : QString();
    auto vm = container().read(cloudDiskViewModelProvider);
    ResponseResult r;
    try {
        r = co_await vm->cloudDownload(indexs, m_folderId, hash, m_parentPath);
    } catch (const std::exception &) {
        // Cancelled: the sheet is going away.
        m_sending = false;
        co_return;
    }
    m_sending = false;
    if (!r.success) {
        AppUtils::toast(this, r.messageText());
        co_return;
    }
    // A message from the server becomes the sheet's result. Without one an empty value is popped,
    // the same as the cancel button does, so the caller cannot tell those two apart.
    if (r.message.isValid() && !r.message.isNull())
        popWith(r.messageText());
    else
        popWith(std::any());
}

QCoro::Task<std::optional<QString>> showBottomSelectCloudDownloadListDialog(QWidget *context,
                                                                            CloudDownloadFileInfo info, qint64 folderId,
                                                                            QString parentPath)
{
    return showBaseBottomDialog<QString>(
        context, new _ShowBottomSelectCloudDownloadListDIalog(std::move(info), folderId, std::move(parentPath)));
}

} // namespace qv
