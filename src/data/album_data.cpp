#include "data/album_data.h"

namespace qv {

std::optional<QString> AlbumData::cover() const
{
    // The service writes the list as text; anything that does not parse simply has no cover.
    const Json links = Json::parse(img.toStdString(), nullptr, false);
    if (!links.is_array() || links.empty() || !links.front().is_string())
        return std::nullopt;
    return QString::fromStdString(links.front().get<std::string>());
}

} // namespace qv
