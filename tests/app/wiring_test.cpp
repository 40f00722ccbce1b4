// The program's joints: every seam an area leaves open is filled by appWiring(), a test's own
// override after the wiring wins, and wireApplication() puts in how the process ends and what a
// forced log-out does.
#include "app_wiring.h"

#include "components/transfer_hooks.h"
#include "framework/ui/bottom_sheet.h"
#include "http/user_interceptor.h"
#include "startup.h"
#include "theme/theme_settings.h"
#include "ui/cloud/render/player/main_desktop_video_player.h"
#include "ui/dialogs/bottom_task_entity_operation_dialog.h"
#include "ui/file/cloud_file_list_header.h"
#include "ui/file/dirty_task_page.h"
#include "ui/file/file_operation_sheet.h"
#include "ui/file/main_file_page.h"
#include "ui/home/home_rail_seams.h"
#include "ui/notice/activity_dialogs.h"
#include "ui/notice/md_page.h"
#include "ui/open_file/open_cloud_file_executor.h"
#include "ui/transfer/stream_cloud_file_child_page.h"
#include "ui/transfer/transfer_sheets.h"
#include "ui/user/family_disk/family_disk_task_pages.h"
#include "ui/user/family_disk/family_folder_pages.h"

#include <gtest/gtest.h>

#include <functional>

