/*
 * Each test opens a sheet, dialog, menu or toast on the fixture's window, acts on it as a user
 * would and checks what its caller gets back. For the awaited ones, a coroutine is spawned that
 * stores its answer in an optional, and turn() lets it run up to its wait. The test then takes the
 * open route or menu, clicks, presses keys or dismisses, and calls turn() again before it reads
 * the answer. An optional around the answer tells a caller still waiting from one answered with
 * none. The toast tests await nothing and move the fixture's clock by hand.
 */
#include "fixture.h"

#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "framework/ui/bottom_sheet.h"
#include "framework/ui/dialogs.h"
#include "framework/ui/modal_route.h"
#include "framework/ui/pop_menu.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::turn;

// A sheet that answers with text typed into it, so that a test can tell a returned value from a
// plain dismissal.
class NameSheet : public BaseBottomDialog
{
protected:
    // The first test checks this height and the sheet's place at the bottom of the window.
    double setHeight(BuildContext &, WidgetRef &) override { return 220; }
    void buildChild(BuildContext &context, WidgetRef &) override
    {
        auto *column = context.layout<QVBoxLayout>();
        auto *edit = context.child<QLineEdit>(QStringLiteral("name"), column);
        context.child<QPushButton>(QStringLiteral("save"), column, [this, edit](QPushButton *b) {
            // The field is read at the click, so the answer is its text at that moment, not when
            // the sheet was built.
            connect(b, &QPushButton::clicked, this, [this, edit] { popWith(edit->text()); });
        });
    }
};

// The pointers belong to the latest opening only; each open() replaces them, so a test must not
// keep one across a second call.
class SheetTest : public test::UiFixture
{
protected:
    // The old result is cleared first, or an earlier answer could pass for this one's. The sheet
    // must be set before runner() starts, because the coroutine reads the member.
    void open()
    {
        result.reset();
        sheet = new NameSheet;
        spawn(runner());
        turn();
        route = ModalRoute::top(window.get());
        ASSERT_NE(route, nullptr);
    }
    // Assigning the awaited optional fills the outer one even when the answer itself is empty,
    // which is how a dismissal shows up in result.
    QCoro::Task<> runner() { result = co_await showBaseBottomDialog<QString>(window.get(), sheet); }

    // Empty outside: the caller still waits. Filled outside but empty inside: closed without a
    // value. Filled twice: closed with a text.
    std::optional<std::optional<QString>> result;
    NameSheet *sheet = nullptr;
    ModalRoute *route = nullptr;
};

TEST_F(SheetTest, ReturnsTheValueItWasClosedWith)
{
    open();
    EXPECT_EQ(sheet->height(), 220);
    // QRect's bottom is top + height - 1: in a window 600 high, a sheet of 220 at the lower edge
    // has its top at 380 and its bottom at 599.
    EXPECT_EQ(sheet->geometry().bottom(), window->height() - 1);
    sheet->findChild<QLineEdit *>(QStringLiteral("name"))->setText(QStringLiteral("ann"));
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("save")), Qt::LeftButton);
    turn();
    ASSERT_TRUE(result);
    // An empty inner optional compares unequal to any text, so this also fails if the sheet closed
    // without a value.
    EXPECT_EQ(*result, QStringLiteral("ann"));
    EXPECT_EQ(ModalRoute::top(window.get()), nullptr);
}

// A flush of deferred deletions before the loop runs again (a nested loop, a test's wait) must
// not drop the result on its way to the awaiting caller.
TEST_F(SheetTest, TheResultSurvivesAFlushOfDeferredDeletions)
{
    open();
    sheet->findChild<QLineEdit *>(QStringLiteral("name"))->setText(QStringLiteral("bo"));
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("save")), Qt::LeftButton);
    // This deletes at once whatever the click handed to deleteLater(), before turn() gives the
    // loop a pass. An answer kept only in a deleted object would be lost here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    turn();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, QStringLiteral("bo"));
    EXPECT_EQ(ModalRoute::top(window.get()), nullptr);
}

