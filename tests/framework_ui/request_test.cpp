/*
 * Runs view-model requests against a fake service and checks the overlay, the printed errors and
 * how the caller's await ends. A request shows the overlay, waits for the service and hides the
 * overlay again, whether the call succeeds, fails or is cancelled. On failure the two kinds
 * differ: one with a result throws RequestFailed, one without ends normally. Service calls wait on
 * the fixture's fake clock, so a test spawns a coroutine, looks at the overlay, then advances time
 * to let it finish.
 */
#include "fixture.h"

#include "ui/base/base_view_model.h"

#include <QCoro/QCoroTask>

#include <QKeyEvent>
#include <QMouseEvent>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::turn;

struct Reply {
    int code = 0;
    QString msg;
};

// Stands in for an API service: answers after a second, or fails.
struct FakeService {
    QCoro::Task<Reply> fetch(bool fail)
    {
        co_await Platform<Clock>::get().delay(1s);
        // Thrown after the delay, so the failure arrives while the overlay is up.
        if (fail)
            throw std::runtime_error("connection refused");
        co_return Reply{200, QStringLiteral("ok")};
    }
    QCoro::Task<> mark(bool fail)
    {
        co_await Platform<Clock>::get().delay(1s);
        if (fail)
            throw std::runtime_error("timed out");
    }
    // As the API services do with their caller's token.
    QCoro::Task<Reply> fetchCancellable(CancelToken cancel)
    {
        co_await Platform<Clock>::get().delay(1s);
        // The token is looked at only after the delay, so a cancel takes effect when the clock is
        // advanced, not inside cancel().
        cancel.throwIfCancelled();
        co_return Reply{200, QStringLiteral("ok")};
    }
    QCoro::Task<> markCancellable(CancelToken cancel)
    {
        co_await Platform<Clock>::get().delay(1s);
        cancel.throwIfCancelled();
    }
};

// The overloads cover request() with and without a result, each with a plain and a cancellable
// service call.
class FakeViewModel : public BaseViewModel<FakeService>
{
public:
    using BaseViewModel::BaseViewModel;
    QCoro::Task<Reply> fetch(bool fail, QString text) { return request(service().fetch(fail), text); }
    QCoro::Task<> mark(bool fail) { return request(service().mark(fail), QStringLiteral("操作中")); }
    QCoro::Task<Reply> fetch(const RequestHandle &h) { return request(service().fetchCancellable(h.token())); }
    QCoro::Task<> mark(const RequestHandle &h) { return request(service().markCancellable(h.token())); }
};

class RequestTest : public test::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        MyI18n::translations().add(
            {{QStringLiteral("zh"), {{QStringLiteral("loading"), QStringLiteral("加载中...")}}}});
    }
    // Asks both the overlay's own flag and the widget on screen; the layer is tested for null
    // before it is used. The cast relies on the widget overlay that the fixture installs.
    bool overlayShown() const
    {
        auto &o = Platform<LoadingOverlay>::get();
        auto *layer = static_cast<LoadingOverlayWidget &>(o).layer();
        return o.isShowing() && layer && layer->isVisible();
    }
    // The order of these members matters: the override and the reference to the printed lines are
    // both made from console.
    std::shared_ptr<FakeDebugConsole> console = std::make_shared<FakeDebugConsole>();
    Platform<DebugConsole>::Override useConsole{console};
    QStringList &printed = console->lines;
    FakeViewModel vm{container};
};

TEST_F(RequestTest, SuccessShowsTheOverlayWhileRunningAndReturnsTheValue)
{
    std::optional<Reply> reply;
    // The closure is a local that outlives the coroutine, which reaches reply through it after the
    // delay.
    auto run = [&]() -> QCoro::Task<> { reply = co_await vm.fetch(false, QString()); };
    spawn(run());
    EXPECT_TRUE(overlayShown());
    EXPECT_EQ(Platform<LoadingOverlay>::get().text(), QStringLiteral("加载中...")); // no text given: "loading"
    clock.advance(1s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 200);
    EXPECT_FALSE(overlayShown());
    EXPECT_TRUE(printed.isEmpty());
}

