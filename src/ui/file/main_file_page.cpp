/*
 * Builds the files tab over the root list held by mianFolderCloudFileProvider and decides what a
 * pull, a tap or a sheet result does there. Data runs one way: a refresh or a local edit changes
 * the provider's state, the subscription made in makeList calls showRows, and showRows splits the
 * entries between painted system widgets and the list model. User actions go back to the provider
 * or on to the router, the dialogs and the file opener. The sign-in state is read on each build
 * and decides between placeholder and list. Work that waits for a reply or a dialog runs as
 * coroutines, so the page or the rows may have changed when it resumes.
 */
#include "ui/file/main_file_page.h"

#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/custom_header.h"
#include "framework/ui/dialogs.h"
#include "framework/ui/row_text.h"
#include "framework/ui/theme_look.h"
#include "i18n/localization.h"
#include "router/app_router.h"
#include "ui/dialogs/bottom_task_entity_operation_dialog.h"
#include "ui/file/cloud_disk_view_model.h"
#include "ui/file/disk_dialogs.h"
#include "ui/file/folder_pages.h"
#include "ui/file/paged_list_state.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "ui/header/default_appbar.h"
#include "ui/transfer/transfer_sheets.h"
#include "ui/user/user_view_model.h"
#include "file_helper/file_utils.h"
#include "utils/cloud_file_utils.h"
#include "utils/time_utils.h"
#include "widget/common_widgets.h"
#include "widget/svg_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

// ---- plaza door ----

void PlazaDoor::report(double offset)
{
    // Offsets of 30, 95 and 40 leave 95, so easing the finger back before letting go does not
    // cancel the opening.
    maxPullOffset = std::max(maxPullOffset, offset);
}

bool PlazaDoor::shouldOpen(ProviderContainer &container)
{
    // The comparison is strict: a pull of exactly 80 still reloads, 80.5 opens. Without an
    // installed opener the answer is false however far the pull went.
    return bool(container.read(plazaOpenerSeam)) && maxPullOffset > kOpenOffset;
}

void PlazaDoor::opened()
{
    // Kept for the process: pages come and go, the recorded pull is the tab's.
    static std::unique_ptr<TimerHandle> reset;
    // The callback captures nothing, so it can fire after the page that opened the plaza is gone.
    // Until it fires the recorded pull stays as it was, and shouldOpen keeps answering true.
    reset = Platform<Clock>::get().singleShot(kResetAfter, [] { maxPullOffset = 0; });
}

// ---- system entry ----

SystemFileWidget::SystemFileWidget(FolderHandle entry, QWidget *parent) : QWidget(parent), m_entry(std::move(entry))
{
    setObjectName(QStringLiteral("systemFile"));
    // Equal to the height in sizeHint; paintEvent centres both the picture and the text block in
    // it.
    setFixedHeight(77);
    // Needed for keyPressEvent to be reached by Tab or click, and for the focus fill in paintEvent
    // to show.
    setFocusPolicy(Qt::StrongFocus);
    // The title is painted and not held by a child label, so assistive tools get it from here.
    setAccessibleName(m_entry->getFileTitle());
}

void SystemFileWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the entry and released outside does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void SystemFileWidget::keyPressEvent(QKeyEvent *event)
{
    // Return and the keypad's Enter are separate keys in Qt. Other keys go to the base class,
    // which lets them travel on to the parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        Q_EMIT tapped();
    else
        QWidget::keyPressEvent(event);
}

void SystemFileWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus())
        p.fillRect(rect(), ThemeLook::focusRowFill(palette()));
    // At the fixed height of 77 the top is (77 - 50) / 2 = 13.
    const QRect pic(16, (height() - 50) / 2, 50, 50);
    const QPixmap &pm = CloudFileRowDelegate::listPicture(
        CloudFileUtils::defaultImageAsset(m_entry->fileType(), m_entry->getFileTitle(), true));
    if (!pm.isNull())
        p.drawPixmap(pic, pm);
    const QColor primary = palette().color(QPalette::Highlight);
    p.setPen(Qt::NoPen);
    p.setBrush(primary);
    // The dot covers the picture's top left corner, so it has to be painted after the pixmap.
    p.drawEllipse(QRectF(pic.left(), pic.top(), 10, 10));
    // QRect::right() is left + width - 1, here 65, so the text starts at x = 77. In a widget 300
    // wide that leaves 300 - 77 - 16 = 207 for it; the floor of 10 keeps the width positive in a
    // very narrow one.
    const int left = pic.right() + 12;
    const int width = std::max(10, this->width() - left - 16);
    const QFont titleFont = Styles::cloudFileTitleStyle(this);
    const int titleH = QFontMetrics(titleFont).height();
    const QFontMetrics fm(font());
    // The detail line is as tall as the larger of its text and its icon, so neither is cut off.
    const int detailH = std::max(fm.height(), CloudFileRowDelegate::kIconSize);
    // Titles of the service are plain text: at most two lines, the second cut with an ellipsis.
    const ElidedLines title = elideLines(m_entry->getFileTitle(), titleFont, width, 2);
    // Title lines, a gap of 4 and the detail line are centred as one block. With a title height of
    // 20 and a detail height of 16, one line gives 40 and starts at y = 18, two lines give 60 and
    // start at y = 8.
    const int blockH = int(title.lines.size()) * titleH + 4 + detailH;
    int y = (height() - blockH) / 2;
    p.setFont(titleFont);
    p.setPen(palette().color(QPalette::Text));
    for (const QString &line : title.lines) {
        p.drawText(QRect(left, y, width, titleH), Qt::AlignLeft | Qt::TextSingleLine, line);
        y += titleH;
    }
    y += 4;
    const int icon = CloudFileRowDelegate::kIconSize;
    // The icon is rendered at the screen's pixel ratio, so it stays sharp on high-density
    // displays.
    p.drawPixmap(QRect(left, y + (detailH - icon) / 2, icon, icon),
                 SvgWidget::render(QStringLiteral("assets/svg/system_update.svg"), QSize(icon, icon), primary,
                                   devicePixelRatioF()));
    // The painter still carries the title font. The detail must be drawn with font(), the one fm
    // measured, or the elided text would not match its space.
    p.setFont(font());
    p.setPen(QColor(0x99, 0x99, 0x99));
    const QString detail = TimeUtils::timeToString(m_entry->getCreateTime()) + QStringLiteral("  ")
        + FileUtils::filesize(m_entry->getFileLength());
    // The rectangle and the eliding use the same width, what is left after the icon and its gap of
    // 4; change both together.
    p.drawText(QRect(left + icon + 4, y, width - icon - 4, detailH), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fm.elidedText(detail, Qt::ElideRight, width - icon - 4));
}

// ---- page ----

namespace {

// The "+" of the tab: uploads and link tasks for the main folders, or a new folder at the top.
QCoro::Task<> addTask(QPointer<QWidget> page)
{
    if (!page)
        co_return;
    // The page can be destroyed while the sheet is open, which is why the QPointer is tested again
    // afterwards. An empty result or an action other than newFolder ends the task here.
    const std::optional<AddTaskDialogAction> chosen = co_await showBottomAddTaskDialog(page, nullptr, true);
    if (page && chosen && *chosen == AddTaskDialogAction::newFolder)
        co_await showBottomNewCreateCloudFolderDialog(page, nullptr);
}

} // namespace

MainFilePage::MainFilePage(QWidget *parent)
    : PagedListPage(parent), m_model(new CloudFileListModel(this)), m_selection(new CloudFileSelection(m_model, this))
{
    // The selection is built from m_model in the initializer list. Members are initialized in
    // declaration order, so m_model has to stay declared before m_selection.
    setObjectName(QStringLiteral("mainFilePage"));
}

QWidget *MainFilePage::makeHeader()
{
    // Search (the search page) and "+" (the add-task sheet).
    auto *search = appbarAction(this, QStringLiteral("searchButton"), QStringLiteral("assets/svg/search.svg"),
                                Localization::i18n(QStringLiteral("搜索")));
    connect(search, &QToolButton::clicked, this,
            [this] { spawn(container().read(rootRouter)->push(QStringLiteral("/search"))); });
    auto *plus = appbarAction(this, QStringLiteral("addTask"), QStringLiteral("assets/svg/add.svg"),
                              Localization::i18n(QStringLiteral("addToCloudDisk")));
    // The raw pointer becomes a QPointer in addTask's parameter, which lives in the coroutine and
    // turns null if the page goes.
    connect(plus, &QToolButton::clicked, this, [this] { spawn(addTask(this)); });
    return defaultAppbar(this, QStringLiteral("file"), {.actions = {search, plus}});
}

