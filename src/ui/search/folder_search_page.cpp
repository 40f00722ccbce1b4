/*
 * Lists either the rows handed over at construction or the results of a title search limited to
 * one folder, both through the same model. Enter runs submit(), the holder publishes its rows, and
 * the subscription made in makeList() carries them to the model. m_showingResults tells which
 * source the model holds: the first results replace the whole list through showRows(), later ones
 * are applied as increments. buildWidget() has to fetch m_holder first, since paging(), submit()
 * and the fetch methods use it without a check.
 */
#include "ui/search/folder_search_page.h"

#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/row_text.h"
#include "i18n/localization.h"
#include "router/navigation_ext.h"
#include "ui/file/file_operation_sheet.h"
#include "ui/file/folder_pages.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "widget/placeholder_widgets.h"
#include "widget/svg_widget.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

// Members are set up in the order the header declares them, so m_model has to stay declared before
// m_selection, which is built from it.
CloudFileFolderSearchChildPage::CloudFileFolderSearchChildPage(FolderHandle folder, QList<CloudFileRow> cloudFiles,
                                                               QWidget *parent)
    : CloudFileSearchDelegate(parent), m_folder(std::move(folder)), m_handed(std::move(cloudFiles)),
      m_model(new CloudFileListModel(this)), m_selection(new CloudFileSelection(m_model, this))
{
    setObjectName(QStringLiteral("folderSearchPage"));
}

QWidget *CloudFileFolderSearchChildPage::buildLeading()
{
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("backButton"));
    setThemedIcon(back, QStringLiteral("assets/svg/back.svg"), QSize(24, 24));
    back->setAutoRaise(true);
    back->setAccessibleName(Localization::i18n(QStringLiteral("返回")));
    connect(back, &QToolButton::clicked, this, [this] { spawn(NavigationExt::cpop(this)); });
    return back;
}

QList<QWidget *> CloudFileFolderSearchChildPage::buildActions(QLineEdit *field)
{
    m_clear = new QToolButton;
    m_clear->setObjectName(QStringLiteral("clearButton"));
    setThemedIcon(m_clear, QStringLiteral("assets/svg/close.svg"), QSize(20, 20));
    m_clear->setAutoRaise(true);
    m_clear->setAccessibleName(Localization::i18n(QStringLiteral("清空")));
    // Fades in and out with the text; stays where it is (and clickable) while invisible.
    auto *fade = new QGraphicsOpacityEffect(m_clear);
    fade->setOpacity(0);
    m_clear->setGraphicsEffect(fade);
    auto *animation = new QPropertyAnimation(fade, "opacity", m_clear);
    animation->setDuration(500);
    connect(field, &QLineEdit::textChanged, m_clear, [fade, animation](const QString &text) {
        const double to = text.isEmpty() ? 0 : 1;
        // qFuzzyCompare is no use against zero, so both sides are raised by one: a second letter
        // typed at opacity 1 compares 2 with 2 and starts nothing.
        if (qFuzzyCompare(fade->opacity() + 1, to + 1))
            return;
        animation->stop();
        // Starting from the opacity reached so far avoids a jump: if the text goes when the
        // fade-in stands at 0.4, the button fades from 0.4 to 0.
        animation->setStartValue(fade->opacity());
        animation->setEndValue(to);
        animation->start();
    });
    // Only the text is cleared; results already shown stay until the next search.
    connect(m_clear, &QToolButton::clicked, field, &QLineEdit::clear);
    return {m_clear};
}

QWidget *CloudFileFolderSearchChildPage::buildResults()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(boundedText(Localization::i18n(m_folder->getFileTitle())), box);
    caption->setObjectName(QStringLiteral("folderCaption"));
    caption->setTextFormat(Qt::PlainText);
    caption->setContentsMargins(16, 4, 16, 4);
    column->addWidget(caption);
    m_list = new CloudFileList(m_model, m_selection, box);
    m_list->setOptions(
        {.showStatusIcon = false, .dividers = false, .longPressSelection = false, .hasMore = true, .showStar = false});
    m_list->setOnTap([this](CloudFileRow r) { openRow(r); });
    m_list->setOnMore([this](CloudFileRow r, QPoint) { moreRow(r); });
    column->addWidget(m_list, 1);
    return box;
}

QWidget *CloudFileFolderSearchChildPage::makeHeader()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 12, 8);
    m_field = new QLineEdit(bar);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(Localization::fill(Localization::i18n(QStringLiteral("搜索%s中的内容")),
                                                   {Localization::i18n(m_folder->getFileTitle())}));
    m_field->setAccessibleName(m_field->placeholderText());
    row->addWidget(buildLeading());
    row->addWidget(m_field, 1);
    for (QWidget *w : buildActions(m_field))
        row->addWidget(w);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { spawn(submit()); });
    return bar;
}

QWidget *CloudFileFolderSearchChildPage::makeList(PullToRefreshList *&pull)
{
    QWidget *results = buildResults();
    pull = m_list->pull();
    m_rows = container().listen(searchFolderChildProvider, [this](const SearchRows *, const SearchRows &next) {
        // Every publish reaches the model here, so results are applied as increments.
        if (next && m_showingResults)
            m_order.show(*m_model, *next);
        showRows();
    });
    return results;
}

void CloudFileFolderSearchChildPage::buildWidget(BuildContext &context, WidgetRef &)
{
    // Taken once and kept, as later builds run through here again; paging() below already needs
    // it.
    if (!m_holder)
        m_holder = container().notifierPtr(searchFolderChildProvider);
    buildPage(context, paging());
    showRows();
}