namespace qv::test {
namespace {

// Checks the wiring at two levels. The seams are read out of a ProviderContainer built from
// appWiring(), next to one built from nothing, so a seam counts as wired only if the list of
// overrides is what fills it. The exit and the forced log-out sit in static Platform slots
// instead, so those tests put a scoped Override in the slot first and then call wireApplication(),
// which must fill an empty slot and leave a taken one alone.
TEST(AppWiring, FillsEverySeamTheAreasLeaveOpen)
{
    ProviderContainer wired(appWiring());
    ProviderContainer bare;
    // Whether the seam has a function in a container.
    using Filled = std::function<bool(ProviderContainer &)>;
    // The seams hold functions of different types, so the generic lambda wraps each in the same
    // bool(ProviderContainer &) shape and the table can keep them in one array. It captures the
    // seam by reference, which holds because the seams are declared outside this test and outlive
    // the table.
    auto filled = [](const auto &seam) { return Filled([&seam](ProviderContainer &c) { return bool(c.read(seam)); }); };
    // Nothing lists the seams by itself: a seam newly filled by appWiring() is checked only once
    // it has a row here.
    const struct {
        const char *name;
        Filled filled;
    } seams[] = {
        {"serverCloudDownloadTasks", filled(serverCloudDownloadTasksSeam)},
        {"reloadServerTasks", filled(reloadServerTasksSeam)},
        {"transferToast", filled(transferToastSeam)},
        {"transferGlobalToast", filled(transferGlobalToastSeam)},
        {"shareSuccessDialog", filled(shareSuccessDialogSeam)},
        {"createAlbum", filled(createAlbumSeam)},
        {"uploadTaskShareSheet", filled(uploadTaskShareSheetSeam)},
        {"plazaOpener", filled(plazaOpenerSeam)},
        {"streamChildTaskSheet", filled(streamChildTaskSheetSeam)},
        {"streamChildFinishedSheet", filled(streamChildFinishedSheetSeam)},
        {"audioPlayerFactory", filled(audioPlayerFactorySeam)},
        {"languageRefresh", filled(languageRefreshSeam)},
        {"fetchActivityData", filled(fetchActivityDataSeam)},
        {"noticePlainDialog", filled(noticePlainDialogSeam)},
        {"noticeNewActivity", filled(noticeNewActivitySeam)},
        {"noticeSetNewActivity", filled(noticeSetNewActivitySeam)},
        {"noticeActivityCode", filled(noticeActivityCodeSeam)},
        {"noticePullNewActivity", filled(noticePullNewActivitySeam)},
        {"railWatchSignedIn", filled(railWatchSignedInSeam)},
        {"railSetUser", filled(railSetUserSeam)},
        {"railInitialize", filled(railInitializeSeam)},
        {"railVersion", filled(railVersionSeam)},
        {"railUpdateApplication", filled(railUpdateApplicationSeam)},
        {"railNotice", filled(railNoticeSeam)},
        {"railListenerClipboard", filled(railListenerClipboardSeam)},
        {"railTokenLogin", filled(railTokenLoginSeam)},
        {"railEnterApplication", filled(railEnterApplicationSeam)},
        {"railFetchAppUserConfigInfo", filled(railFetchAppUserConfigInfoSeam)},
        {"railCheckVipStatus", filled(railCheckVipStatusSeam)},
        {"railLoadUserRootFolder", filled(railLoadUserRootFolderSeam)},
        {"railInitDownload", filled(railInitDownloadSeam)},
        {"railInitUpload", filled(railInitUploadSeam)},
        {"railSetTransferPageShown", filled(railSetTransferPageShownSeam)},
        {"railRefreshAllTasks", filled(railRefreshAllTasksSeam)},
        {"railWatchUploadCount", filled(railWatchUploadCountSeam)},
        {"railWatchDownloadCount", filled(railWatchDownloadCountSeam)},
        {"railSetUseNewDesignSystem", filled(railSetUseNewDesignSystemSeam)},
        {"fileOperationSheetOpen", filled(fileOperationSheetOpenSeam)},
        {"dirtyEntrySheet", filled(dirtyEntrySheetSeam)},
        {"binRestore", filled(binRestoreSeam)},
        {"familyOperationSheet", filled(familyOperationSheetSeam)},
        {"familyAddSheet", filled(familyAddSheetSeam)},
        {"familyCloudDownloadSheet", filled(familyCloudDownloadSheetSeam)},
        {"familyTaskEntitySheet", filled(familyTaskEntitySheetSeam)},
    };
    // Both halves are needed. The wired check alone would also pass for a seam with a function of
    // its own by default, which never needed the wiring.
    for (const auto &s : seams) {
        EXPECT_FALSE(s.filled(bare)) << s.name << ": open until wired";
        EXPECT_TRUE(s.filled(wired)) << s.name << ": wired";
    }
    // Left open on purpose: the rail then runs the transfers' own tick, the player libmpv, and a
    // sheet pops without asking the router.
    EXPECT_FALSE(wired.read(railTransferTickSeam));
    EXPECT_FALSE(wired.read(videoBackendFactorySeam));
    EXPECT_FALSE(wired.read(canPopPageSeam));
}

TEST(AppWiring, TheApplicationsExitGoesInUnlessATestPutOneIn)
{
    {
        // An empty pointer clears the slot for this block, so the result does not depend on what
        // ran earlier in the process.
        Platform<AppExit>::Override none(std::shared_ptr<AppExit>{});
        wireApplication();
        // The cast is made on a pointer, so another type in the slot gives null and a plain
        // failure instead of a throw.
        EXPECT_NE(dynamic_cast<ApplicationExit *>(&Platform<AppExit>::get()), nullptr);
    }
    // Declared before the Override that refers to it, so it is destroyed after it.
    FakeAppExit fake;
    Platform<AppExit>::Override use(fake);
    wireApplication();
    // quit() is static and reaches the fake through the slot. The single code 3 shows that it was
    // called once and that the process was not ended.
    AppExit::quit(3);
    EXPECT_EQ(fake.codes, std::vector<int>{3});
}

// A reply saying the log-in is no longer valid that comes before the wiring only clears the
// token, and does not keep the application's log-out from going in afterwards.
TEST(AppWiring, TheSessionLogoutGoesInUnlessATestPutOneIn)
{
    // Keeps the exit slot taken throughout, since each wireApplication() below would put the real
    // exit into an empty one.
    FakeAppExit exit;
    Platform<AppExit>::Override keepExit(exit);
    {
        Platform<ForcedLogout>::Override none(std::shared_ptr<ForcedLogout>{});
        int clears = 0;
        // Only the last of the four Session members is given, the one that clears the token.
        UserInterceptor interceptor(UserInterceptor::Session{{}, {}, {}, [&clears] { ++clears; }});
        HttpReply reply;
        // The HTTP status is a success; the refusal is in the body's code alone.
        reply.status = 200;
        reply.data = Json{{"code", 401}};
        interceptor.onResponse(reply);
        EXPECT_EQ(clears, 1);
        // The order is the point. Had the reply above put a handler of its own into the slot, the
        // wiring would find it taken and the cast below would give null.
        wireApplication();
        EXPECT_NE(dynamic_cast<SessionLogout *>(&Platform<ForcedLogout>::get()), nullptr);
    }
    FakeForcedLogout fake;
    Platform<ForcedLogout>::Override use(fake);
    wireApplication();
    // Compares addresses, so a copy or a second fake would not pass.
    EXPECT_EQ(&Platform<ForcedLogout>::get(), &fake);
}

TEST(AppWiring, ATestsOverrideAfterTheWiringWins)
{
    int opened = 0;
    auto overrides = appWiring();
    // appWiring() already fills this seam, so the list now holds two overrides for it and the
    // later one has to win.
    overrides.push_back(plazaOpenerSeam.overrideWithValue([&opened](QWidget *) { ++opened; }));
    ProviderContainer c(std::move(overrides));
    c.read(plazaOpenerSeam)(nullptr);
    EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace qv::test
