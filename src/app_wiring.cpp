#include "app_wiring.h"

#include "databases/settings.h"
#include "framework/app_exit.h"
#include "framework/async.h"
#include "theme/theme_settings.h"
#include "ui/user/user_view_model.h"

#include <cstdlib>

namespace qv {

void wireApplication()
{
    if (!AppExit::hook())
        AppExit::hook() = [](int exitCode) {
            // Ends at once, but not before the preference writes already started reach the disk.
            if (Settings::isInitialized())
                Settings::flush();
            std::_Exit(exitCode);
        };
    if (!ThemeSettings::languageRefresh())
        ThemeSettings::languageRefresh() = [](ProviderContainer &container) {
            // The storage quotas of the user page come in the language of the request.
            spawn(container.read(userViewModelProvider)->requestVipConfigData());
        };
}

} // namespace qv