QWidget *MainFilePage::makeList(PullToRefreshList *&pull)
{
    m_list = new CloudFileList(m_model, m_selection);
    m_list->setOptions({.showStatusIcon = false, .dividers = true, .longPressSelection = false, .hasMore = true});
    m_list->setOnTap([this](CloudFileRow row) { openRow(row); });
    m_list->setOnMore([this](CloudFileRow row, QPoint) { openSheet(row); });
    pull = m_list->pull();
    // This header is what feeds PlazaDoor::report. It is installed on the same condition that
    // shouldOpen tests, the presence of an opener.
    if (container().read(plazaOpenerSeam))
        pull->setHeader(new CustomHeader([](double offset) { PlazaDoor::report(offset); }));
    // The system entries stand inside the pull area, under its header: a drag on them pulls too.
    m_systemBox = new QWidget;
    m_systemBox->setObjectName(QStringLiteral("systemEntries"));
    auto *systems = new QVBoxLayout(m_systemBox);
    systems->setContentsMargins(0, 0, 0, 0);
    systems->setSpacing(0);
    pull->setLeading(m_systemBox);

    // Rows the provider already holds are shown straight away, and the subscription below follows
    // later publishes. This has to come after m_systemBox and its layout exist, because showRows
    // adds widgets to them.
    showRows(container().notifier(mianFolderCloudFileProvider).state());
    m_rows = container().listen(mianFolderCloudFileProvider,
                                [this](const QList<FolderHandle> *, const QList<FolderHandle> &rows) {
                                    // Rows go in before the paging state, so the list is already
                                    // filled when the placeholder gives way to it.
                                    showRows(rows);
                                    showPaging(paging());
                                });
    return m_list;
}

void MainFilePage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    // Stored before buildPage because showsHeader and paging both read it; set later, they would
    // answer for the previous build.
    m_signedIn = ref.watch(userProvider).has_value();
    // Signed out: the loading placeholder alone.
    buildPage(context, paging());
    // The first build with a user loads the list (once per screen). Effects run inside this
    // page's own build.
    context.useEffect(
        [this, signedIn = m_signedIn] {
            // m_loaded is not reset on sign-out, so signing in again on the same page does not
            // start a second first load.
            if (signedIn && !m_loaded) {
                m_loaded = true;
                spawn(firstLoad());
            }
            return std::function<void()>();
        },
        {QVariant(m_signedIn)});
}

GuardedTask<> MainFilePage::firstLoad()
{
    // The flag is set before showPaging and cleared before the next one, since paging() derives
    // the placeholder from it. If the reply brings rows, the subscription shows them while the
    // flag is still set, because paging() also asks for an empty list; an empty reply keeps the
    // placeholder until the flag is cleared.
    m_firstLoading = true;
    showPaging(paging());
    QCoro::Task<RefreshResult> loading = fetchFirst();
    const RefreshResult result = co_await std::move(loading);
    m_firstLoading = false;
    showPaging(paging());
    // Without a reply: the toast, and the empty placeholder that a pull asks again over.
    firstPageEnded(result);
}

PagedListPage::Paging MainFilePage::paging() const
{
    // The user's list shows even without rows of its own when system entries stand over it.
    const auto &root = container().notifier(mianFolderCloudFileProvider);
    // Rows the holder already has (a page made again over a loaded root) show while it reloads.
    const bool loadingFirst = m_firstLoading && root.state().isEmpty();
    // Emptiness is judged on the whole root state, not on the model: two system entries and no
    // user rows give empty = false. While signed out, loading is true whatever the provider holds.
    return {.loading = !m_signedIn || loadingFirst, .noMore = root.noMore, .empty = root.state().isEmpty()};
}

void MainFilePage::showRows(const QList<FolderHandle> &rows)
{
    QList<CloudFileRow> user;
    QList<qint64> order;
    QList<FolderHandle> system;
    for (const FolderHandle &h : rows) {
        // Both groups keep the order of the reply among themselves, and order collects the ids of
        // the user's rows alone.
        if (h->getFileLevel() == qint64(FileLevel::system)) {
            system.push_back(h);
        } else {
            user.push_back(h);
            order.push_back(h->getFileId());
        }
    }
    // The model learns the reply's order before it receives the rows that are to stand in it.
    m_model->setOrder(CloudFileListModel::replyOrder(order));
    m_model->setRows(user);
    // Records replaced inside their handles (rename, star) repaint in place.
    for (const qint64 id : std::as_const(order))
        m_model->rowChanged(id);
    // The widgets are rebuilt on every publish, even one that touched user rows alone. They are
    // deleted at once, so the list must be cleared with them and no SystemFileWidget pointer may
    // be kept across a publish.
    qDeleteAll(m_systemRows);
    m_systemRows.clear();
    for (const FolderHandle &h : system) {
        auto *w = new SystemFileWidget(h, m_systemBox);
        // The lambda holds the handle, not the widget, and installSystemEntry takes it by value.
        // An open dialog therefore keeps its entry when a refresh deletes the widget.
        connect(w, &SystemFileWidget::tapped, this, [this, h] { spawn(installSystemEntry(h)); });
        m_systemBox->layout()->addWidget(w);
        m_systemRows.push_back(w);
    }
}

