// An album's top level (AlbumDetailsPage, rows in title order) and one folder inside an album
// (AlbumCloudFileChildPage); both only show. A folder page shows its own folder's rows only: the
// one folder holder serves every folder page, so a page shown again after a deeper one closed
// loads its folder again.
#pragma once

#include "data/album_data.h"
#include "data/cloud_file_wrappers.h"
#include "ui/album/album_child_widget.h"
#include "widget/keyed_list_page.h"

#include <QPointer>

namespace qv {

class PullToRefreshList;

class AlbumDetailsPage : public KeyedListPage<AlbumChildListModel>
{
    Q_OBJECT
public:
    explicit AlbumDetailsPage(AlbumData album, QWidget *parent = nullptr, ProviderContainer *container = nullptr);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    QWidget *makeHeader() override;
    QWidget *makeList(PullToRefreshList *&pull) override;
    QCoro::Task<RefreshResult> fetchFirst() override;
    QCoro::Task<RefreshResult> fetchNext() override;

private:
    AlbumData m_album;
};

class AlbumCloudFileChildPage : public KeyedListPage<AlbumChildListModel>
{
    Q_OBJECT
public:
    explicit AlbumCloudFileChildPage(FolderHandle folder, QWidget *parent = nullptr,
                                     ProviderContainer *container = nullptr);

    qint64 folderId() const { return m_folder->getFileId(); }

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    void showEvent(QShowEvent *event) override;
    QWidget *makeHeader() override;
    QWidget *makeList(PullToRefreshList *&pull) override;
    QCoro::Task<RefreshResult> fetchFirst() override;
    QCoro::Task<RefreshResult> fetchNext() override;
    // Loads when shown (showEvent), not after the first build.
    void startLoading() override { }
    // The page a folder row opens.
    virtual QWidget *folderPage(FolderHandle folder);

private:
    FolderHandle m_folder;
    bool m_started = false;
};

// Pushes the folder page of a row (the row's record as a folder handle).
void openAlbumFolder(QWidget *context, QWidget *page);

} // namespace qv
