// What the home rail drives in other areas: the account session, the application view model,
// the file and transfer view models. Each area sets its entries when its view models exist; an
// empty entry does nothing (an awaited one completes at once), so the rail runs before them and
// tests give fakes.
//
//   HomeRailPlugs::instance().tokenLogin = [] { return ref.read(userViewModelProvider)->tokenLogin(); };
#pragma once

#include "data/user.h"
#include "data/version.h"
#include "framework/state.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace qv {

struct HomeRailPlugs {
    // userProvider: whether a user is signed in; watched through ref so a change rebuilds.
    std::function<bool(Ref &ref)> watchSignedIn;
    std::function<void(const User &user)> setUser;

    // MianHomeViewModel.
    std::function<QCoro::Task<void>()> initialize;
    std::function<std::optional<Version>()> version;
    std::function<void(QWidget *context, const Version &version)> updateApplication;
    std::function<QCoro::Task<void>(QWidget *context)> notice;
    std::function<void(QWidget *context)> listenerClipboard;

    // UserViewModel.
    std::function<QCoro::Task<void>()> tokenLogin;
    std::function<QCoro::Task<void>()> enterApplication;
    std::function<QCoro::Task<void>()> fetchAppUserConfigInfo;
    std::function<void()> checkVipStatus;

    // FileViewModel.
    std::function<QCoro::Task<void>()> loadUserRootFolder;

    // TransferViewModel and the server task list.
    std::function<void()> initDownload;
    std::function<void()> initUpload;
    std::function<void()> transferTick; // the 1-second work of the transfer lists
    std::function<void(bool shown)> setTransferPageShown;
    std::function<QCoro::Task<void>()> refreshAllTasks;

    // The badges' counts, each watched through the badge's own ref.
    std::function<qint64(Ref &ref)> watchUploadCount;
    std::function<qint64(Ref &ref)> watchDownloadCount;

    // ThemeController::setUseNewDesignSystem.
    std::function<void()> setUseNewDesignSystem;

    static HomeRailPlugs &instance();
    // Fills the empty entries this area and the ones before it can serve: the theme switch, the
    // clipboard check's share matcher, the notice and the update offer.
    static void installDefaults();
};

} // namespace qv
