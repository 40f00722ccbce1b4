// The file screens through the real route table: a router over the files area whose container
// has a signed-in user, shown in the fixture's window.
#pragma once

#include "routed_window_fixture.h"

#include "databases/settings.h"
#include "download/download_hand_off.h"
#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/pop_menu.h"
#include "router/app_router.h"
#include "router/navigation_ext.h"
#include "router/route_table.h"
#include "router/router_error_page.h"
#include "ui/file/disk_dialogs.h"
#include "ui/file/file_operation_sheet.h"
#include "ui/file/folder_pages.h"
#include "ui/file/folder_picker.h"
#include "ui/file/main_file_page.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "ui/user/user_view_model.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QRadioButton>
#include <QPushButton>

namespace qv {
// The files area of ui/route_areas.inc; the rail's frame is left out: it needs the whole app.
AreaRoutes filesRoutes(const RouteKeys &keys);
} // namespace qv

namespace qv::test {

template <class W> W *shown(QWidget *root)
{
    for (W *w : root->findChildren<W *>())
        if (w->isVisible())
            return w;
    return nullptr;
}

// The visible page of a type that is on top (the last made).
template <class W> W *topPage(QWidget *root)
{
    W *found = nullptr;
    for (W *w : root->findChildren<W *>())
        if (w->isVisible())
            found = w;
    return found;
}

// The first n keys of a request body, in their order (the transport adds its own after them).
inline std::string leadingKeys(const Json &body, std::size_t n)
{
    Json out = Json::object();
    for (auto it = body.begin(); it != body.end() && out.size() < n; ++it)
        out[it.key()] = it.value();
    return out.dump();
}

inline QCoro::Task<> pushInto(std::shared_ptr<GoRouter> router, QString location,
                              std::shared_ptr<std::optional<std::any>> out)
{
    *out = co_await router->push(location);
}

// The file opener of the pages: keeps every play list asked for and hands anything else to the
// program's opener.
class RecordingOpener : public OpenCloudFile
{
public:
    struct PlayList {
        QStringList titles;
        int index = -1;
    };
    QCoro::Task<void> openFile(QWidget *context, CloudFileRef file) override
    {
        opened.append(file->getFileTitle());
        if (file->fileType() != FileType::video && real)
            co_await real->openFile(context, std::move(file));
    }
    QCoro::Task<bool> openVideos(QWidget *, QList<CloudFileRef> files, int index) override
    {
        PlayList list{{}, index};
        for (const CloudFileRef &f : files)
            list.titles.append(f->getFileTitle());
        playLists.push_back(std::move(list));
        co_return true;
    }
    std::shared_ptr<OpenCloudFile> real;
    QStringList opened;
    std::vector<PlayList> playLists;
};

class FilePagesTest : public RoutedWindowTest
{
protected:
    void SetUp() override
    {
        RoutedWindowTest::SetUp();
        User user;
        user.uid = QStringLiteral("demo");
        openRoutes(QStringLiteral("/file"),
                   [](const RouteKeys &keys) { return std::vector<AreaRoutes>{filesRoutes(keys)}; },
                   {userProvider.overrideWithValue(std::optional<User>(user)),
                    openCloudFileExecutorProvider.overrideWithValue(std::static_pointer_cast<OpenCloudFile>(opener)),
                    swappable(folderDropUploadSeam, dropUpload), swappable(fileOperationSheetOpenSeam, fileSheet),
                    swappable(plazaOpenerSeam, plazaOpener)});
        opener->real = std::make_shared<OpenCloudFileExecutor>(*container2);
        showRouter();
    }
    // The upload of a dropped file, the rows' operation sheet and the files tab's way to the
    // plaza, as the pages see them.
    DropUploadCall dropUpload;
    FileOperationSheet::Open fileSheet;
    std::function<void(QWidget *)> plazaOpener;

    // Opens a top-level folder of the files tab by clicking its row.
    CloudFileChildPage *openFromTab(const QString &title)
    {
        auto *tab = topPage<MainFilePage>(window.get());
        EXPECT_TRUE(tab);
        if (!tab)
            return nullptr;
        EXPECT_TRUE(waitFor([&] { return tab->model()->rowCount() > 0; }));
        int row = -1;
        for (int i = 0; i < tab->model()->rowCount(); ++i)
            if (tab->model()->rowAt(i)->getFileTitle() == title)
                row = i;
        EXPECT_GE(row, 0);
        QListView *v = tab->list()->view();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(tab->model()->index(row)).center());
        CloudFileChildPage *page = nullptr;
        EXPECT_TRUE(waitFor([&] {
            page = topPage<CloudFileChildPage>(window.get());
            return page && !c().notifier(folderChildCloudFileListStateNotifierProvider).loading
                && c().notifier(folderChildCloudFileListStateNotifierProvider).folderId()
                == page->folder()->getFileId();
        }));
        turn();
        return page;
    }

    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
};

} // namespace qv::test
