// The download-folder chooser ("/selectSaveDownloadPath", a QDir as extra): browses the local
// folders from the one given and stores the folder shown as the download folder, with the checks
// of the download settings (storeDownloadFolder). A stored choice closes the page with true when
// it can be closed; a refused one toasts and keeps the page and the stored folder. Folders are
// listed on a thread of the page's own (a large or network-mounted one takes its time, or never
// ends), one at a time, the loading state showing meanwhile: a folder opened while a listing runs
// waits for it, in place of any other still waiting, and a listing of a folder the user has left
// is dropped.
#pragma once

#include "base/lone_worker.h"
#include "framework/guarded_task.h"
#include "framework/keyed_list_model.h"
#include "framework/ui/base_state_widget.h"
#include "framework/ui/fixed_row_delegate.h"

#include <QDir>
#include <QStringList>

#include <functional>
#include <optional>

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

    // Whether the subfolders of the folder shown are listed (false while the listing runs).
    bool listed() const { return m_rows.has_value(); }

    void openFolder(const QString &path);
    void openRow(int row);
    // The parent of the folder shown; nothing at the root.
    void up();
    GuardedTask<> confirm();

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    GuardedTask<> listFolder(QString folder, quint64 listing);

    QString m_folder;
    std::optional<QStringList> m_rows; // none while the folder shown is being listed
    quint64 m_listing = 0; // the latest listing started; earlier ones are stale
    LoneWorker m_lister;
    QString m_headerKey;
    QListView *m_list = nullptr;
    LocalFolderListModel *m_model = nullptr;
};

// How the chooser lists a folder, on its own thread: SelectDownloadPathPage::subfolders unless a
// test puts in its own.
inline const Provider<std::function<QStringList(const QString &folder)>> localSubfoldersProvider{
    QStringLiteral("localSubfoldersProvider"),
    [](Ref &) { return std::function<QStringList(const QString &)>(&SelectDownloadPathPage::subfolders); }};

} // namespace qv
