// What the whole-window tests of the file lists and the players share: finding a shown row by its
// title, where a user clicks to open it, and whether this display can draw the video picture.
#pragma once

#include "window_run.h"

#include <QPoint>
#include <QString>

namespace qv {
class CloudFileList;
}

namespace qv::test {

// A shown file list holding a row with this title, and that row.
struct ListRow {
    CloudFileList *list = nullptr;
    int row = -1;
};
ListRow shownRow(WindowRun &run, const QString &title);

// Where a user clicks to open a row: on its title, away from the trailing button.
QPoint rowPoint(const ListRow &at);

// The picture needs an OpenGL context on this display (Xvfb gives one through Mesa).
bool hasOpenGl();

} // namespace qv::test
