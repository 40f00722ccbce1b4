// The download-folder chooser ("/selectSaveDownloadPath", a QDir as extra): browses the local
// folders from the one given and stores the folder shown as the download folder, with the checks
// of the download settings (storeDownloadFolder). A stored choice closes the page with true when
// it can be closed; a refused one toasts and keeps the page and the stored folder.
#pragma once

#include "framework/guarded_task.h"
#include "framework/keyed_list_model.h"
#include "framework/ui/base_state_widget.h"
#include "framework/ui/fixed_row_delegate.h"

#include <QDir>
#include <QStringList>

class QListView;

namespace qv {

// The subfolders shown, by name.
using LocalFolderListModel = KeyedListModel<QString, QString>;

// One subfolder: the folder icon and its name, a thin line under it.
class LocalFolderItem : public FixedRowDelegate<48>
{
    Q_OBJECT
public:
    using FixedRowDelegate::FixedRowDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class SelectDownloadPathPage : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit SelectDownloadPathPage(const QDir &directory, QWidget *parent = nullptr,
                                    ProviderContainer *container = nullptr);

    // The subfolders of folder that the page lists: hidden ones left out, by name.
    static QStringList subfolders(const QString &folder);

    // The folder shown (absolute), whose subfolders are listed; the one confirm stores.
    const QString &folder() const { return m_folder; }
    QListView *listView() const { return m_list; }
    LocalFolderListModel *model() const { return m_model; }

    void openFolder(const QString &path);
    void openRow(int row);
    // The parent of the folder shown; nothing at the root.
    void up();
    GuardedTask<> confirm();

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    QString m_folder;
    QStringList m_rows;
    QString m_headerKey;
    QListView *m_list = nullptr;
    LocalFolderListModel *m_model = nullptr;
};

} // namespace qv
