/*
 * Turns the text of one field into either a browser visit or a new value of searchTitleProvider,
 * and lists the rows searchCloudFilesProvider publishes. buildWidget() watches the configuration,
 * asks for it while there is none and makes the site and hot cards when it has come. Published
 * rows pass through showResults() first and paging() second, because paging() reads the flags
 * showResults() sets. showSections() keeps the cards and the clear button in step with the field
 * and the stored history, so code that changes the history has to call it afterwards.
 */
#include "ui/search/search_page.h"

#include "build_config.h"
#include "databases/settings.h"
#include "framework/async.h"
#include "i18n/localization.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"
#include "ui/file/file_operation_sheet.h"
#include "ui/file/folder_pages.h"
#include "ui/header/default_appbar.h"
#include "ui/home/main_home_view_model.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "ui/user/user_center_holders.h"
#include "widget/flow_layout.h"
#include "widget/svg_widget.h"
#include "widget/ximage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace qv {

namespace {

QLabel *heading(const QString &key, QWidget *parent)
{
    auto *l = new QLabel(Localization::i18n(key), parent);
    l->setObjectName(QStringLiteral("searchHeading"));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// A small card; service texts show as typed.
QPushButton *card(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    // QPushButton takes a single & as a shortcut mark, so "A&B" would lose it; doubled, it shows
    // as typed. The accessible name gets the plain text.
    b->setText(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    b->setAccessibleName(text);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 4px; padding: 4px 10px;"
                                    " background: palette(alternate-base); text-align: left; }"));
    return b;
}

} // namespace

SearchPage::SearchPage(QWidget *parent)
    : PagedListPage(parent), m_model(new CloudFileListModel(this)), m_selection(new CloudFileSelection(m_model, this))
{
    setObjectName(QStringLiteral("searchPage"));
}

QUrl SearchPage::hotSearchUrl(const QString &title)
{
    QUrl url(QString::fromUtf8(build::kWebSearchUrl));
    // Starts from the query the base address already has, so setQuery() adds "wd" to it instead of
    // dropping it. The title "C&A" ends up as wd=C%26A.
    QUrlQuery query(url);
    // Fully encoded, so "&", "#" or "+" in a title stay part of it.
    query.addQueryItem(QStringLiteral("wd"), QString::fromLatin1(QUrl::toPercentEncoding(title)));
    url.setQuery(query);
    return url;
}

bool SearchPage::_openWeb(const QString &text)
{
    const QUrl url(text);
    // Only web addresses: the service's and the user's texts could name files or other handlers.
    const QString scheme = url.scheme().toLower();
    // Text without a scheme, a scheme such as file, and a web scheme with no host after it all end
    // here.
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        || url.host().isEmpty())
        return false;
    Platform<UrlOpener>::get().openUrl(url);
    return true;
}

int SearchPage::pageState() const
{
    return m_configured ? 1 : 0;
}

// Loading is tested first, since m_resultsEmpty still holds the previous answer while new rows are
// awaited.
int SearchPage::resultsState() const
{
    return m_resultsLoading ? 0 : m_resultsEmpty ? 1 : 2;
}

QList<QPushButton *> SearchPage::historyCards() const
{
    return m_sections ? m_sections->findChildren<QPushButton *>(QStringLiteral("historyCard")) : QList<QPushButton *>();
}

QList<QPushButton *> SearchPage::siteCards() const
{
    return m_sections ? m_sections->findChildren<QPushButton *>(QStringLiteral("siteCard")) : QList<QPushButton *>();
}

QList<QPushButton *> SearchPage::hotCards() const
{
    return m_sections ? m_sections->findChildren<QPushButton *>(QStringLiteral("hotCard")) : QList<QPushButton *>();
}

