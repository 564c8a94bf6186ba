#include "CorvaneUI/Kit/DetachedTasks.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    // Listing the tests (ctest's discovery) also makes the application, so it must not need a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // Tasks a test left waiting end before the application goes, as in the program.
    corvane::ui::endDetachedTasks(std::chrono::seconds(5));
    return status;
}
