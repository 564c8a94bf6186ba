/*
 * Checks where a manager places an execution's status line report, and that the relay and the hook
 * delivery are absent when no helper is configured. The managers run on a manual clock and launch
 * nothing here, so the paths are only compared and need not exist.
 */
#include "CorvaneCore/Execution/ProcessManager.h"

#include "Support/ManualClock.h"
#include "model/Uuid.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::core;

namespace {

std::shared_ptr<ProcessManager> managerWith(CoreConfiguration configuration) {
    return ProcessManager::create(std::make_shared<ManualClock>(),
                                  std::make_shared<ShellEnvironment>(nullptr, "/bin/sh"),
                                  std::move(configuration), std::nullopt);
}

} // namespace

TEST(StatusLineRelay, NamesTheReportInTheLowerCaseLaunchFolder) {
    auto configuration = CoreConfiguration::standard("/data", "/app/libexec/corvane-hook");
    configuration.statusLineHelperURL = "/app/libexec/corvane-hook";
    const auto manager = managerWith(configuration);
    // Written in upper case so that the lower-case folder name below proves a conversion;
    // lower-case input would pass without one.
    const ExecutionID id(*Uuid::parse("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));

    const std::filesystem::path report =
        "/data/Corvane/launches/0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9/statusline.json";
    EXPECT_EQ(manager->statusLineReport(id), report);
    EXPECT_EQ(manager->statusLineRelay(id), (StatusLineRelay{"/app/libexec/corvane-hook", report}));
    EXPECT_EQ(manager->hookDelivery(),
              (HookDelivery{"/app/libexec/corvane-hook", "/data/Corvane/hook.sock"}));
}

TEST(StatusLineRelay, IsAbsentWithoutAHelper) {
    const auto manager = managerWith(CoreConfiguration::standard("/data"));
    // The expected path is built from this id's own description, so its value does not matter.
    const ExecutionID id;
    EXPECT_EQ(manager->statusLineRelay(id), std::nullopt);
    EXPECT_EQ(manager->hookDelivery(), std::nullopt);
    // The report's place does not depend on a helper.
    EXPECT_EQ(manager->statusLineReport(id), std::filesystem::path("/data/Corvane/launches") /
                                                 id.description() / "statusline.json");
}
