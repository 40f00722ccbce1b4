/*
 * Builds the selection bar and carries each press from its button to the page. A press lands in
 * pressed(), which either answers at once or starts a coroutine that reads the selected rows. In
 * page mode those rows go straight to the callback; in self mode (m_self) star, delete and restore
 * first wait for their own request and call back only when it succeeded. m_selection is a weak
 * pointer tested at each use, since a selection can be gone by the time a press or a resumed
 * coroutine needs it.
 */
#include "ui/file/cloud_file_list_header.h"

#include "databases/dao/dao_providers.h"
#include "databases/settings.h"
#include "framework/async.h"
#include "framework/loading_helper.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/theme_look.h"
#include "i18n/localization.h"
#include "ui/cloud/render/player/player_view_model.h"
#include "ui/file/disk_dialogs.h"
#include "ui/file/file_view_model.h"
#include "utils/cloud_file_utils.h"
#include "utils/x_file_picker_util.h"
#include "widget/common_widgets.h"
#include "widget/svg_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

namespace qv {

namespace {

// The bar follows this order, not that of the page's list: a page passing delete_ then share gets
// share first. An operation left out here gets no button even when a page asks for it.
constexpr SelectionOperation kOrder[] = {
    SelectionOperation::share, SelectionOperation::play, SelectionOperation::pause,  SelectionOperation::download,
    SelectionOperation::move,  SelectionOperation::star, SelectionOperation::resume, SelectionOperation::delete_};

// The operation's icon, drawn in the theme's text colour.
QString iconOf(SelectionOperation op)
{
    switch (op) {
    case SelectionOperation::share:
        return QStringLiteral("assets/svg/share.svg");
    case SelectionOperation::play:
        return QStringLiteral("assets/svg/play_arrow.svg");
    case SelectionOperation::pause:
        return QStringLiteral("assets/svg/pause.svg");
    case SelectionOperation::download:
        return QStringLiteral("assets/svg/download.svg");
    case SelectionOperation::move:
        return QStringLiteral("assets/svg/move.svg");
    case SelectionOperation::star:
        return QStringLiteral("assets/svg/star_outline.svg");
    case SelectionOperation::resume:
        return QStringLiteral("assets/svg/restore.svg");
    case SelectionOperation::delete_:
        return QStringLiteral("assets/svg/delete.svg");
    }
    return {};
}

constexpr QSize kIconSize(24, 24);

// The global container must be set before a handler reads a provider, because the pointer is
// dereferenced without a test.
ProviderContainer &container()
{
    return *ProviderContainer::global();
}

} // namespace

QString CloudFileListHeader::label(SelectionOperation op)
{
    switch (op) {
    case SelectionOperation::share:
        return Localization::i18n(QStringLiteral("分享"));
    case SelectionOperation::play:
        return QStringLiteral("播放");
    case SelectionOperation::pause:
        return Localization::i18n(QStringLiteral("暂停"));
    case SelectionOperation::download:
        return Localization::i18n(QStringLiteral("downloadToLocal"));
    case SelectionOperation::move:
        return QStringLiteral("移动");
    case SelectionOperation::star:
        return QStringLiteral("星标");
    case SelectionOperation::resume:
        return QStringLiteral("恢复");
    case SelectionOperation::delete_:
        return Localization::i18n(QStringLiteral("delete"));
    }
    return {};
}

// selection must not be null here, as its changed signal is connected directly; later uses go
// through the weak m_selection. Widgets join the layout from left to right: clear, count, a
// stretch, the operations, select all.
CloudFileListHeader::CloudFileListHeader(CloudFileSelection *selection, QList<SelectionOperation> operations,
                                         Callback callback, bool handlesItself, QWidget *parent)
    : QWidget(parent), m_selection(selection), m_callback(std::move(callback)), m_self(handlesItself)
{
    setObjectName(QStringLiteral("cloudFileListHeader"));
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    auto *clear = new QToolButton(this);
    clear->setObjectName(QStringLiteral("clearSelection"));
    clear->setAutoRaise(true);
    setThemedIcon(clear, QStringLiteral("assets/svg/close.svg"), kIconSize);
    clear->setAccessibleName(Localization::i18n(QStringLiteral("cancel")));
    // Only the mode is switched off here; this widget does not hide itself, so whoever shows the
    // bar has to react to the selection.
    connect(clear, &QToolButton::clicked, this, [this] {
        if (m_selection)
            m_selection->setMode(false);
    });
    row->addWidget(clear);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("selectionCount"));
    QFont big = m_count->font();
    big.setPixelSize(ThemeLook::largeTitlePixelSize());
    big.setBold(true);
    m_count->setFont(big);
    // A QLabel has no clicked signal, so its mouse releases are caught in eventFilter().
    m_count->installEventFilter(this);
    row->addWidget(m_count);
    row->addStretch(1);
    // Walking kOrder rather than operations fixes the order, and also gives one button at most per
    // operation when the page lists one twice.
    for (const SelectionOperation op : kOrder) {
        if (!operations.contains(op))
            continue;
        auto *b = new QToolButton(this);
        // The name carries the enum's number, so reordering SelectionOperation renames the buttons
        // for anything that finds them by object name.
        b->setObjectName(QStringLiteral("operation%1").arg(int(op)));
        b->setAutoRaise(true);
        setThemedIcon(b, iconOf(op), kIconSize);
        const QString text = label(op);
        b->setToolTip(text);
        b->setAccessibleName(text);
        connect(b, &QToolButton::clicked, this, [this, op] { pressed(op); });
        row->addWidget(b);
        // m_shown and m_buttons must grow together: button() finds an operation's index in the
        // first and uses it in the second.
        m_shown.push_back(op);
        m_buttons.push_back(b);
    }
    auto *all = new QPushButton(Localization::i18n(QStringLiteral("全选")), this);
    all->setObjectName(QStringLiteral("selectAll"));
    all->setFlat(true);
    all->setAccessibleName(all->text());
    // A toggle: a second press, with selectAll() already true, takes the select-all off again.
    connect(all, &QPushButton::clicked, this, [this] {
        if (m_selection)
            m_selection->setSelectAll(!m_selection->selectAll());
    });
    row->addWidget(all);
    connect(selection, &CloudFileSelection::changed, this, &CloudFileListHeader::refreshCount);
    // The signal reports only later changes, so the first count is written by hand.
    refreshCount();
}

