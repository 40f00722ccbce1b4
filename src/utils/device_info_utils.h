// The process-wide device map ("product", "model", "os" = 3) that the HTTP client merges into the
// "ext" block of its requests. Empty until initDeviceInfo has run (the root screen starts it).
#pragma once

#include "framework/value_text.h"

#include <qcoro/qcorotask.h>

namespace qv {

class DeviceInfoUtils
{
public:
    static Json &deviceInfo();
    // Asks the system for its description; an entry it does not report is stored as null.
    static QCoro::Task<void> initDeviceInfo();
};

} // namespace qv
