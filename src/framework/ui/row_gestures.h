// What a user does to the rows of a list view, told the same way on every list: a tap (press and
// release on one row), a hold (the left button kept down for kHoldTime without leaving the row),
// the menu of a row (right-click, the Menu key or a context-menu event) and, where the list asks
// for it, Ctrl+click (the desktop's long press). Other keys go to the list's own key handler.
//
//   auto *gestures = new RowGestures(view);              // watches the view and its viewport
//   gestures->setCtrlClick(true);                        // else Ctrl+click is a plain press
//   gestures->setKeys([this](QKeyEvent *e, int row) { return keyPressed(e, row); });
//   connect(gestures, &RowGestures::tapped, this, [this](int row, QPoint at, QPoint global) { ... });
//   connect(gestures, &RowGestures::held, this, &MyList::longPressRow);
//   connect(gestures, &RowGestures::menuRequested, this, &MyList::moreRow);   // (row, global point)
//
// A press on a row makes it the current row. A right press and Ctrl+click are taken (the view
// and other filters do not see them); a plain left press goes on to the view (a pull-to-refresh
// list drags on it). A hold or a Ctrl+click ends the gesture: its release taps nothing. The
// context-menu event the window system sends after a right press, or with the Menu key, opens
// no second menu. The hold runs on Clock, so tests move a FakeClock by kHoldTime.
#pragma once

#include <QObject>
#include <QPoint>

#include <chrono>
#include <functional>
#include <memory>

class QAbstractItemView;
class QKeyEvent;

namespace qv {

class TimerHandle;

class RowGestures : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHoldTime{500};

    // Filters the view and its viewport; owned by the view.
    explicit RowGestures(QAbstractItemView *view);
    ~RowGestures() override;

    // Ctrl+click on a row emits ctrlClicked instead of starting a press.
    void setCtrlClick(bool on) { m_ctrlClick = on; }
    // Key presses on the view other than the Menu key, with the current row (-1: none); true
    // when the list used the key.
    void setKeys(std::function<bool(QKeyEvent *, int row)> keys) { m_keys = std::move(keys); }

Q_SIGNALS:
    // at: in the viewport; global: on the screen.
    void tapped(int row, QPoint at, QPoint global);
    void held(int row);
    void ctrlClicked(int row);
    // global: where the menu opens (the pointer, or the middle of the row for the keyboard).
    void menuRequested(int row, QPoint global);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool viewportEvent(QEvent *event);
    bool viewEvent(QEvent *event);
    void requestMenuAtCurrent();
    void cancelHold();

    QAbstractItemView *m_view;
    QWidget *m_viewport; // the view's viewport, kept for the event filter
    std::function<bool(QKeyEvent *, int)> m_keys;
    std::unique_ptr<TimerHandle> m_hold;
    int m_pressed = -1;
    bool m_held = false;
    bool m_ctrlClick = false;
    // The window system sends a context-menu event between a right press and its release, and
    // one beside the Menu key's press: the second of each pair opens nothing. A flag is set by
    // one kind of event only and swallows only the other kind, so a test's lone key press or
    // right-click leaves nothing behind that would swallow a later one.
    bool m_menuByPress = false; // a right press opened the menu; until its release
    bool m_menuByKey = false; // the Menu key opened it; until the next other input
    bool m_menuByKeyEvent = false; // a keyboard context-menu event opened it; until the next key
};

} // namespace qv
