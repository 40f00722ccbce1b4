/*
 * Turns the mouse, key and context-menu events of an item view into row signals. eventFilter hands
 * viewport events to viewportEvent and the view's own to viewEvent; these two pass context-menu
 * events to each other by reason, mouse ones to the first and the rest to the second. A left press
 * records m_pressed and starts the hold timer, and m_held then tells the release whether a tap is
 * still due.
 */
#include "framework/ui/row_gestures.h"

#include "framework/clock.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <utility>

namespace qv {

RowGestures::RowGestures(QAbstractItemView *view) : QObject(view), m_view(view), m_viewport(view->viewport())
{
    view->installEventFilter(this);
    m_viewport->installEventFilter(this);
}

// Defined here because destroying m_hold needs the complete TimerHandle, which the header only
// declares.
RowGestures::~RowGestures() = default;

void RowGestures::cancelHold()
{
    m_hold.reset();
}

void RowGestures::requestMenuAtCurrent()
{
    const QModelIndex current = m_view->currentIndex();
    // Both callers make sure the current index is valid. visualRect is in viewport coordinates,
    // hence the mapping from the viewport.
    Q_EMIT menuRequested(current.row(), m_view->viewport()->mapToGlobal(m_view->visualRect(current).center()));
}

bool RowGestures::eventFilter(QObject *watched, QEvent *event)
{
    // Compared with the pointer kept at the start: while the view is being destroyed its events
    // still pass here, and asking it for its viewport then would call into a half-destroyed object.
    if (watched == m_viewport)
        return viewportEvent(event);
    if (watched == m_view)
        return viewEvent(event);
    return false;
}

bool RowGestures::viewEvent(QEvent *event)
{
    if (event->type() == QEvent::ContextMenu) {
        auto *ce = static_cast<QContextMenuEvent *>(event);
        if (ce->reason() == QContextMenuEvent::Mouse) {
            // indexAt expects viewport coordinates: with the viewport at (1, 1) in the view, (10,
            // 30) becomes (9, 29).
            QContextMenuEvent inViewport(ce->reason(), m_view->viewport()->mapFrom(m_view, ce->pos()), ce->globalPos(),
                                         ce->modifiers());
            return viewportEvent(&inViewport);
        }
        if (m_menuByKey) {
            m_menuByKey = false;
        } else if (m_view->currentIndex().isValid()) {
            m_menuByKeyEvent = true;
            requestMenuAtCurrent();
        }
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *ke = static_cast<QKeyEvent *>(event);
    const int row = m_view->currentIndex().isValid() ? m_view->currentIndex().row() : -1;
    // Each key press clears both flags: after a keyboard context-menu event and then Down, the
    // Menu key opens a menu again.
    const bool afterEvent = std::exchange(m_menuByKeyEvent, false);
    m_menuByKey = false;
    if (ke->key() == Qt::Key_Menu) {
        if (afterEvent)
            return true;
        if (row < 0)
            return false;
        m_menuByKey = true;
        requestMenuAtCurrent();
        return true;
    }
    return m_keys && m_keys(ke, row);
}

bool RowGestures::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        const QModelIndex at = m_view->indexAt(me->position().toPoint());
        m_pressed = at.isValid() ? at.row() : -1;
        m_held = false;
        m_menuByPress = m_menuByKey = m_menuByKeyEvent = false;
        cancelHold();
        if (m_pressed < 0)
            return false;
        m_view->setCurrentIndex(at);
        if (me->button() == Qt::RightButton) {
            const int row = m_pressed;
            m_pressed = -1;
            // Set before the signal, since a slot may run the menu in its own event loop and the
            // context-menu event can arrive there.
            m_menuByPress = true;
            Q_EMIT menuRequested(row, me->globalPosition().toPoint());
            return true;
        }
        if (me->button() != Qt::LeftButton)
            return false;
        if (m_ctrlClick && (me->modifiers() & Qt::ControlModifier)) {
            m_held = true;
            Q_EMIT ctrlClicked(m_pressed);
            return true;
        }
        const int row = m_pressed;
        m_hold = Platform<Clock>::get().singleShot(kHoldTime, [this, row] {
            m_held = true;
            Q_EMIT held(row);
        });
        return false;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        // Off the rows the index gives row -1, which cancels too. Coming back restarts no hold,
        // but a press on row 3, a move to 4 and back, then a release still taps 3.
        if (m_hold && m_view->indexAt(me->position().toPoint()).row() != m_pressed)
            cancelHold();
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        cancelHold();
        m_menuByPress = false;
        const int row = m_pressed;
        m_pressed = -1;
        if (me->button() != Qt::LeftButton || row < 0 || m_held)
            return false;
        const QModelIndex at = m_view->indexAt(me->position().toPoint());
        if (at.isValid() && at.row() == row)
            Q_EMIT tapped(row, me->position().toPoint(), me->globalPosition().toPoint());
        return false;
    }
    case QEvent::ContextMenu: {
        auto *ce = static_cast<QContextMenuEvent *>(event);
        // viewEvent sends back only mouse events, so the two cannot call each other endlessly.
        if (ce->reason() != QContextMenuEvent::Mouse)
            return viewEvent(event);
        if (std::exchange(m_menuByPress, false))
            return true;
        const QModelIndex at = m_view->indexAt(ce->pos());
        if (at.isValid())
            Q_EMIT menuRequested(at.row(), ce->globalPos());
        return true;
    }
    // A double-click's second press comes as MouseButtonDblClick and passes through here, so its
    // release finds m_pressed at -1 and taps nothing more.
    default:
        return false;
    }
}

} // namespace qv