QWidget *SearchPage::makeHeader()
{
    auto *top = new QWidget(this);
    auto *column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);

    // Search bar.
    auto *bar = new QWidget(top);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 12, 8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    setThemedIcon(back, QStringLiteral("assets/svg/back.svg"), QSize(24, 24));
    back->setAutoRaise(true);
    back->setAccessibleName(Localization::i18n(QStringLiteral("返回")));
    connect(back, &QToolButton::clicked, this, [this] { appbarPop(this); });
    m_field = new QLineEdit(bar);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setPlaceholderText(Localization::i18n(QStringLiteral("搜索或输入网页")));
    m_field->setAccessibleName(m_field->placeholderText());
    m_clear = new QToolButton(bar);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    setThemedIcon(m_clear, QStringLiteral("assets/svg/close.svg"), QSize(20, 20));
    m_clear->setAutoRaise(true);
    m_clear->setAccessibleName(Localization::i18n(QStringLiteral("清空")));
    m_clear->setVisible(false);
    row->addWidget(back);
    row->addWidget(m_field, 1);
    row->addWidget(m_clear);
    column->addWidget(bar);
    // textChanged also fires for setText() and clear(), so history cards and clearField() come
    // through here too. Typing only switches the sections; the search waits for Enter.
    connect(m_field, &QLineEdit::textChanged, this, [this] { showSections(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { spawn(submit()); });
    connect(m_clear, &QToolButton::clicked, this, [this] { clearField(); });

    // History, sites and hot searches while the field is empty.
    m_sections = new QWidget(top);
    m_sections->setObjectName(QStringLiteral("searchSections"));
    auto *sections = new QVBoxLayout(m_sections);
    sections->setContentsMargins(16, 0, 16, 8);
    // Heading, clear button and cards share one box, so an empty history hides them with a single
    // call.
    m_historyBox = new QWidget(m_sections);
    auto *historyColumn = new QVBoxLayout(m_historyBox);
    historyColumn->setContentsMargins(0, 0, 0, 0);
    auto *historyHead = new QHBoxLayout;
    historyHead->addWidget(heading(QStringLiteral("搜索记录"), m_historyBox), 1);
    auto *clearHistoryButton = new QPushButton(Localization::i18n(QStringLiteral("清空历史记录")), m_historyBox);
    clearHistoryButton->setObjectName(QStringLiteral("clearHistoryButton"));
    clearHistoryButton->setFlat(true);
    clearHistoryButton->setAccessibleName(clearHistoryButton->text());
    connect(clearHistoryButton, &QPushButton::clicked, this, [this] { spawn(clearHistory()); });
    historyHead->addWidget(clearHistoryButton);
    historyColumn->addLayout(historyHead);
    auto *historyCards = new QWidget(m_historyBox);
    m_history = new FlowLayout(historyCards);
    historyColumn->addWidget(historyCards);
    sections->addWidget(m_historyBox);
    sections->addWidget(heading(QStringLiteral("站点推荐"), m_sections));
    auto *siteCards = new QWidget(m_sections);
    m_sites = new FlowLayout(siteCards);
    sections->addWidget(siteCards);
    sections->addWidget(heading(QStringLiteral("热门搜索"), m_sections));
    auto *hotCards = new QWidget(m_sections);
    m_hot = new FlowLayout(hotCards);
    sections->addWidget(hotCards);
    column->addWidget(m_sections);
    return top;
}

QWidget *SearchPage::makeEmpty()
{
    return new QWidget;
}

QWidget *SearchPage::makeList(PullToRefreshList *&pull)
{
    m_list = new CloudFileList(m_model, m_selection);
    m_list->setOptions({.showStatusIcon = false, .dividers = true, .longPressSelection = false, .hasMore = true});
    m_list->setOnTap([this](CloudFileRow r) { openRow(r); });
    m_list->setOnMore([this](CloudFileRow r, QPoint) { moreRow(r); });
    pull = m_list->pull();
    m_rows = container().listen(searchCloudFilesProvider, [this](const SearchRows *, const SearchRows &rows) {
        showResults(rows);
        showPaging(paging());
    });
    showResults(container().read(searchCloudFilesProvider));
    return m_list;
}

void SearchPage::buildWidget(BuildContext &context, WidgetRef &ref)
{
    const std::optional<SearchConfigData> config = ref.watch(searchConfigDataProvider);
    // Set before buildPage(), because paging() and showsHeader() both read it.
    m_configured = config.has_value();
    buildPage(context, paging());
    // The configuration is asked for after a build that found none (effects run inside this
    // page's own build).
    context.useEffect(
        [this, missing = !config] {
            // The effect's key is only whether a configuration exists, so a rebuild that still
            // finds none does not ask again.
            if (missing)
                spawn(container().read(mainHomeViewModelProvider)->loadSearchConfig());
            return std::function<void()>();
        },
        {QVariant(config.has_value())});
    if (!config)
        return;
    // Cards are made again only when the configuration changed.
    const QString shown = config->toString();
    if (shown != m_configShown) {
        m_configShown = shown;
        m_sites->clear();
        for (const HttpData &site : config->httpData) {
            auto *b = card(site.title, "siteCard", m_sites->parentWidget());
            auto *picture = new Ximage(site.img, 20, 20, BoxFit::cover, 0, FileType::image, b);
            // The picture is 20 px wide and starts at 6, so it ends at 26; the 30 px of left
            // padding leaves 4 px before the title. The rule is appended after the card's own
            // style and so wins over its 10 px on that side.
            picture->move(6, 4);
            b->setStyleSheet(b->styleSheet() + QStringLiteral("QPushButton { padding-left: 30px; }"));
            // The click comes after this build, so the lambda holds its own copy: site refers into
            // the local config.
            const QString url = site.url;
            connect(b, &QPushButton::clicked, this, [url] { _openWeb(url); });
            m_sites->addWidget(b);
        }
        m_hot->clear();
        for (const HotSearchTitleData &hot : config->hotSearchTitle) {
            auto *b = card(hot.title, "hotCard", m_hot->parentWidget());
            // A hot title goes straight to the web search page; it neither fills the field nor
            // enters the history.
            const QString title = hot.title;
            connect(b, &QPushButton::clicked, this,
                    [title] { Platform<UrlOpener>::get().openUrl(hotSearchUrl(title)); });
            m_hot->addWidget(b);
        }
    }
    showSections();
}

void SearchPage::showSections()
{
    if (!m_sections)
        return;
    const bool empty = m_field->text().isEmpty();
    m_clear->setVisible(!empty);
    m_sections->setVisible(empty);
    const QStringList history = Settings::searchHistory();
    m_historyBox->setVisible(!history.isEmpty());
    // m_historyShown starts without a value, which equals no list, so the first call goes on even
    // for an empty history. After that the cards are remade only when the list differs, not on
    // each typed letter.
    if (m_historyShown == history)
        return;
    m_historyShown = history;
    m_history->clear();
    for (const QString &entry : history) {
        auto *b = card(entry, "historyCard", m_history->parentWidget());
        // setText() runs showSections() through textChanged. The click adds nothing to the
        // history, so the comparison above holds and the card whose signal is being handled is not
        // cleared away.
        connect(b, &QPushButton::clicked, this, [this, entry] {
            m_field->setText(entry);
            _startSearch(entry);
            showSections();
        });
        m_history->addWidget(b);
    }
}

void SearchPage::showResults(const SearchRows &rows)
{
    m_resultsLoading = !rows;
    // Without rows the model and m_resultsEmpty keep their previous contents; only the loading
    // flag changes.
    if (!rows)
        return;
    m_order.show(*m_model, *rows);
    m_resultsEmpty = rows->isEmpty();
}

// Waiting for the configuration and waiting for a title's first page both show as loading.
PagedListPage::Paging SearchPage::paging() const
{
    // Pull-ups are always offered: only an empty page ends a search's paging, and the pull-up
    // that got it says so.
    return {.loading = !m_configured || m_resultsLoading, .noMore = false, .empty = m_resultsEmpty};
}

GuardedTask<> SearchPage::submit()
{
    const QString text = m_field->text();
    co_await Settings::addSearchHistory(text);
    // The field is read again after the wait: if "ab" became "abc" while the history was being
    // stored, "ab" went to the history and "abc" is searched, the same text params() would send.
    _startSearch(m_field->text());
    showSections();
}

// A web address leaves the title, and so the results, as they were. Other text, an empty one
// included, becomes the title; no fetch is called from here.
void SearchPage::_startSearch(const QString &text)
{
    if (text.startsWith(QStringLiteral("http://")) || text.startsWith(QStringLiteral("https://"))) {
        _openWeb(text);
        return;
    }
    container().notifier(searchTitleProvider).setState(text);
}

void SearchPage::clearField()
{
    container().notifier(searchTitleProvider).setState(QString());
    m_field->clear();
    m_field->clearFocus();
    // An already empty field emits no textChanged on clear(), so the sections are refreshed here
    // as well.
    showSections();
}

GuardedTask<> SearchPage::clearHistory()
{
    // The overload with a list stores it. showSections() has to wait for that, since it reads the
    // history back and could otherwise still find the old entries.
    QCoro::Task<bool> storing = Settings::searchHistory(QStringList());
    co_await std::move(storing);
    showSections();
}

Json SearchPage::params() const
{
    return Json{{"title", m_field->text().toStdString()}};
}

QCoro::Task<RefreshResult> SearchPage::fetchFirst()
{
    // The holder of the title shown now; a later title's holder replaces it.
    auto holder = container().notifierPtr(searchCloudFilesProvider);
    // Awaited here instead of returned as a task, so that holder stays in this coroutine's frame
    // until the refresh ends.
    co_return co_await holder->refresh(params());
}

QCoro::Task<RefreshResult> SearchPage::fetchNext()
{
    auto holder = container().notifierPtr(searchCloudFilesProvider);
    co_return co_await holder->loadMore(params());
}

void SearchPage::openRow(const CloudFileRow &row)
{
    if (row->fileType() == FileType::folder) {
        auto router = container().read(rootRouter);
        spawn(router->push(QStringLiteral("/file/fileChild"), makeFolderHandle(recordOf(*row))));
        return;
    }
    auto opener = container().read(openCloudFileExecutorProvider);
    // Videos have no path of their own here: openFile() gets each row that is not a folder.
    spawn(opener->openFile(this, row));
}

void SearchPage::moreRow(const CloudFileRow &row)
{
    m_field->clearFocus();
    const FileOperationSheet::Open open = container().read(fileOperationSheetOpenSeam);
    if (!open)
        return;
    // The sheet may report after the page closed.
    QPointer<SearchPage> self(this);
    open(this, row, {CloudFileOperationAction::delete_, CloudFileOperationAction::download},
         [self, row](CloudFileOperationAction action, QString) {
             if (self)
                 self->onSheetResult(row, action);
         });
}

void SearchPage::onSheetResult(const CloudFileRow &row, CloudFileOperationAction action)
{
    // Of the two actions offered, only deleting changes the list. The holder is looked up now, so
    // the row is removed from the current title's results, even if the search changed while the
    // sheet was open.
    if (action == CloudFileOperationAction::delete_)
        container().notifierPtr(searchCloudFilesProvider)->remove(row);
}

} // namespace qv