TEST_F(RequestTest, FailureWithAResultFailsAfterTheOverlayIsGone)
{
    bool failed = false;
    // Starts as true, so the check below also fails if the handler never runs.
    bool overlayAtFailure = true;
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await vm.fetch(true, QStringLiteral("loging"));
        } catch (const RequestFailed &) {
            failed = true;
            // Read inside the handler, because the overlay must already be gone when the caller
            // learns of the failure.
            overlayAtFailure = Platform<LoadingOverlay>::get().isShowing();
        }
    };
    spawn(run());
    EXPECT_EQ(Platform<LoadingOverlay>::get().text(), QStringLiteral("loging"));
    clock.advance(1s);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(overlayAtFailure);
    // A failed request with a result prints two lines, the error's message first.
    ASSERT_EQ(printed.size(), 2);
    EXPECT_EQ(printed[0], QStringLiteral("connection refused"));
}

TEST_F(RequestTest, FailureWithoutAResultEndsNormally)
{
    bool finished = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await vm.mark(true);
        // Reached only if the await did not throw.
        finished = true;
    };
    spawn(run());
    EXPECT_TRUE(overlayShown());
    clock.advance(1s);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(printed, QStringList{QStringLiteral("timed out")});
}

TEST_F(RequestTest, CancelClosesTheOverlayAndEndsTheAwaitWithTheCancelWithResultOrWithout)
{
    // The calls take references that live on in the coroutine; the view model and the handle both
    // outlast the advance that ends it.
    const struct {
        const char *name;
        std::function<QCoro::Task<>(FakeViewModel &, const RequestHandle &)> call;
    } cases[] = {
        {"with a result", [](FakeViewModel &vm, const RequestHandle &h) -> QCoro::Task<> { co_await vm.fetch(h); }},
        {"without a result", [](FakeViewModel &vm, const RequestHandle &h) -> QCoro::Task<> { co_await vm.mark(h); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new handle for each case, as the previous one is already cancelled.
        RequestHandle handle;
        bool cancelled = false;
        bool after = false;
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await c.call(vm, handle);
                after = true;
            } catch (const RequestCancelled &) {
                cancelled = true;
            }
        };
        spawn(run());
        EXPECT_TRUE(overlayShown());
        handle.cancel();
        clock.advance(1s);
        EXPECT_TRUE(cancelled);
        // Unlike a plain failure, a cancel is not swallowed by the request without a result.
        EXPECT_FALSE(after);
        EXPECT_FALSE(overlayShown());
        EXPECT_TRUE(printed.isEmpty()) << printed.join(u'\n').toStdString();
    }
}

// The first request runs from 0 to 1000 ms, the second from 500 to 1500 ms. The overlay does not
// count its users: it goes at 1000 ms with the second still running, and the second end finds it
// hidden already.
TEST_F(RequestTest, OverlappingRequestsShareOneOverlayLatestTextWinsFirstEndHides)
{
    auto first = [&]() -> QCoro::Task<> { co_await vm.fetch(false, QStringLiteral("A")); };
    auto second = [&]() -> QCoro::Task<> {
        co_await Platform<Clock>::get().delay(500ms);
        co_await vm.fetch(false, QStringLiteral("B"));
    };
    spawn(first());
    spawn(second());
    clock.advance(500ms);
    EXPECT_EQ(Platform<LoadingOverlay>::get().text(), QStringLiteral("B"));
    clock.advance(500ms); // the first ends
    EXPECT_FALSE(Platform<LoadingOverlay>::get().isShowing());
    clock.advance(500ms); // the second ends too
    EXPECT_FALSE(Platform<LoadingOverlay>::get().isShowing());
}

TEST_F(RequestTest, OverlayTakesInputAwayFromTheWindow)
{
    auto *edit = new QWidget(window.get());
    edit->setFocusPolicy(Qt::StrongFocus);
    edit->show();
    auto run = [&]() -> QCoro::Task<> { co_await vm.mark(false); };
    spawn(run());
    // The events are handed straight to the layer's filter instead of being sent; a true result
    // means the widget would not get them.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    EXPECT_TRUE(
        static_cast<LoadingOverlayWidget &>(Platform<LoadingOverlay>::get()).layer()->eventFilter(edit, &press));
    EXPECT_TRUE(
        static_cast<LoadingOverlayWidget &>(Platform<LoadingOverlay>::get()).layer()->eventFilter(edit, &click));
    clock.advance(1s);
    // The layer object is still there after the request, but lets the same key press through.
    EXPECT_FALSE(
        static_cast<LoadingOverlayWidget &>(Platform<LoadingOverlay>::get()).layer()->eventFilter(edit, &press));
}

} // namespace
} // namespace qv