void MainFilePage::onSheetResult(const FolderHandle &entry, CloudFileOperationAction action, const QString &value)
{
    // Each edit below changes the provider's local list and publishes it, so showRows runs again
    // without a new request.
    auto &root = container().notifier(mianFolderCloudFileProvider);
    switch (action) {
    case CloudFileOperationAction::rename:
        root.updateName(entry->getFileId(), value);
        break;
    case CloudFileOperationAction::delete_:
    case CloudFileOperationAction::move:
        // A moved entry leaves this list just as a deleted one does. Removal goes by file id, so
        // it still works if a refresh has replaced the handle since the sheet opened.
        root.remove(entry);
        break;
    case CloudFileOperationAction::star:
        // This toggles the star and does not set a given value: 1 becomes 0 and anything else
        // becomes 1. Reporting the same action twice would undo it.
        root.updatesStar({entry->getFileId()});
        break;
    case CloudFileOperationAction::error:
        // For an error, value carries the message to show, where for a rename it carries the new
        // title.
        AppUtils::toast(this, value);
        break;
    default:
        break;
    }
}

FolderHandle MainFilePage::handleOf(const CloudFileRow &row) const
{
    // The root rows are the holder's handles: the page gets the very handle.
    for (const FolderHandle &h : container().notifier(mianFolderCloudFileProvider).state())
        if (h.get() == row.get())
            return h;
    return nullptr;
}

void MainFilePage::openSheet(const CloudFileRow &row)
{
    const FolderHandle handle = handleOf(row);
    if (!handle)
        return;
    // The sheet may report after the page closed.
    QPointer<MainFilePage> self(this);
    // The handle is captured by value, so the entry outlives a refresh that drops it from the list
    // while the sheet is open.
    auto report = [self, handle](CloudFileOperationAction action, std::any value) {
        if (self)
            self->onSheetResult(handle, action, sheetValueText(value));
    };
    spawn(showBottomTaskEntityOperationDialog(this, row, std::move(report)));
}

void MainFilePage::openRow(const CloudFileRow &row)
{
    if (row->fileType() != FileType::folder) {
        // A video plays with the other videos among the user's entries.
        openCloudFileRow(this, container(), m_model->rows(), row);
        return;
    }
    const FolderHandle handle = handleOf(row);
    if (!handle)
        return;
    auto router = container().read(rootRouter);
    // The file level picks the route, and the handle travels with the push as its argument, which
    // is why the lookup has to succeed first.
    const QString to = handle->getFileLevel() == qint64(FileLevel::familyDisk) ? QStringLiteral("/myFamilyDiskChild")
                                                                               : QStringLiteral("/file/fileChild");
    spawn(router->push(to, handle));
}

GuardedTask<> MainFilePage::installSystemEntry(FolderHandle entry)
{
    DialogOptions options;
    // The dialog shows the entry's texts as plain text.
    options.title = Localization::fill(Localization::i18n(QStringLiteral("是否安装%s")), {entry->getFileTitle()});
    options.message = recordOf(*entry).sutitle;
    const OkCancelResult answer = co_await showOkCancelAlertDialog(this, std::move(options));
    // Any answer but ok leaves the entry alone; nothing has been requested up to this point.
    if (answer != OkCancelResult::ok)
        co_return;
    auto disk = container().read(cloudDiskViewModelProvider);
    co_await disk->addAwiatDownloadTask(this, entry, CloudFileRef());
}

bool MainFilePage::pullTakenOver()
{
    // False hands the pull back to the normal reload. Otherwise the opener runs first, and the
    // countdown that clears the recorded pull starts after it.
    if (!PlazaDoor::shouldOpen(container()))
        return false;
    container().read(plazaOpenerSeam)(this);
    PlazaDoor::opened();
    return true;
}

QCoro::Task<RefreshResult> MainFilePage::pullRefresh()
{
    // The shared pointer keeps the provider's notifier alive across the wait, as its state is read
    // afterwards.
    auto root = container().notifierPtr(mianFolderCloudFileProvider);
    QCoro::Task<RefreshResult> reloading = fetchFirst();
    const RefreshResult result = co_await std::move(reloading);
    // The rows stay and the indicator closes normally; with nothing shown the failure is the
    // first page's.
    if (result == RefreshResult::fail && !root->state().isEmpty())
        co_return RefreshResult::success;
    co_return result;
}

QCoro::Task<RefreshResult> MainFilePage::fetchFirst()
{
    auto root = container().notifierPtr(mianFolderCloudFileProvider);
    try {
        // The root's refresh lets its exceptions through, so this is where a failed request
        // becomes a result. The rows are replaced only after a reply, so a failure leaves them
        // untouched.
        co_return co_await root->refresh();
    } catch (const RequestCancelled &) {
        // A cancellation goes on to the caller as an exception and is not reported as a failed
        // load.
        throw;
    } catch (const std::exception &) {
    }
    co_return RefreshResult::fail;
}

QCoro::Task<RefreshResult> MainFilePage::fetchNext()
{
    // The refresh replaces the whole list, so a pull-up brings in no duplicates.
    return fetchFirst();
}

} // namespace qv