bool CloudFileListHeader::eventFilter(QObject *watched, QEvent *event)
{
    // The count, like the clear icon, ends the selection.
    if (watched == m_count && event->type() == QEvent::MouseButtonRelease && m_selection)
        m_selection->setMode(false);
    // The release is passed on and not swallowed, so the label still gets its own event.
    return QWidget::eventFilter(watched, event);
}

// Gives nullptr for an operation the page did not offer, so callers must test the result.
QToolButton *CloudFileListHeader::button(SelectionOperation op) const
{
    const qsizetype i = m_shown.indexOf(op);
    return i < 0 ? nullptr : m_buttons[i];
}

// A selection that has been destroyed counts as 0. The accessible name is set along with the text
// so that a screen reader hears the same number.
void CloudFileListHeader::refreshCount()
{
    const int n = m_selection ? m_selection->count() : 0;
    m_count->setText(QString::number(n) + QStringLiteral("个"));
    m_count->setAccessibleName(m_count->text());
}

void CloudFileListHeader::pressed(SelectionOperation op)
{
    if (!m_selection)
        return;
    // Only play, pause and share use this copy; the handlers of the other operations read the
    // selection again themselves.
    const QList<CloudFileRow> rows = m_selection->selectedRows();
    switch (op) {
    case SelectionOperation::delete_:
        spawn(handlerDelete());
        return;
    case SelectionOperation::star:
        spawn(handlerStar());
        return;
    case SelectionOperation::download:
        spawn(handlerDownloadToLocal());
        return;
    case SelectionOperation::move:
        handlerMove();
        return;
    // In self mode the player is started and the page is then told without waiting for it, so the
    // callback does not mean that playback succeeded. In page mode the callback runs even with an
    // empty list, and the page has to cope with that.
    case SelectionOperation::play:
        if (m_self && rows.isEmpty())
            return;
        if (m_self)
            spawn(container().read(playerViewModelProvider)->playCloudFile(this, rows));
        if (m_callback)
            m_callback(rows, op);
        return;
    case SelectionOperation::resume:
        spawn(handlerResume());
        return;
    case SelectionOperation::pause:
        // Self mode has no pause of its own.
        if (!m_self && m_callback)
            m_callback(rows, op);
        return;
    default:
        // share: with nothing selected, self mode does nothing.
        if ((!m_self || !rows.isEmpty()) && m_callback)
            m_callback(rows, op);
        return;
    }
}

// Moving has no request of its own in either mode: the page always does the work. Self mode merely
// drops an empty selection, silently.
void CloudFileListHeader::handlerMove()
{
    const QList<CloudFileRow> rows = m_selection ? m_selection->selectedRows() : QList<CloudFileRow>();
    if (m_self && rows.isEmpty())
        return;
    if (m_callback)
        m_callback(rows, SelectionOperation::move);
}

// Shared by star, download and delete. An empty result means the toast has already been shown, so
// callers just stop.
QList<CloudFileRow> CloudFileListHeader::selectedOrTold()
{
    const QList<CloudFileRow> rows = m_selection ? m_selection->selectedRows() : QList<CloudFileRow>();
    if (rows.isEmpty())
        AppUtils::toast(this, QStringLiteral("没有选择内容"));
    return rows;
}

