#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    // Listing the tests (ctest's discovery) also makes the application, so it must not need a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
