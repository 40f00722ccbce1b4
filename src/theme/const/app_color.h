// The application's colour schemes: three of its own, then the builder's built-in ones
// (index 3 + n holds built-in scheme n), then the custom slot, which always resolves to the
// controller's twelve custom colours.
#pragma once

#include "theme/scheme_data.h"

#include <vector>

namespace qv {

class ThemeController;

namespace AppColor {

// What the scheme menu offers.
const std::vector<SchemeData> &customSchemes();
// customSchemes and the "Customizable" record at the custom slot.
const std::vector<SchemeData> &schemes();
int customSlot();

// The record at index with its dark set chosen by the controller's settings.
SchemeData schemeAtIndex(qint64 index, const ThemeController &controller);
SchemeData scheme(const ThemeController &controller);

} // namespace AppColor
} // namespace qv
