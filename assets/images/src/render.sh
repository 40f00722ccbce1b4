#!/bin/sh
# Draws the PNG pictures of assets/images from the SVG sources here with Qt's SVG renderer:
#   sh assets/images/src/render.sh
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/render.cpp" <<'CPP'
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // render <svg> <png> <width> <height>
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    QImage out(atoi(argv[3]), atoi(argv[4]), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    p.end();
    return out.save(QString::fromLocal8Bit(argv[2]), "PNG", 9) ? 0 : 1;
}
CPP
g++ -std=c++17 -fPIC "$work/render.cpp" -o "$work/render" $(pkg-config --cflags --libs Qt6Svg Qt6Gui)
export QT_QPA_PLATFORM=offscreen
"$work/render" "$here/hot_logo.svg" "$here/../hot_logo.png" 75 75
"$work/render" "$here/vresion_db.svg" "$here/../vresion_db.png" 1200 600
