// Small real pictures for the demo account's photos: made once per process with QPainter (no
// files shipped), kept in memory, served by the content server at "<content base>pictures/<name>"
// to anybody (they stand for the image site of covers and thumbnails), and given as the photo
// files' bytes to the transfer engine.
#pragma once

#include <QSqlDatabase>

#include <optional>
#include <string>
#include <vector>

namespace qv::dev {

struct DemoPicture {
    std::string name; // "sunrise.jpg"
    std::string contentType; // "image/jpeg"
    std::string bytes; // the encoded picture
};

// The picture of that name, none for any other name (a name from a request never reaches a path).
const DemoPicture *demoPicture(const std::string &name);
// The names of all demo pictures, in seeding order.
std::vector<std::string> demoPictureNames();

// The link of a picture as stored with files and albums. The content server's address changes
// from start to start, so links are stored against the address they were made with and moved to
// the current one by relinkPictures.
std::string pictureLink(QSqlDatabase &db, const std::string &name);
// Points every stored picture link (files, albums, history) at base ("http://127.0.0.1:<port>/").
void relinkPictures(QSqlDatabase &db, const std::string &base);

} // namespace qv::dev
