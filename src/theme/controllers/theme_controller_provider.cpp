#include "framework/async.h"
#include "theme/theme_controller.h"

namespace qv {

const ChangeNotifierProvider<ThemeController> themeControllerProvider{
    QStringLiteral("themeControllerProvider"), [](Ref &ref) {
        auto controller = std::make_shared<ThemeController>(ref.read(themeServerProvider));
        // Not awaited; the store answers from memory, so the settings are in before the root reads them.
        spawn(controller->loadAll());
        return controller;
    }};

} // namespace qv
