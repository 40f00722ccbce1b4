// gtest entry of the whole-window tests: a run whose tests all skipped ends with 77 (skipped_exit.h).
#include "skipped_exit.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return qv::test::runAllTestsForCtest();
}
