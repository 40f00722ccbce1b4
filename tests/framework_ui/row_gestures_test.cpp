// The row gestures of a list: what each sequence of presses, moves, releases, keys and
// context-menu events gives, and that the window system's pairs (a right press and its
// context-menu event, the Menu key and its context-menu event) open one menu, not two.
#include "fixture.h"

#include "framework/ui/row_gestures.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QStringListModel>
#include <QTest>

#include <string>
#include <vector>

using namespace qv;
using namespace qv::test;

namespace {

// A four-row list in the fixture's window with a RowGestures on it. Each signal becomes a string
// such as "tap 1" or "menu 3" in seen, so one vector comparison checks which gestures came, for
// which rows, in what order and how often.
class RowGesturesTest : public UiFixture
{
protected:
    // UiFixture::SetUp() must come first, since the view is made as a child of window. The closing
    // turn() lets pending work run before a test asks for row positions.
    void SetUp() override
    {
        UiFixture::SetUp();
        model.setStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
        view = new QListView(window.get());
        view->setModel(&model);
        view->setUniformItemSizes(true);
        view->resize(300, 200);
        view->show();
        gestures = new RowGestures(view);
        QObject::connect(gestures, &RowGestures::tapped, view,
                         [this](int row, QPoint, QPoint) { seen.push_back("tap " + std::to_string(row)); });
        QObject::connect(gestures, &RowGestures::held, view,
                         [this](int row) { seen.push_back("hold " + std::to_string(row)); });
        QObject::connect(gestures, &RowGestures::ctrlClicked, view,
                         [this](int row) { seen.push_back("ctrl " + std::to_string(row)); });
        QObject::connect(gestures, &RowGestures::menuRequested, view,
                         [this](int row, QPoint) { seen.push_back("menu " + std::to_string(row)); });
        turn();
    }

    QPoint at(int row) const { return view->visualRect(model.index(row, 0)).center(); }
    // Qt keeps the button that caused an event apart from the buttons down after it: a left press
    // has left for both, a move with left held has NoButton and left, a left release has left and
    // NoButton. sendEvent() delivers at once, so a gesture the event completes is in seen on
    // return.
    void mouse(QEvent::Type type, int row, Qt::MouseButton button, Qt::KeyboardModifiers mods = {})
    {
        const QPoint p = at(row);
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, p, view->viewport()->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, mods);
        QCoreApplication::sendEvent(view->viewport(), &e);
    }
    // A mouse-caused event goes to the viewport, where the pointer is, a keyboard-caused one to
    // the view itself, which takes the keys.
    void contextMenu(QContextMenuEvent::Reason reason, int row)
    {
        const QPoint p = at(row);
        QContextMenuEvent e(reason, p, view->viewport()->mapToGlobal(p));
        QCoreApplication::sendEvent(reason == QContextMenuEvent::Mouse ? view->viewport() : view, &e);
    }

    QStringListModel model;
    QListView *view = nullptr;
    RowGestures *gestures = nullptr;
    std::vector<std::string> seen;
};