TEST_F(SheetTest, DismissalsAnswerNone)
{
    // The barrier, the grab handle, Escape, a long drag down.
    const std::vector<std::function<void()>> dismissals{
        [&] { QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(10, 10)); },
        [&] { QTest::mouseClick(sheet->handle(), Qt::LeftButton); },
        [&] { QTest::keyClick(sheet->findChild<QLineEdit *>(QStringLiteral("name")), Qt::Key_Escape); },
        [&] {
            QTest::mousePress(sheet, Qt::LeftButton, {}, QPoint(100, 60));
            // The move is built by hand to carry the left button as held, which makes it a drag.
            // It goes from y 60 to y 200, 140 px down on a sheet of 220.
            QMouseEvent move(QEvent::MouseMove, QPointF(100, 200), sheet->mapToGlobal(QPointF(100, 200)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(sheet, &move);
            QTest::mouseRelease(sheet, Qt::LeftButton, {}, QPoint(100, 200));
        },
    };
    int i = 0;
    // The list is made before a sheet is open, but its lambdas read sheet and route when they run,
    // so each acts on the sheet opened just before it.
    for (const auto &dismiss : dismissals) {
        open();
        dismiss();
        turn();
        ASSERT_TRUE(result) << "dismissal " << i;
        EXPECT_FALSE(result->has_value()) << "dismissal " << i;
        ++i;
    }
}

TEST_F(SheetTest, PopAsksTheRouterFirst)
{
    bool canPop = false;
    // The override holds canPop by reference, so changing the local variable below changes the
    // router's answer without a new container.
    ProviderContainer routed({canPopPageSeam.overrideWithValue([&canPop] { return canPop; })});
    ProviderScope scope(routed);
    open();
    sheet->pop();
    turn();
    // A refused pop must leave the caller waiting and the sheet open, as the second pop() acts on
    // the same sheet.
    EXPECT_FALSE(result);
    canPop = true;
    sheet->pop();
    turn();
    ASSERT_TRUE(result);
    // pop() carries no value, unlike popWith(), so the caller gets none.
    EXPECT_FALSE(result->has_value());
}

TEST_F(SheetTest, LoadingOverlayOverAnOpenSheetTakesItsInput)
{
    // The overlay's layer exists from an earlier request, before the sheet was opened.
    Platform<LoadingOverlay>::get().show(QStringLiteral("a"));
    Platform<LoadingOverlay>::get().dismiss();
    open();
    auto *edit = sheet->findChild<QLineEdit *>(QStringLiteral("name"));
    // The event is only handed to the filters directly and never sent to the field, so one object
    // serves both checks and no text is typed.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // A filter returning false lets the event go on to its target; the cast calls it through
    // QObject, where eventFilter is public.
    EXPECT_FALSE(static_cast<QObject *>(route)->eventFilter(edit, &press)); // the sheet's own field takes keys
    Platform<LoadingOverlay>::get().show(QStringLiteral("保存中"));
    // The static_cast is unchecked, so it holds only while the registered LoadingOverlay is a
    // LoadingOverlayWidget.
    QWidget *layer = static_cast<LoadingOverlayWidget &>(Platform<LoadingOverlay>::get()).layer();
    // True means the key is swallowed. The layer is older than the sheet, so showing it again has
    // to put it above the later route.
    EXPECT_TRUE(layer->eventFilter(edit, &press));
    EXPECT_EQ(OverlayLayer::topModal(window.get()), layer);
    Platform<LoadingOverlay>::get().dismiss();
    EXPECT_EQ(OverlayLayer::topModal(window.get()), route);
    // Closing the sheet and turning once more lets runner() finish while the fixture it writes to
    // still exists.
    route->dismiss();
    turn();
}

using DialogTest = test::UiFixture;

// value stays empty until the caller is answered. Where T is itself an optional, the two levels
// read as in SheetTest::result.
template <class T> struct Pending {
    std::optional<T> value;
};

TEST_F(DialogTest, OkCancelAndTextInputAnswer)
{
    Pending<OkCancelResult> okCancel;
    // A coroutine lambda reaches its captures through the lambda object, so that object is a named
    // local that lives on while the dialog is awaited.
    auto ask = [&]() -> QCoro::Task<> {
        okCancel.value = co_await showOkCancelAlertDialog(window.get(),
                                                          {QStringLiteral("注意"), QStringLiteral("是否清空回收站？")});
    };
    spawn(ask());
    turn();
    ModalRoute *route = ModalRoute::top(window.get());
    ASSERT_NE(route, nullptr);
    QTest::mouseClick(route->findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
    turn();
    EXPECT_EQ(okCancel.value, OkCancelResult::ok);

    // Not dismissible by the barrier: a tap outside keeps it open.
    Pending<std::optional<QStringList>> input;
    auto type = [&]() -> QCoro::Task<> {
        TextInputOptions o;
        o.title = QStringLiteral("需要分享密码才能查看当前内容");
        o.barrierDismissible = false;
        // The checks below show the fields' parts: placeholder, starting text, hidden typing and
        // greatest length. With 4 the typed 123456 becomes 1234; with 0 the x stays whole.
        o.textFields = {{QStringLiteral("分享密码"), QString(), false, 4},
                        {QStringLiteral("pw"), QStringLiteral("x"), true, 0}};
        input.value = co_await showTextInputDialog(window.get(), o);
    };
    spawn(type());
    turn();
    route = ModalRoute::top(window.get());
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    turn();
    EXPECT_FALSE(input.value);
    auto *code = route->findChild<QLineEdit *>(QStringLiteral("field0"));
    auto *pw = route->findChild<QLineEdit *>(QStringLiteral("field1"));
    EXPECT_EQ(code->placeholderText(), QStringLiteral("分享密码"));
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
    QTest::keyClicks(code, QStringLiteral("123456"));
    QTest::mouseClick(route->findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
    turn();
    // Both levels are checked before the double dereference below: answered at all, and answered
    // with texts rather than none.
    ASSERT_TRUE(input.value && *input.value);
    // The answer has one text for each field in order, including the second one, which was never
    // touched.
    EXPECT_EQ(**input.value, (QStringList{QStringLiteral("1234"), QStringLiteral("x")}));
}

// Content for the centre dialogs below, with one button that closes the route around it with a
// fixed number.
class ShareDialog : public BaseStateWidget
{
protected:
    void buildWidget(BuildContext &context, WidgetRef &) override
    {
        auto *column = context.layout<QVBoxLayout>();
        auto *open = context.child<QPushButton>(QStringLiteral("open"), column, [this](QPushButton *b) {
            connect(b, &QPushButton::clicked, this, [this] { popRoute(this, 7); });
        });
        open->setText(QStringLiteral("打开"));
        // The smallest size gives the width check below its lower bound of 200.
        open->setMinimumSize(200, 120);
    }
};

TEST_F(DialogTest, CustomCentreDialogIsBuiltSizedAndAnswers)
{
    Pending<std::optional<int>> answer;
    auto ask = [&]() -> QCoro::Task<> {
        answer.value = co_await showCenterDialog<int>(window.get(), new ShareDialog, false);
    };
    spawn(ask());
    turn();
    ModalRoute *route = ModalRoute::top(window.get());
    ASSERT_NE(route, nullptr);
    QWidget *dialog = route->content();
    // The layout may add margins around the button, so 200 is a lower bound and not the exact
    // width.
    EXPECT_GE(dialog->width(), 200);
    EXPECT_EQ(dialog->geometry().center().x(), window->rect().center().x());
    QTest::keyClick(dialog, Qt::Key_Escape); // not dismissible: stays
    turn();
    EXPECT_FALSE(answer.value);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("open")), Qt::LeftButton);
    turn();
    ASSERT_TRUE(answer.value);
    EXPECT_EQ(*answer.value, 7);
}

TEST_F(DialogTest, EscapeAndTheBackButtonCloseARouteThatAllowsItATapBesideItDoesNot)
{
    // Each case gets its own route, and closes says whether finished must have fired after the
    // act. The point 2,2 lies on the route but beside the centred dialog.
    struct Case {
        const char *name;
        std::function<void(ModalRoute *)> act;
        bool closes;
    } const cases[] = {
        {"escape", [](ModalRoute *r) { QTest::keyClick(r->content(), Qt::Key_Escape); }, true},
        {"back button on the dialog", [](ModalRoute *r) { QTest::mouseClick(r->content(), Qt::BackButton); }, true},
        {"back button beside it", [](ModalRoute *r) { QTest::mouseClick(r, Qt::BackButton, {}, QPoint(2, 2)); }, true},
        {"tap beside it", [](ModalRoute *r) { QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(2, 2)); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool done = false;
        ModalRoute *route =
            openModalRoute(window.get(), new ShareDialog, ModalRoute::Placement::centre, QColor(0, 0, 0, 138), false);
        ASSERT_NE(route, nullptr);
        // Escape is allowed separately from the tap on the barrier, which the last argument above
        // turns off; hence the last case must stay open.
        route->setEscapeDismissible(true);
        QObject::connect(route, &ModalRoute::finished, route, [&done] { done = true; });
        c.act(route);
        turn();
        EXPECT_EQ(done, c.closes);
        if (!done)
            route->dismiss();
        // The handler refers to done, so a route dismissed just above must finish before done goes
        // out of scope, and before the next case opens.
        turn();
    }
}

TEST_F(DialogTest, ClearCacheConfirmationAnswersTheChoiceOrNone)
{
    // Both rounds make a choice first, so the second shows that cancelling drops a choice already
    // made.
    for (bool confirm : {true, false}) {
        Pending<std::optional<ClearCacheAction>> answer;
        auto ask = [&]() -> QCoro::Task<> { answer.value = co_await showBottomClearCacheDialog(window.get()); };
        spawn(ask());
        turn();
        ModalRoute *route = ModalRoute::top(window.get());
        ASSERT_NE(route, nullptr);
        auto *ok = route->findChild<QPushButton *>(QStringLiteral("okButton"));
        EXPECT_FALSE(ok->isEnabled()); // nothing chosen yet
        // A disabled button ignores clicks, so the choice has to come before OK is pressed.
        route->findChild<QRadioButton *>(QStringLiteral("choice0"))->setChecked(true);
        QTest::mouseClick(
            route->findChild<QPushButton *>(confirm ? QStringLiteral("okButton") : QStringLiteral("cancelButton")),
            Qt::LeftButton);
        turn();
        ASSERT_TRUE(answer.value);
        if (confirm)
            EXPECT_EQ(*answer.value, ClearCacheAction::bxbp);
        else
            EXPECT_FALSE(answer.value->has_value());
    }
}

TEST_F(DialogTest, PopmenuAnswersTheIndexOrNone)
{
    for (std::optional<int> pick : {std::optional<int>(2), std::optional<int>()}) {
        Pending<std::optional<int>> answer;
        auto ask = [&]() -> QCoro::Task<> {
            const QStringList texts{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
            answer.value = co_await showIntPopmenu(window.get(), window.get(), texts);
        };
        spawn(ask());
        turn();
        QMenu *menu = openIntPopmenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 3);
        if (pick) {
            // trigger() runs the action but leaves the menu open, so it is hidden by hand. The
            // picked index, 2 for "c", must survive that hiding.
            menu->actions()[*pick]->trigger();
            menu->hide();
        } else {
            // Hiding without a triggered action is the dismissal, which answers none.
            menu->hide();
        }
        turn();
        ASSERT_TRUE(answer.value);
        // Two empty optionals compare equal, so one check serves the pick and the dismissal.
        EXPECT_EQ(*answer.value, pick);
    }
}

// Menus and sheets are made at each opening in the mode in force: a dark palette gets a dark
// surface with light texts, a light one the white surface.
TEST_F(DialogTest, MenusAndActionSheetsAreDrawnInTheModeInForce)
{
    // The application's palette is shared by the whole process, so it is kept here and put back at
    // the end for the tests that follow.
    const QPalette before = QApplication::palette();
    QPalette light(QColor(Qt::white));
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::ButtonText, Qt::black);
    QPalette dark = light;
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        dark.setColor(role, QColor(28, 28, 30));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(235, 235, 235));
    // Judges a surface by one pixel near its right edge at half height. White has lightness 255
    // and the dark 28,28,30 has (30 + 28) / 2 = 29, so 128 parts them.
    auto surfaceIsLight = [](QWidget *w) {
        const QImage img = w->grab().toImage();
        return img.pixelColor(img.width() - 4, img.height() / 2).lightness() > 128;
    };
    for (const bool isDark : {false, true}) {
        SCOPED_TRACE(isDark ? "dark" : "light");
        QApplication::setPalette(isDark ? dark : light);
        // Both palettes must be set before the menu and the sheet are made, since those take their
        // colours at opening.
        window->setPalette(QApplication::palette());
        turn();

        // This lambda is a temporary that is gone after the statement, so its body must not use
        // the captured this once the co_await has resumed.
        spawn([this]() -> QCoro::Task<> {
            QStringList texts{QString::fromUtf8("一"), QString::fromUtf8("二")};
            (void)co_await showIntPopmenu(window.get(), window.get(), texts);
        }());
        turn();
        QMenu *menu = openIntPopmenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(surfaceIsLight(menu), !isDark);
        menu->hide();
        turn();

        spawn([this]() -> QCoro::Task<> {
            QList<ActionSheetEntry> entries{ActionSheetEntry{QString::fromUtf8("删除"), {}, 1}};
            (void)co_await showModalActionSheet(window.get(), QString::fromUtf8("标题"), entries);
        }());
        turn();
        QWidget *sheet = nullptr; // the earlier sheet may still wait for its deletion
        for (QWidget *w : window->findChildren<QWidget *>(QStringLiteral("actionSheet")))
            if (w->isVisible())
                sheet = w;
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(surfaceIsLight(sheet), !isDark);
        auto *entry = sheet->findChild<QPushButton *>(QStringLiteral("action0"));
        ASSERT_NE(entry, nullptr);
        const QImage face = entry->grab().toImage();
        // The text's place is not known, so the whole button is searched for its lightest pixel.
        // Only the dark round checks it: on a light sheet the white surface alone would pass.
        int lightest = 0;
        for (int x = 0; x < face.width(); ++x)
            for (int y = 0; y < face.height(); ++y)
                lightest = std::max(lightest, face.pixelColor(x, y).lightness());
        if (isDark) {
            EXPECT_GT(lightest, 180) << "the entry's text is light on the dark sheet";
        }
        // The loop ends only if dismiss() takes a route off the top at once; it leaves the window
        // empty for the next palette.
        while (ModalRoute *r = ModalRoute::top(window.get()))
            r->dismiss();
        turn();
    }
    QApplication::setPalette(before);
}

