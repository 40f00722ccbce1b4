// The screen of a paged list of cloud files with a selection mode (the starred files, the bin): the
// list model and its selection, the file list, and a header that fades from the app bar (title,
// the screen's actions, then the select button) to the selection header while rows are chosen.
// The select button shows while there are rows.
//
//   class StarPage : public CloudFileListPage {
//       const PullRefreshFamily &holderPaging() override;          // the rows' holder, made on first use
//       QWidget *makeHeader() override {
//           return makeSelectionHeader(u"myFavorites"_s, {}, {SelectionOperation::star}, true, report);
//       }
//       QWidget *makeList(PullToRefreshList *&pull) override {
//           makeFileList({.hasMore = true}, pull);                  // then the taps and the rows' feed
//           ...
//       }
//   };
#pragma once

#include "ui/file/cloud_file_list.h"
#include "ui/file/cloud_file_list_header.h"
#include "widget/paged_list_page.h"

class QToolButton;

namespace qv {

class CrossFadeHeader;
struct PullRefreshFamily;

class CloudFileListPage : public PagedListPage
{
    Q_OBJECT
public:
    CloudFileListModel *model() const { return m_model; }
    CloudFileSelection *selection() const { return m_selection; }
    CloudFileList *list() const { return m_list; }
    CloudFileListHeader *selectionHeader() const { return m_selectionHeader; }
    QToolButton *selectButton() const { return m_selectButton; }

protected:
    explicit CloudFileListPage(QWidget *parent = nullptr);

    // The file ids of rows, in their order.
    static QList<qint64> idsOf(const QList<CloudFileRow> &rows);

    // The holder of the rows, taken from the container at the first build; its paging flags.
    virtual const PullRefreshFamily &holderPaging() = 0;

    // The app bar titled title with actions and the select button, fading to the selection header
    // offering operations; report gets the header's report while this screen lives.
    QWidget *makeSelectionHeader(const QString &title, QList<QWidget *> actions, QList<SelectionOperation> operations,
                                 bool handlesItself, CloudFileListHeader::Callback report);
    // The file list over the model with options; pull is set to its pull-to-refresh list.
    CloudFileList *makeFileList(const CloudFileListOptions &options, PullToRefreshList *&pull);

    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    // Page 0, and at once the loading placeholder (a refresh starts loading).
    void startLoading() override;

    Paging paging() const;
    // What paging says, and the header's actions while there are rows.
    virtual void showState();

    CloudFileListModel *m_model;
    CloudFileSelection *m_selection;
    CloudFileList *m_list = nullptr;
    CloudFileListHeader *m_selectionHeader = nullptr;
    CrossFadeHeader *m_header = nullptr;
    QToolButton *m_selectButton = nullptr;

private:
    const PullRefreshFamily *m_paging = nullptr;
};

} // namespace qv
