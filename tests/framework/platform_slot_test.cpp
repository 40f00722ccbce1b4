// The one way a process-wide interface is swapped: the default made on first use and again after
// a reset, overrides that put back what was there before (nested too), and an interface that
// refuses an instance.
#include "base/platform_slot.h"
#include "framework/clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qv {

namespace {
struct Greeter {
    virtual ~Greeter() = default;
    virtual int id() const = 0;
};
struct Numbered : Greeter {
    explicit Numbered(int n) : n(n) { }
    int id() const override { return n; }
    int n;
};
// Counts over the whole process and is not set back, so a test compares it with a value it took at
// its own start.
int g_defaultsMade = 0;

// Takes only instances with a positive number.
struct Picky {
    virtual ~Picky() = default;
    int n = 1;
    // Null is refused as well, so this slot, unlike Greeter's, cannot be reset with set(nullptr).
    static void checkPlatform(const Picky *p)
    {
        if (!p || p->n <= 0)
            throw std::invalid_argument("refused");
    }
};
} // namespace

// Placed in qv because a specialization has to sit in a namespace enclosing its template, and
// ahead of the tests because it must be declared before the first use that would instantiate the
// general one.
template <> std::shared_ptr<Greeter> makeDefaultPlatform<Greeter>()
{
    ++g_defaultsMade;
    return std::make_shared<Numbered>(0);
}
template <> std::shared_ptr<Picky> makeDefaultPlatform<Picky>()
{
    return std::make_shared<Picky>();
}

namespace test {
namespace {

TEST(Platform, DefaultOnFirstUseOverridesNestAndPutBackWhatWasThere)
{
    // Puts the slot in a known state, whatever an earlier test left in it.
    Platform<Greeter>::set(nullptr);
    EXPECT_FALSE(Platform<Greeter>::isSet());
    const int made = g_defaultsMade;
    EXPECT_EQ(Platform<Greeter>::get().id(), 0);
    EXPECT_EQ(Platform<Greeter>::get().id(), 0);
    EXPECT_EQ(g_defaultsMade, made + 1) << "made once, then kept";

    // Declared outside the block so that it outlives both the override and the later borrowing by
    // address.
    Numbered one(1);
    {
        Platform<Greeter>::Override outer(one);
        EXPECT_EQ(Platform<Greeter>::get().id(), 1);
        {
            Platform<Greeter>::Override inner(std::make_shared<Numbered>(2));
            EXPECT_EQ(Platform<Greeter>::get().id(), 2);
            EXPECT_EQ(Platform<Greeter>::shared()->id(), 2);
        }
        EXPECT_EQ(Platform<Greeter>::get().id(), 1) << "the outer override is back";
    }
    EXPECT_EQ(Platform<Greeter>::get().id(), 0);
    EXPECT_EQ(g_defaultsMade, made + 1) << "the default from before is back, not a new one";

    Platform<Greeter>::setBorrowed(&one);
    EXPECT_EQ(&Platform<Greeter>::get(), &one);
    // Lets go of the borrowed address while the object is still alive.
    Platform<Greeter>::set(nullptr);
    EXPECT_EQ(Platform<Greeter>::get().id(), 0);
    EXPECT_EQ(g_defaultsMade, made + 2) << "a reset makes a fresh default";
}

TEST(Platform, AnInterfaceMayRefuseAnInstanceAndKeepsItsOwn)
{
    auto kept = std::make_shared<Picky>();
    Platform<Picky>::set(kept);
    auto refused = std::make_shared<Picky>();
    refused->n = 0;
    EXPECT_THROW(Platform<Picky>::set(refused), std::invalid_argument);
    EXPECT_THROW(Platform<Picky>::set(nullptr), std::invalid_argument);
    // The constructor throws, so no Override object exists and no destructor runs; the slot has to
    // be unchanged at that point already, as the next check shows.
    EXPECT_THROW(Platform<Picky>::Override use(refused), std::invalid_argument);
    EXPECT_EQ(Platform<Picky>::shared(), kept);
}

TEST(Platform, AFakeClockThatGoesWhileInstalledLeavesTheSystemClock)
{
    auto clock = std::make_unique<FakeClock>(5);
    Platform<Clock>::setBorrowed(clock.get());
    EXPECT_EQ(Platform<Clock>::get().nowMs(), 5);
    // The slot only borrowed the clock, so this destroys it while installed. The next get() must
    // give a live SystemClock, not the old address; the cast yields null for any other type.
    clock.reset();
    EXPECT_NE(dynamic_cast<SystemClock *>(&Platform<Clock>::get()), nullptr);
}

} // namespace
} // namespace test
} // namespace qv