using ToastTest = test::UiFixture;

// Each toast sets its own hide 3 s after its request. The first shows from 0 to 3 s; the second,
// asked for at 1 s, shows from 3 s until its hide at 4 s, one second in all.
TEST_F(ToastTest, ShownThreeSecondsThenTheNextQueuedOneIsHiddenByTheFirstsHide)
{
    SnackBarHost *host = SnackBarHost::of(window.get());
    AppUtils::toast(window.get(), QStringLiteral("first"));
    EXPECT_EQ(host->currentText(), QStringLiteral("first"));
    clock.advance(1s);
    AppUtils::toast(window.get(), QStringLiteral("second"));
    EXPECT_EQ(host->currentText(), QStringLiteral("first")); // queued behind
    // This brings the clock to 2.999 s, the last millisecond of the first toast.
    clock.advance(1999ms);
    EXPECT_EQ(host->currentText(), QStringLiteral("first"));
    clock.advance(1ms); // 3 s: the first goes, the second comes
    EXPECT_EQ(host->currentText(), QStringLiteral("second"));
    clock.advance(1s); // 3 s after the second toast its hide takes whatever is shown
    EXPECT_FALSE(host->isShowing());
}

TEST_F(ToastTest, GlobalToastsNeedTheRootWindow)
{
    Ref ref(container);
    setRootWindow(nullptr);
    AppUtils::globalToast(ref, QStringLiteral("lost"));
    // With false the host is only looked up, not made. Null shows that the toast without a root
    // window never reached this one.
    EXPECT_EQ(SnackBarHost::of(window.get(), false), nullptr);
    setRootWindow(window.get());
    AppUtils::globalToast3(ref, QStringLiteral("centred"));
    SnackBarHost *host = SnackBarHost::of(window.get());
    EXPECT_EQ(host->currentText(), QStringLiteral("centred"));
    // This toast is gone after 2 s, sooner than the 3 s of AppUtils::toast.
    clock.advance(2s);
    EXPECT_FALSE(host->isShowing());
}

} // namespace
} // namespace qv
