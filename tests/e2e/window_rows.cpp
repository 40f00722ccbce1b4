/*
 * Finds a visible file list's row by title, turns it into a click point, and probes for a usable
 * OpenGL context.
 */
#include "window_rows.h"

#include "ui/file/cloud_file_list.h"

#include <QListView>
#include <QOffscreenSurface>
#include <QOpenGLContext>

namespace qv::test {

ListRow shownRow(WindowRun &run, const QString &title)
{
    for (CloudFileList *list : run.window().findChildren<CloudFileList *>()) {
        if (!list->isVisible())
            continue;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->rowAt(r)->getFileTitle() == title)
                return {list, r};
    }
    return {};
}

QPoint rowPoint(const ListRow &at)
{
    QListView *view = at.list->view();
    const QModelIndex index = view->model()->index(at.row, 0);
    // Scrolled first, since visualRect() is relative to what the viewport shows.
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    // A third of the way in: a row from x 0 and 300 wide gives x 100.
    return {rect.left() + rect.width() / 3, rect.center().y()};
}

bool hasOpenGl()
{
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.create();
    return context.makeCurrent(&surface);
}

} // namespace qv::test
