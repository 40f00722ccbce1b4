// The whole-program harness itself: the program starts signed out, signs in, and a restart over
// the same folders comes back signed in on the files tab.
#include "window_run.h"

#include "databases/settings.h"
#include "router/go_router.h"
#include "ui/file/main_file_page.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

TEST(WindowRun, SignsInAndARestartKeepsTheSession)
{
    WindowRun run;
    if (!run.ready())
        GTEST_SKIP() << run.skipReason().toStdString();
    run.start();
    ASSERT_TRUE(run.running());
    EXPECT_TRUE(Settings::token().isEmpty());
    run.signInDemo();
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.shown<MainFilePage>() != nullptr; }));
    run.screenshot(QStringLiteral("window_run_files"));

    run.stop();
    run.start();
    EXPECT_FALSE(Settings::token().isEmpty());
    EXPECT_TRUE(WindowRun::waitFor([&] { return run.router().location() == QStringLiteral("/file"); }));
    EXPECT_TRUE(WindowRun::waitFor([&] { return run.shown<MainFilePage>() != nullptr; }));
}
