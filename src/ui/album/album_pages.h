// An album's top level (AlbumDetailsPage, rows in title order) and one folder inside an album
// (AlbumCloudFileChildPage); both only show. A folder page shows its own folder's rows only: the
// one folder holder serves every folder page, so a page shown again after a deeper one closed
// loads its folder again.
#pragma once

#include "data/album_data.h"
#include "data/cloud_file_wrappers.h"
#include "framework/refresh_controller.h"
#include "framework/ui/base_state_widget.h"
#include "ui/album/album_child_widget.h"

#include <QPointer>

namespace qv {

class PullToRefreshList;

class AlbumDetailsPage : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit AlbumDetailsPage(AlbumData album, QWidget *parent = nullptr, ProviderContainer *container = nullptr);

    PullToRefreshList *list() const { return m_list; }
    AlbumChildListModel *model() const { return m_model; }
    QCoro::Task<void> refresh(QPointer<RefreshController> controller);
    QCoro::Task<void> loadMore(QPointer<RefreshController> controller);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    AlbumData m_album;
    PullToRefreshList *m_list = nullptr;
    AlbumChildListModel *m_model = nullptr;
};

class AlbumCloudFileChildPage : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit AlbumCloudFileChildPage(FolderHandle folder, QWidget *parent = nullptr,
                                     ProviderContainer *container = nullptr);

    PullToRefreshList *list() const { return m_list; }
    AlbumChildListModel *model() const { return m_model; }
    qint64 folderId() const { return m_folder->getFileId(); }
    QCoro::Task<void> refresh(QPointer<RefreshController> controller);
    QCoro::Task<void> loadMore(QPointer<RefreshController> controller);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    void showEvent(QShowEvent *event) override;
    // The page a folder row opens.
    virtual QWidget *folderPage(FolderHandle folder);

private:
    FolderHandle m_folder;
    bool m_started = false;
    PullToRefreshList *m_list = nullptr;
    AlbumChildListModel *m_model = nullptr;
};

// Pushes the folder page of a row (the row's record as a folder handle).
void openAlbumFolder(QWidget *context, QWidget *page);

} // namespace qv
