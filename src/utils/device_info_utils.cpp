#include "utils/device_info_utils.h"

#include <QFile>
#include <QSysInfo>

namespace qv {

Json &DeviceInfoUtils::deviceInfo()
{
    static Json info = Json::object();
    return info;
}

QCoro::Task<void> DeviceInfoUtils::initDeviceInfo()
{
    Json &info = deviceInfo();
    const QString product = QSysInfo::prettyProductName();
    info["product"] = product.isEmpty() ? Json() : Json(product.toStdString());
    // The machine's model as the firmware names it; not every machine reports one.
    QFile dmi(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    QString model;
    if (dmi.open(QIODevice::ReadOnly))
        model = QString::fromUtf8(dmi.readAll()).trimmed();
    info["model"] = model.isEmpty() ? Json() : Json(model.toStdString());
    info["os"] = 3;
    co_return;
}

} // namespace qv
