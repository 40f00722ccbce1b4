/*
 * Fills one shared map from the platform's device description; callers get a reference, so they
 * see the values as soon as they are stored.
 */
#include "utils/device_info_utils.h"

#include "platform/desktop_services.h"

namespace qv {

Json &DeviceInfoUtils::deviceInfo()
{
    static Json info = Json::object();
    return info;
}

QCoro::Task<void> DeviceInfoUtils::initDeviceInfo()
{
    Json &info = deviceInfo();
    const QMap<QString, QString> data = Platform<DeviceInfo>::get().deviceData();
    for (const char *key : {"product", "model"}) {
        const auto it = data.constFind(QString::fromLatin1(key));
        // A missing entry still gets its key, with null, so a repeated run also replaces an older
        // value.
        info[key] = it == data.constEnd() ? Json() : Json(it->toStdString());
    }
    info["os"] = 3;
    co_return;
}

} // namespace qv
