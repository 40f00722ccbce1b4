// The extra of the "playVideo" route: "playInfos" (QList<PlayInfo>) and "index" (int).
#pragma once

#include <QString>

#include <any>
#include <map>

namespace qv {

using PlayVideoExtra = std::map<QString, std::any>;

} // namespace qv