// Asks the holder rather than m_showingResults, which lags until showRows() has run; before the
// first build there is no holder and the answer is false.
bool CloudFileFolderSearchChildPage::showsResults() const
{
    return m_holder && m_holder->state().has_value();
}

// Picks the source for the model. Results already on show are left alone, because the listener has
// applied them; going from handed-over rows to results loads everything anew. Without results the
// handed-over rows are set each time, which is how edits to m_handed become visible.
void CloudFileFolderSearchChildPage::showRows()
{
    if (!m_holder)
        return;
    const SearchRows &results = m_holder->state();
    if (results && !m_showingResults) {
        m_order.reset(*results);
        m_model->setOrder(m_order.less());
        m_model->setRows(*results);
    } else if (!results) {
        m_order.reset(m_handed);
        m_model->setOrder(m_order.less());
        m_model->setRows(m_handed);
    }
    m_showingResults = results.has_value();
    showPaging(paging());
}

// The holder's noMore is read the other way round: with results, true there gives .noMore = false
// and pulls go on. An empty handed-over list does not count as empty, since .empty needs results.
PagedListPage::Paging CloudFileFolderSearchChildPage::paging() const
{
    const SearchRows &results = m_holder->state();
    // Pull-ups only over results, while a full page came last.
    return {
        .loading = m_holder->loading, .noMore = !(results && m_holder->noMore), .empty = results && results->isEmpty()};
}

Json CloudFileFolderSearchChildPage::params() const
{
    return Json{{"title", m_field->text().toStdString()}, {"folderId", m_folder->getFileId()}};
}

GuardedTask<RefreshResult> CloudFileFolderSearchChildPage::submit()
{
    auto holder = m_holder;
    // A QCoro task starts when it is called, so the refresh has already reached its first wait
    // when showRows() reads the holder's loading flag. Awaiting in the same line would leave no
    // moment to show that state.
    QCoro::Task<RefreshResult> running = holder->refresh(params());
    showRows(); // the loading placeholder while the first page comes
    const RefreshResult r = co_await std::move(running);
    showRows();
    co_return r;
}

QCoro::Task<RefreshResult> CloudFileFolderSearchChildPage::fetchFirst()
{
    return m_holder->refresh(params());
}

QCoro::Task<RefreshResult> CloudFileFolderSearchChildPage::fetchNext()
{
    return m_holder->loadMore(params());
}

// Changes go to both m_handed and the holder, as either may be what the list shows next. For a
// rename value is the new title, for a move or an error the message to show; a star ignores it.
void CloudFileFolderSearchChildPage::onSheetResult(const CloudFileRow &row, CloudFileOperationAction action,
                                                   const QString &value)
{
    // Rows are matched by file id, so a row object older than the one in the list still finds its
    // place.
    auto replaceHanded = [this](const CloudFileRow &next) {
        for (CloudFileRow &r : m_handed)
            if (r->getFileId() == next->getFileId())
                r = next;
    };
    switch (action) {
    case CloudFileOperationAction::delete_:
        // The file's row goes from what this screen shows, results or handed-over rows.
        m_handed.removeIf([&](const CloudFileRow &r) { return r->getFileId() == row->getFileId(); });
        m_holder->remove(row);
        break;
    case CloudFileOperationAction::rename:
    case CloudFileOperationAction::star: {
        const CloudFileRow next =
            action == CloudFileOperationAction::rename ? withTitle(row, value) : withStarFlipped(row);
        replaceHanded(next);
        m_holder->update(next);
        break;
    }
    case CloudFileOperationAction::move:
    case CloudFileOperationAction::error:
        AppUtils::toast(this, value);
        return;
    default:
        return;
    }
    // With results on show this only refreshes the paging state; otherwise it puts the changed
    // m_handed into the model.
    showRows();
}

void CloudFileFolderSearchChildPage::openRow(const CloudFileRow &row)
{
    if (row->fileType() == FileType::folder) {
        spawn(NavigationExt::to(this, new CloudFileChildsPage(makeFolderHandle(recordOf(*row)))));
        return;
    }
    auto opener = container().read(openCloudFileExecutorProvider);
    // A video is passed as a list of itself alone, so the other rows do not go with it.
    if (row->fileType() == FileType::video)
        spawn(opener->openVideos(this, {row}, 0));
    else
        spawn(opener->openFile(this, row));
}

void CloudFileFolderSearchChildPage::moreRow(const CloudFileRow &row)
{
    const FileOperationSheet::Open open = container().read(fileOperationSheetOpenSeam);
    if (!open)
        return;
    // The sheet may report after the page closed.
    QPointer<CloudFileFolderSearchChildPage> self(this);
    using A = CloudFileOperationAction;
    // row is captured by copy: the reference need not outlive this call, and the sheet may answer
    // later.
    open(this, row, {A::copy, A::delete_, A::star, A::shareSquare, A::move, A::download, A::rename},
         [self, row](CloudFileOperationAction action, QString value) {
             if (self)
                 self->onSheetResult(row, action, value);
         });
}

void showCloudFileFolderChildSearchPage(QWidget *context, FolderHandle folder, QList<CloudFileRow> cloudFiles)
{
    spawn(NavigationExt::to(context, new CloudFileFolderSearchChildPage(std::move(folder), std::move(cloudFiles))));
}

} // namespace qv