TEST_F(RowGesturesTest, EachSequenceGivesItsGesture)
{
    // Each step is paired with a row, but hold, halfHold and menuKey don't use theirs: time passes
    // for the whole list, and the key acts on the view's current row.
    enum Step {
        pressL,
        pressR,
        pressCtrl,
        moveTo,
        releaseL,
        releaseR,
        hold,
        halfHold,
        menuKey,
        menuMouse,
        menuKeyboard
    };
    struct Case {
        const char *name;
        bool ctrlClick;
        int current; // the view's current row before the steps, -1: none
        std::vector<std::pair<Step, int>> steps;
        std::vector<std::string> seen;
    };
    const std::vector<Case> cases = {
        {"a click taps", false, -1, {{pressL, 1}, {releaseL, 1}}, {"tap 1"}},
        {"a release on another row taps nothing", false, -1, {{pressL, 1}, {moveTo, 2}, {releaseL, 2}}, {}},
        {"held for the hold time: held, and its release taps nothing",
         false,
         -1,
         {{pressL, 2}, {hold, 2}, {releaseL, 2}},
         {"hold 2"}},
        {"a short press taps, the time after it holds nothing",
         false,
         -1,
         {{pressL, 0}, {halfHold, 0}, {releaseL, 0}, {hold, 0}},
         {"tap 0"}},
        {"leaving the row ends the hold", false, -1, {{pressL, 1}, {moveTo, 3}, {hold, 3}, {releaseL, 3}}, {}},
        {"a right press opens the menu once, its context-menu event nothing more",
         false,
         -1,
         {{pressR, 3}, {menuMouse, 3}, {releaseR, 3}},
         {"menu 3"}},
        {"a context-menu event alone opens the menu of the row under it", false, -1, {{menuMouse, 2}}, {"menu 2"}},
        {"the Menu key opens the current row's menu", false, 1, {{menuKey, 1}}, {"menu 1"}},
        {"the Menu key without a current row does nothing", false, -1, {{menuKey, 0}}, {}},
        {"the Menu key and its context-menu event: one menu", false, 2, {{menuKey, 2}, {menuKeyboard, 2}}, {"menu 2"}},
        {"the context-menu event and the Menu key: one menu", false, 2, {{menuKeyboard, 2}, {menuKey, 2}}, {"menu 2"}},
        {"two Menu key presses with their events: two menus",
         false,
         0,
         {{menuKeyboard, 0}, {menuKey, 0}, {menuKeyboard, 0}, {menuKey, 0}},
         {"menu 0", "menu 0"}},
        {"Ctrl+click where the list asks for it, and no tap", true, -1, {{pressCtrl, 1}, {releaseL, 1}}, {"ctrl 1"}},
        {"Ctrl+click elsewhere is a click", false, -1, {{pressCtrl, 1}, {releaseL, 1}}, {"tap 1"}},
    };
    // One view and one RowGestures serve the whole table, so a case that presses a button also
    // releases it, or its press would reach into the next case.
    for (const Case &c : cases) {
        seen.clear();
        gestures->setCtrlClick(c.ctrlClick);
        // A press leaves its row current, so -1 has to clear it with an invalid index; otherwise
        // the Menu key case that expects nothing could open the menu of a row left by an earlier
        // case.
        view->setCurrentIndex(c.current < 0 ? QModelIndex() : model.index(c.current, 0));
        for (const auto &[step, row] : c.steps) {
            switch (step) {
            case pressL:
                mouse(QEvent::MouseButtonPress, row, Qt::LeftButton);
                break;
            case pressR:
                mouse(QEvent::MouseButtonPress, row, Qt::RightButton);
                break;
            case pressCtrl:
                mouse(QEvent::MouseButtonPress, row, Qt::LeftButton, Qt::ControlModifier);
                break;
            case moveTo:
                mouse(QEvent::MouseMove, row, Qt::LeftButton);
                break;
            case releaseL:
                mouse(QEvent::MouseButtonRelease, row, Qt::LeftButton);
                break;
            case releaseR:
                mouse(QEvent::MouseButtonRelease, row, Qt::RightButton);
                break;
            case hold:
                clock.advance(RowGestures::kHoldTime);
                break;
            case halfHold:
                // In the short press case the release comes at 0.5 of the hold time and the clock
                // then runs on to 1.5 of it, so a timer that outlived the release would add "hold
                // 0".
                clock.advance(RowGestures::kHoldTime / 2);
                break;
            case menuKey:
                QTest::keyClick(view, Qt::Key_Menu);
                break;
            case menuMouse:
                contextMenu(QContextMenuEvent::Mouse, row);
                break;
            case menuKeyboard:
                contextMenu(QContextMenuEvent::Keyboard, row);
                break;
            }
        }
        EXPECT_EQ(seen, c.seen) << c.name;
    }
}

// The current row goes 2, 2, 3: the press puts it on 2, Return is taken by the handler and leaves
// it there, Down is refused and reaches the view, which moves to 3, and Menu then opens the menu
// of that row.
TEST_F(RowGesturesTest, APressMakesTheRowCurrentAndOtherKeysGoToTheList)
{
    std::vector<std::pair<int, int>> keys; // (key, row)
    // The result decides who gets the key: true keeps it from the view, false passes it on.
    gestures->setKeys([&](QKeyEvent *e, int row) {
        keys.emplace_back(e->key(), row);
        return e->key() == Qt::Key_Return;
    });
    mouse(QEvent::MouseButtonPress, 2, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 2, Qt::LeftButton);
    EXPECT_EQ(view->currentIndex().row(), 2);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Down); // not taken: the view moves on
    EXPECT_EQ(view->currentIndex().row(), 3);
    QTest::keyClick(view, Qt::Key_Menu); // the menu's, never the list's
    // Down is recorded with row 2, not 3, because the handler is asked before the view moves.
    const std::vector<std::pair<int, int>> expected = {{Qt::Key_Return, 2}, {Qt::Key_Down, 2}};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(seen, (std::vector<std::string>{"tap 2", "menu 3"}));
}

} // namespace
