// "我的分享" ("/myShare"): the user's share links in the service's order, each with its expiry and
// password; a tap opens the link's operation sheet, and a cancelled link reloads the list.
#pragma once

#include "data/share_cloud_file.h"
#include "framework/keyed_list_model.h"
#include "widget/paged_list_page.h"

#include <QPointer>
#include <QStyledItemDelegate>

namespace qv {

class PullToRefreshList;

using ShareLinkListModel = KeyedListModel<ShareCloudFile, QString>;

// One link: the share icon, the title (up to 2 lines, shrunk down to 10 points to fit), "到期:"
// with the expiry date, and the password in a small box when there is one.
class ShareCloudFileWidget : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kRowHeight = 72;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // "到期:yyyy-MM-dd" in local time.
    static QString expiryText(qint64 shareTime);
};

class MySharePage : public PagedListPage
{
    Q_OBJECT
public:
    explicit MySharePage(QWidget *parent = nullptr, ProviderContainer *container = nullptr);

    PullToRefreshList *list() const { return pull(); }
    ShareLinkListModel *model() const { return m_model; }

    // The operation sheet of a row; a cancelled link reloads the list.
    QCoro::Task<void> openRow(ShareCloudFile share);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    QWidget *makeHeader() override;
    QWidget *makeList(PullToRefreshList *&pull) override;
    QCoro::Task<RefreshResult> fetchFirst() override;
    QCoro::Task<RefreshResult> fetchNext() override;

private:
    ShareLinkListModel *m_model = nullptr;
};

} // namespace qv
