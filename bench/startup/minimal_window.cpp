// The yardstick of the start-up benchmark: a Qt Widgets program that shows one empty window of
// the client's size, measured the same way.
#include "startup_probe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1200, 800);
    auto *content = new QWidget(&window);
    content->resize(window.size());
    StartupProbe probe([content] { return content; });
    app.installEventFilter(&probe);
    window.show();
    return app.exec();
}
