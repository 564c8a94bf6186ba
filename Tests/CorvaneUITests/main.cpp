#include "CorvaneUI/Kit/DetachedTasks.h"
#include "Support/LeftProcessesCheck.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// Fails a test that ends with detached tasks of its own still running. Such a task is parked on
// the test's locals: whatever resumes it later (a later test's drain, the end of every task at
// quit) would write into freed memory, and if nothing does, its frame leaks.
class LeftTasksCheck : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo &) override {
        atStart_ = corvane::ui::detachedTasksRunning();
    }
    void OnTestEnd(const ::testing::TestInfo &) override {
        // Not drained first: the test's locals are gone, so resuming its tasks now is the fault.
        EXPECT_LE(corvane::ui::detachedTasksRunning(), atStart_)
            << "the test left detached tasks running";
    }

private:
    std::size_t atStart_ = 0;
};

} // namespace

int main(int argc, char **argv) {
    // Listing the tests (ctest's discovery) also makes the application, so it must not need a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new LeftTasksCheck);
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new corvane::testing::LeftProcessesCheck);
    return RUN_ALL_TESTS();
}
