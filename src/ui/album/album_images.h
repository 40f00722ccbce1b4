// The addresses of other users' pictures on the album screens (covers and avatars): only web
// addresses (http, https) are loaded, never a local file, an asset or another scheme. The pictures
// themselves go through the rows' shared picture cache (widget/picture_cache.h).
//
//   if (const auto address = albumImageAddress(link)) PictureCache::shared().request(*address, view);
#pragma once

#include <QString>

#include <optional>

namespace qv {

// The address to load for a picture link: none unless it is an http or https address; a link
// holding the image-site marker goes through the image proxy ("<proxy>?url=<link>", unencoded).
std::optional<QString> albumImageAddress(const QString &link, const QString &marker, const QString &proxy);
// The same with the build's marker and proxy.
std::optional<QString> albumImageAddress(const QString &link);

} // namespace qv
