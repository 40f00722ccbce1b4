// The view model of the application as a whole: the application configuration (fetched once per
// process) and the search configuration.
#pragma once

#include "data/home_data.h"
#include "data/version.h"
#include "framework/state.h"
#include "services/public_service.h"
#include "ui/base/base_view_model.h"

#include <memory>
#include <optional>

namespace qv {

// The application configuration; empty until initialize fills it, never emptied afterwards.
inline const StateProvider<std::optional<HomeData>> homeDataProvider{
    QStringLiteral("homeDataProvider"), [](Ref &) { return std::optional<HomeData>(); }};

class MianHomeViewModel : public BaseViewModel<PublicService>
{
public:
    using BaseViewModel::BaseViewModel;

    // Fetches the configuration while none is held (a failed fetch is tried again at the next
    // call); with a stored token it then starts loadSearchConfig.
    QCoro::Task<void> initialize();
    QCoro::Task<void> loadSearchConfig();

    const std::optional<Version> &version() const { return m_version; }

private:
    std::optional<Version> m_version;
};

inline const Provider<std::shared_ptr<MianHomeViewModel>> mainHomeViewModelProvider{
    QStringLiteral("mainHomeViewModelProvider"), [](Ref &ref) { return std::make_shared<MianHomeViewModel>(ref); }};

} // namespace qv
