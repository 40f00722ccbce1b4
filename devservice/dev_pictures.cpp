/*
 * Draws two small demo pictures in code, keeps their encoded bytes in memory and builds the links
 * under which they are served. The base address of those links is stored in dev_meta, because rows
 * in other tables hold complete links. When the server's address changes, relinkPictures rewrites
 * the stored links and then the base, so that pictureLink and the old rows agree again.
 */
#include "dev_pictures.h"

#include "dev_state.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

namespace qv::dev {
namespace {

// Before any content server is attached the links name one that is never reachable.
constexpr const char *kUnservedBase = "http://127.0.0.1:0/";
// Part of both the links built and the text searched for when relinking.
constexpr const char *kPictureFolder = "pictures/";

// Encodes in memory, without a temporary file. The 85 sets the JPEG quality; PNG stays lossless
// whatever the value.
std::string encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 85);
    return bytes.toStdString();
}

// Warm orange sky with a sun over dark hills.
QImage sunrise()
{
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, QColor(0xff, 0x8a, 0x3d));
    sky.setColorAt(1, QColor(0xff, 0xd8, 0x6b));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xf4, 0xc2));
    p.drawEllipse(QPointF(300, 190), 70, 70);
    p.setBrush(QColor(0x4a, 0x2c, 0x3a));
    p.drawPolygon(QPolygonF({{0, 320}, {0, 230}, {120, 180}, {250, 250}, {380, 200}, {480, 240}, {480, 320}}));
    return image;
}

// Blue water and sky, a white sail and a red hull.
QImage harbour()
{
    // A new QImage has undefined pixels; the two rectangles below cover rows 0 to 199 and 200 to
    // 319, so none is left unpainted.
    QImage image(480, 320, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(0, 0, 480, 200), QColor(0x8e, 0xc9, 0xf0));
    p.fillRect(QRect(0, 200, 480, 120), QColor(0x1f, 0x5f, 0xa8));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({{240, 60}, {240, 200}, {330, 200}}));
    p.setBrush(QColor(0xc8, 0x2a, 0x2a));
    p.drawPolygon(QPolygonF({{170, 205}, {350, 205}, {320, 240}, {200, 240}}));
    return image;
}

// Drawn and encoded on the first call only. The vector is never changed afterwards, so pointers
// into it stay valid.
const std::vector<DemoPicture> &pictures()
{
    static const std::vector<DemoPicture> all = [] {
        return std::vector<DemoPicture>{{"sunrise.jpg", "image/jpeg", encoded(sunrise(), "JPG")},
                                        {"harbour.png", "image/png", encoded(harbour(), "PNG")}};
    }();
    return all;
}

std::string storedBase(QSqlDatabase &db)
{
    Sql q(db, "SELECT value FROM dev_meta WHERE key = 'picture_base'");
    q.exec();
    return q.next() ? q.s(0) : std::string(kUnservedBase);
}

} // namespace

// Returns a pointer into the static list, which the caller must not free, or null for an unknown
// name.
const DemoPicture *demoPicture(const std::string &name)
{
    for (const DemoPicture &p : pictures())
        if (p.name == name)
            return &p;
    return nullptr;
}

std::vector<std::string> demoPictureNames()
{
    std::vector<std::string> names;
    for (const DemoPicture &p : pictures())
        names.push_back(p.name);
    return names;
}

std::string pictureLink(QSqlDatabase &db, const std::string &name)
{
    return storedBase(db) + kPictureFolder + name;
}

// The base has to end with a slash, since the folder name is appended directly. Links are changed
// by text replacement: one with port 0 gets the new port and keeps its file name, while images
// from elsewhere do not contain the old prefix and stay as they are.
void relinkPictures(QSqlDatabase &db, const std::string &base)
{
    const std::string from = storedBase(db) + kPictureFolder;
    const std::string to = base + kPictureFolder;
    if (from == to)
        return;
    for (const char *table : {"dev_files", "dev_albums", "dev_open_logs"})
        Sql(db, ("UPDATE " + std::string(table) + " SET img = REPLACE(img, ?, ?) WHERE INSTR(img, ?) > 0").c_str())
            .bind(from)
            .bind(to)
            .bind(from)
            .exec();
    // Saved after the rows are rewritten, because the stored base is what tells the old prefix.
    Sql(db, "INSERT OR REPLACE INTO dev_meta (key, value) VALUES ('picture_base', ?)").bind(base).exec();
}

} // namespace qv::dev