GuardedTask<> CloudFileListHeader::handlerStar()
{
    const QList<CloudFileRow> rows = selectedOrTold();
    if (rows.isEmpty())
        co_return;
    if (!m_self) {
        m_callback(rows, SelectionOperation::star);
        co_return;
    }
    // rows is a local of the coroutine, so the page is later told exactly the rows that were sent,
    // even if the selection changed during the request.
    QList<qint64> ids;
    for (const CloudFileRow &r : rows)
        ids.push_back(r->getFileId());
    auto vm = container().read(fileViewModelProvider);
    const ResponseResult r = co_await vm->cloudFileOperate(Condition::star, ids, Json::object());
    if (r.success && m_callback)
        m_callback(rows, SelectionOperation::star);
}

// Unlike star and delete, an empty selection brings no toast: page mode passes the empty list on,
// self mode stops quietly.
GuardedTask<> CloudFileListHeader::handlerResume()
{
    const QList<CloudFileRow> rows = m_selection ? m_selection->selectedRows() : QList<CloudFileRow>();
    if (!m_self) {
        if (m_callback)
            m_callback(rows, SelectionOperation::resume);
        co_return;
    }
    if (rows.isEmpty())
        co_return;
    QList<qint64> ids;
    for (const CloudFileRow &r : rows)
        ids.push_back(r->getFileId());
    // An unwired seam reads as empty and ends the restore before any request.
    const auto restore = container().read(binRestoreSeam);
    if (!restore)
        co_return;
    ResponseResult r;
    try {
        QCoro::Task<ResponseResult> restoring = restore(container(), ids);
        r = co_await std::move(restoring);
    } catch (const RequestFailed &) {
        co_return; // no reply: the overlay is gone and the selection stays
    }
    // A reply without success is treated like no reply as far as the page is concerned: no
    // callback.
    if (r.success && m_callback)
        m_callback(rows, SelectionOperation::resume);
}

QCoro::Task<> CloudFileListHeader::handlerDownloadToLocal()
{
    // A folder picked after the header closed is still stored.
    QPointer<CloudFileListHeader> self(this);
    // Taken before the folder picker opens, so changes to the selection while it is open do not
    // alter what is downloaded.
    const QList<CloudFileRow> rows = selectedOrTold();
    if (rows.isEmpty())
        co_return;
    // The picker appears only while no folder is stored. Cancelling gives an empty path, which is
    // not saved, so the test below finds the setting still empty and no download starts.
    if (Settings::defaultFileSavePath().isEmpty()) {
        const QString picked = co_await XFilePickerUtil::seletePath();
        if (!picked.isEmpty())
            co_await Settings::defaultFileSavePath(picked);
    }
    // self has to be tested first, because m_callback is a member and may not be read once the
    // header is destroyed. The setting is read again so that one test covers both a folder stored
    // earlier and one just picked.
    if (self && !Settings::defaultFileSavePath().isEmpty() && m_callback)
        m_callback(rows, SelectionOperation::download);
}

GuardedTask<> CloudFileListHeader::handlerDelete()
{
    const QList<CloudFileRow> rows = selectedOrTold();
    if (rows.isEmpty())
        co_return;
    if (!m_self) {
        m_callback(rows, SelectionOperation::delete_);
        co_return;
    }
    const QString title = Localization::plural(QStringLiteral("确定删除%d条云文件吗?"), rows.size());
    // Shared with the answer function, so the flag stays valid for as long as the dialog keeps
    // that function. It starts as false: a dialog closed without an answer deletes nothing.
    auto confirmed = std::make_shared<bool>(false);
    std::function<void(bool, int)> answer = [confirmed](bool ok, int) { *confirmed = ok; };
    co_await showCenterDoubleCustomeleteDialog(this, std::move(answer), QString(), title);
    if (*confirmed)
        co_await deleteConfirmed(rows);
}

// rows is taken by value so that the coroutine frame owns the list across its waits. The check is
// all or nothing: if the third of five files is downloading, none of the five is deleted, since
// the request goes out only after the whole loop.
GuardedTask<> CloudFileListHeader::deleteConfirmed(QList<CloudFileRow> rows)
{
    const auto dao = container().read(cloudFileDaoProvider);
    QList<qint64> ids;
    for (const CloudFileRow &r : rows) {
        const bool downloading = co_await CloudFileUtils::isExistDownloading(dao, r->getFileId());
        if (downloading) {
            // The selection may have gone while the query ran, hence the test after the wait.
            // Leaving the mode makes the user select again before another try.
            if (m_selection)
                m_selection->setMode(false);
            AppUtils::toast(this, QStringLiteral("文件正在下载、禁止删除"));
            co_return;
        }
        ids.push_back(r->getFileId());
    }
    auto vm = container().read(fileViewModelProvider);
    const ResponseResult r = co_await vm->cloudFileOperate(Condition::delete_, ids, Json::object());
    if (r.success && m_callback)
        m_callback(rows, SelectionOperation::delete_);
}

} // namespace qv
