// The search page ("/search"): a field that searches titles (or opens a typed web address), the
// stored history as wrapping cards, the recommended sites and the hot searches (both from the
// search configuration) while the field is empty, and the results below. Until the
// configuration came the page shows the loading placeholder alone.
#pragma once

#include "framework/guarded_task.h"
#include "framework/state.h"
#include "ui/file/cloud_file_list.h"
#include "ui/search/search_view_model.h"
#include "widget/paged_list_page.h"

#include <QCoro/QCoroTask>
#include <QUrl>

class QLineEdit;
class QPushButton;
class QToolButton;
class QLabel;

namespace qv {

class FlowLayout;

class SearchPage : public PagedListPage
{
    Q_OBJECT
public:
    explicit SearchPage(QWidget *parent = nullptr);

    // The address a hot title opens: the web search page with the title as "wd".
    static QUrl hotSearchUrl(const QString &title);
    // Opens text in the browser when it is an http or https address; false otherwise.
    static bool _openWeb(const QString &text);

    // Enter in the field: the history takes the text, then the search starts.
    GuardedTask<> submit();
    void _startSearch(const QString &text);
    void clearField();
    GuardedTask<> clearHistory();

    QLineEdit *field() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }
    QWidget *sections() const { return m_sections; }
    QList<QPushButton *> historyCards() const;
    QList<QPushButton *> siteCards() const;
    QList<QPushButton *> hotCards() const;
    CloudFileListModel *model() const { return m_model; }
    CloudFileList *list() const { return m_list; }
    // 0 the configuration is loading, 1 the page.
    int pageState() const;
    // The results area: 0 progress, 1 nothing, 2 the rows.
    int resultsState() const;

    // The "more" of a result: the operation sheet with delete and download.
    void moreRow(const CloudFileRow &row);
    void onSheetResult(const CloudFileRow &row, CloudFileOperationAction action);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    // The search bar with the sections under it.
    QWidget *makeHeader() override;
    // The style's gap over the results, as this screen has always had.
    int headerSpacing() const override { return -1; }
    // No results: the area stays blank.
    QWidget *makeEmpty() override;
    QWidget *makeList(PullToRefreshList *&pull) override;
    // Nothing is asked before the first search (the configuration is the page's own effect).
    void startLoading() override { }
    // The field's title again, and its next page.
    QCoro::Task<RefreshResult> fetchFirst() override;
    QCoro::Task<RefreshResult> fetchNext() override;
    // No search bar before the configuration came.
    bool showsHeader() const override { return m_configured; }

private:
    void showSections();
    void showResults(const SearchRows &rows);
    Paging paging() const;
    // The search's parameters: the field's text now.
    Json params() const;
    void openRow(const CloudFileRow &row);

    bool m_configured = false; // the configuration came (the page shows)
    bool m_resultsLoading = false; // the first page of a title is on its way
    bool m_resultsEmpty = true;
    QLineEdit *m_field = nullptr;
    QToolButton *m_clear = nullptr;
    QWidget *m_sections = nullptr;
    QWidget *m_historyBox = nullptr;
    FlowLayout *m_history = nullptr;
    FlowLayout *m_sites = nullptr;
    FlowLayout *m_hot = nullptr;
    CloudFileListModel *m_model;
    CloudFileSelection *m_selection;
    CloudFileList *m_list = nullptr;
    ProviderSubscription m_rows;
    EndsOrder m_order;
    QString m_configShown; // the text form of the configuration the cards were made from
    std::optional<QStringList> m_historyShown;
};

} // namespace qv
