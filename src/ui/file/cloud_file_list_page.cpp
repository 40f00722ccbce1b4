/*
 * Assembles the frame of a paged cloud file screen: one row model, one selection over it, a fading
 * header and the file list. The build takes the rows' holder first; after that, the paging state
 * combines the holder's flags with the model's row count. Subclasses call the make functions from
 * their header and list hooks, and run showState again when rows change.
 */
#include "ui/file/cloud_file_list_page.h"

#include "i18n/localization.h"
#include "ui/file/paged_list_state.h"
#include "ui/header/default_appbar.h"

#include <QPointer>
#include <QToolButton>

namespace qv {

CloudFileListPage::CloudFileListPage(QWidget *parent)
    : PagedListPage(parent), m_model(new CloudFileListModel(this)), m_selection(new CloudFileSelection(m_model, this))
{
}

QList<qint64> CloudFileListPage::idsOf(const QList<CloudFileRow> &rows)
{
    QList<qint64> ids;
    ids.reserve(rows.size());
    for (const CloudFileRow &r : rows)
        ids.push_back(r->getFileId());
    return ids;
}

QWidget *CloudFileListPage::makeSelectionHeader(const QString &title, QList<QWidget *> actions,
                                                QList<SelectionOperation> operations, bool handlesItself,
                                                CloudFileListHeader::Callback report)
{
    m_selectButton = appbarAction(this, QStringLiteral("selectButton"), QStringLiteral("assets/svg/select.svg"),
                                  Localization::i18n(QStringLiteral("多选")));
    connect(m_selectButton, &QToolButton::clicked, this, [this] { m_selection->setMode(true); });
    actions.push_back(m_selectButton);
    QWidget *normal = defaultAppbar(this, title, {.actions = std::move(actions), .isNeedBack = true});
    // A report may come once the page is gone; the guarded pointer is then null and the report is
    // dropped, so report itself may use the page.
    QPointer<CloudFileListPage> self(this);
    auto callback = [self, report = std::move(report)](QList<CloudFileRow> rows, SelectionOperation op) {
        if (self)
            report(std::move(rows), op);
    };
    m_selectionHeader = new CloudFileListHeader(m_selection, std::move(operations), callback, handlesItself);
    m_header = new CrossFadeHeader(this);
    m_header->setHeaders(normal, m_selectionHeader, false);
    connect(m_selection, &CloudFileSelection::modeChanged, this, [this](bool on) { m_header->setShowSelection(on); });
    return m_header;
}

CloudFileList *CloudFileListPage::makeFileList(const CloudFileListOptions &options, PullToRefreshList *&pull)
{
    m_list = new CloudFileList(m_model, m_selection);
    m_list->setOptions(options);
    pull = m_list->pull();
    return m_list;
}

void CloudFileListPage::buildWidget(BuildContext &context, WidgetRef &)
{
    // The holder has to exist before the page is built: DirtyTaskPage::makeList reads it untested,
    // and paging() dereferences m_paging.
    m_paging = &holderPaging();
    buildPage(context, paging());
    showState();
}

PagedListPage::Paging CloudFileListPage::paging() const
{
    return {.loading = m_paging->loading, .noMore = m_paging->noMore, .empty = m_model->rowCount() == 0};
}

void CloudFileListPage::showState()
{
    showPaging(paging());
    // Null when a subclass builds its header without makeSelectionHeader.
    if (m_selectButton)
        m_selectButton->setVisible(m_model->rowCount() > 0);
}

void CloudFileListPage::startLoading()
{
    // Reload first, so that a refresh has raised loading before the flags are read. The bin's
    // refresh publishes nothing at its start, so showState has to be called here.
    reload();
    showState();
}

} // namespace qv
