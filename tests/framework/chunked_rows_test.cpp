// Rows in blocks: inserts, removals and searches anywhere against a plain vector doing the same,
// across block splits and joins.
#include "framework/chunked_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace qv;

namespace {

std::vector<int> range(int from, int count)
{
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(from + i);
    return out;
}

// ASSERT_EQ returns from this helper when the sizes differ, so the indexed reads below are not
// reached. It ends only the helper: the calling test goes on.
void expectSame(const ChunkedRows<int> &rows, const std::vector<int> &want)
{
    ASSERT_EQ(rows.size(), want.size());
    EXPECT_EQ(rows.toVector(), want);
    EXPECT_EQ(std::vector<int>(rows.begin(), rows.end()), want) << "iteration";
    for (std::size_t i = 0; i < want.size(); i += 97)
        EXPECT_EQ(rows[i], want[i]) << "row " << i;
    // The stride of 97 can miss the last row, and on an empty list size() - 1 would wrap round to
    // the largest size_t.
    if (!want.empty()) {
        EXPECT_EQ(rows[want.size() - 1], want.back());
    }
}

} // namespace

TEST(ChunkedRowsTest, StepsMatchAVector)
{
    constexpr std::size_t B = ChunkedRows<int>::kBlock;
    struct Step {
        const char *name;
        bool insert;
        std::size_t at; // SIZE_MAX: the end
        std::size_t count;
    };
    const std::size_t end = SIZE_MAX;
    // Each step works on what the steps before it left, so their order matters: the row counts run
    // 3, 3B + 3, 3B + 33, 5B + 34, 5B + 33, 3B + 33, 5, 0, B + 1.
    const Step steps[] = {
        {"into nothing", true, 0, 3},
        {"a block's worth and more at the end", true, end, 3 * B},
        {"in front", true, 0, 30},
        {"in the middle, past a split", true, B + 7, 2 * B + 1},
        {"one row out of the middle", false, B, 1},
        {"across three blocks", false, B / 2, 2 * B},
        {"all but a few at the front", false, 5, end},
        {"the rest", false, 0, end},
        {"again into nothing", true, 0, B + 1},
    };
    ChunkedRows<int> rows;
    std::vector<int> want;
    // Counts on across the steps, so no value is inserted twice and a misplaced row can't pass for
    // another.
    int next = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        const std::size_t at = s.at == end ? want.size() : s.at;
        if (s.insert) {
            const std::vector<int> fresh = range(next, int(s.count));
            next += int(s.count);
            rows.insert(at, fresh.begin(), fresh.end());
            want.insert(want.begin() + std::ptrdiff_t(at), fresh.begin(), fresh.end());
        } else {
            // The end of a half-open range: with at = 5 and count = end, last is want.size() and
            // five rows stay.
            const std::size_t last = s.count == end ? want.size() : at + s.count;
            rows.erase(at, last);
            want.erase(want.begin() + std::ptrdiff_t(at), want.begin() + std::ptrdiff_t(last));
        }
        expectSame(rows, want);
    }
}

// Sorted rows kept by inserting each new value at its lower bound and removing some: the order
// and every search answer match a sorted vector.
TEST(ChunkedRowsTest, SortedInsertsAndSearchesAnywhere)
{
    std::mt19937 random(7);
    ChunkedRows<int> rows;
    std::vector<int> want;
    const auto less = [](int a, int b) { return a < b; };
    for (int round = 0; round < 20'000; ++round) {
        const int v = int(random() % 50'000);
        // Rounds 4, 9, 14 and so on remove. With no rows left the modulo below would divide by
        // zero, so such a round inserts instead.
        if (round % 5 == 4 && !want.empty()) {
            // Mostly single rows; now and then a run that empties or shrinks blocks.
            const std::size_t at = random() % want.size();
            // Rounds 99, 199 and so on take 1 to 1500 rows, cut to what is left from at to the
            // end.
            const std::size_t count =
                std::min(want.size() - at, round % 100 == 99 ? std::size_t(random() % 1500) + 1 : std::size_t(1));
            rows.erase(at, at + count);
            want.erase(want.begin() + std::ptrdiff_t(at), want.begin() + std::ptrdiff_t(at + count));
            continue;
        }
        const std::size_t at = rows.lowerBound(v, less);
        ASSERT_EQ(at, std::size_t(std::lower_bound(want.begin(), want.end(), v) - want.begin())) << "round " << round;
        rows.insert(at, &v, &v + 1);
        want.insert(want.begin() + std::ptrdiff_t(at), v);
    }
    expectSame(rows, want);
    // Inserted values lie in 0 to 49,999, so these two searches fall before and after every row.
    EXPECT_EQ(rows.lowerBound(-1, less), 0u);
    EXPECT_EQ(rows.lowerBound(1'000'000, less), rows.size());
    rows.assign(range(0, 1000));
    expectSame(rows, range(0, 1000));
}
