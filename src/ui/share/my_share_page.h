// "我的分享" ("/myShare"): the user's share links in the service's order, each with its expiry and
// password; a tap opens the link's operation sheet, and a cancelled link reloads the list.
#pragma once

#include "data/share_cloud_file.h"
#include "framework/guarded_task.h"
#include "framework/keyed_list_model.h"
#include "framework/ui/fixed_row_delegate.h"
#include "ui/base/holder_list_page.h"
#include "ui/share/share_cloud_file_list.h"

#include <QPointer>
#include <QStyledItemDelegate>

namespace qv {

class PullToRefreshList;

using ShareLinkListModel = KeyedListModel<ShareCloudFile, QString>;

// One link: the share icon, the title (up to 2 lines, shrunk down to 10 points to fit), "到期:"
// with the expiry date, and the password in a small box when there is one.
class ShareCloudFileWidget : public FixedRowDelegate<72>
{
    Q_OBJECT
public:
    using FixedRowDelegate::FixedRowDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // "到期:yyyy-MM-dd" in local time.
    static QString expiryText(qint64 shareTime);
};

class MySharePage : public HolderListPage<ShareLinkListModel, shares::ShareCloudFileListNotifier>
{
    Q_OBJECT
public:
    explicit MySharePage(QWidget *parent = nullptr, ProviderContainer *container = nullptr);

    // The operation sheet of a row; a cancelled link reloads the list.
    GuardedTask<> openRow(ShareCloudFile share);

protected:
    QWidget *makeList(PullToRefreshList *&pull) override;
};

} // namespace qv
