// The view model of the application as a whole: the application configuration (fetched once per
// process) and the search configuration.
#pragma once

#include "data/activity.h"
#include "data/home_data.h"
#include "data/version.h"
#include "framework/guarded_task.h"
#include "framework/state.h"
#include "services/public_service.h"
#include "ui/base/base_view_model.h"

#include <memory>
#include <optional>

class QWidget;

namespace qv {

// The application configuration; empty until initialize fills it, never emptied afterwards.
inline const StateProvider<std::optional<HomeData>> homeDataProvider{QStringLiteral("homeDataProvider"),
                                                                     [](Ref &) { return std::optional<HomeData>(); }};

class MianHomeViewModel : public BaseViewModel<PublicService>
{
public:
    using BaseViewModel::BaseViewModel;

    // Fetches the configuration while none is held (a failed fetch is tried again at the next
    // call); with a stored token it then starts loadSearchConfig. Both end with the view model
    // (the package block they wait for comes from a plug-in call nothing cancels).
    GuardedTask<> initialize();
    GuardedTask<> loadSearchConfig();
    // The current notice, shown and marked shown (ui/notice/activity_dialogs.h).
    QCoro::Task<void> notice(QWidget *context);
    // The activity of code for the engine's user; none for any other reply.
    QCoro::Task<std::optional<Activity>> pullNewActivity(QString code);
    // Opens the update dialog when the record asks for an update; does not wait for it.
    void updateApplication(QWidget *context, const Version &version);
    // The clipboard check: link watchers first, then the share matcher (ui/home/share_clipboard.h).
    void listenerClipboard(QWidget *context);

    const std::optional<Version> &version() const { return m_version; }

private:
    std::optional<Version> m_version;
};

inline const Provider<std::shared_ptr<MianHomeViewModel>> mainHomeViewModelProvider{
    QStringLiteral("mainHomeViewModelProvider"), [](Ref &ref) { return std::make_shared<MianHomeViewModel>(ref); }};

} // namespace qv
