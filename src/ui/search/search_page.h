// The search page ("/search"): a field that searches titles (or opens a typed web address), the
// stored history as wrapping cards, the recommended sites and the hot searches (both from the
// search configuration) while the field is empty, and the results below.
#pragma once

#include "framework/guarded_task.h"
#include "framework/refresh_controller.h"
#include "framework/state.h"
#include "framework/ui/base_state_widget.h"
#include "ui/file/cloud_file_list.h"
#include "ui/search/search_view_model.h"

#include <QCoro/QCoroTask>
#include <QUrl>

class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QLabel;

namespace qv {

class FlowLayout;

class SearchPage : public BaseStateWidget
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

private:
    void makeWidgets(BuildContext &context);
    void showSections();
    void showResults(const SearchRows &rows);
    void openRow(const CloudFileRow &row);
    GuardedTask<> refreshPulled();
    GuardedTask<> loadPulled();

    QStackedWidget *m_pageStack = nullptr;
    QLineEdit *m_field = nullptr;
    QToolButton *m_clear = nullptr;
    QWidget *m_sections = nullptr;
    QWidget *m_historyBox = nullptr;
    FlowLayout *m_history = nullptr;
    FlowLayout *m_sites = nullptr;
    FlowLayout *m_hot = nullptr;
    QStackedWidget *m_results = nullptr;
    CloudFileListModel *m_model;
    CloudFileSelection *m_selection;
    CloudFileList *m_list = nullptr;
    RefreshController *m_refresh = nullptr;
    ProviderSubscription m_rows;
    EndsOrder m_order;
    QString m_configShown; // the text form of the configuration the cards were made from
    std::optional<QStringList> m_historyShown;
};

} // namespace qv
