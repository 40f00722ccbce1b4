// The exit code of a whole-program test binary that ctest runs as one test: a run whose tests all
// skipped (a busy API port, no keyring) ends with 77, which the test's SKIP_RETURN_CODE turns into
// "skipped" instead of "passed".
#pragma once

#include <gtest/gtest.h>

namespace qv::test {

inline int runAllTestsForCtest()
{
    const int failed = RUN_ALL_TESTS();
    const auto *unit = ::testing::UnitTest::GetInstance();
    if (failed == 0 && unit->test_to_run_count() > 0 && unit->skipped_test_count() == unit->test_to_run_count())
        return 77;
    return failed;
}

} // namespace qv::test
