/*
 * Checks that a format notice is shared by the windows of one runner, that dismissing it in one
 * window removes it from the other, and that the dismissal outlasts a restart through the defaults
 * file. Notices travel from a FormatWatch, set on the runner's installations, to each window's
 * flags.
 */
#include "WindowModel/ActionsFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Usage/FormatWatch.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

using testing::at;

TEST(FormatNotices, ADismissedNoticeLeavesEveryWindowForGood) {
    ActionsFixture f;
    const std::string path = f.fixture.folder.filePath("defaults.json").toStdString();
    auto defaults = std::make_unique<DefaultsStore>(path);
    auto watch = std::make_shared<FormatWatch>(defaults.get(), at(1000), "1.0 7");
    watch->observeUsageCheckProblem("no usage table", ProviderID::claudeCode, "2.0", at(2000));
    f.runner.runner->installations().setFormatWatch(watch);
    AppModel &first = f.window();
    AppModel &second = f.window(WindowID::openingFor(key("claude:a")));
    ASSERT_EQ(first.flags().formatNotices().size(), 1u);
    ASSERT_EQ(second.flags().formatNotices().size(), 1u);

    second.flags().dismiss(second.flags().formatNotices().front());
    EXPECT_TRUE(first.flags().formatNotices().empty());
    EXPECT_TRUE(second.flags().formatNotices().empty());

    // The next run of the same build remembers the dismissal.
    f.runner.runner->installations().setFormatWatch(nullptr);
    watch.reset();
    defaults->sync();
    defaults = std::make_unique<DefaultsStore>(path);
    auto relaunched = std::make_shared<FormatWatch>(defaults.get(), at(3000), "1.0 7");
    // The same problem, provider and version are seen again, only later, so the notice would
    // return if the dismissal had been lost.
    relaunched->observeUsageCheckProblem("no usage table", ProviderID::claudeCode, "2.0", at(3100));
    f.runner.runner->installations().setFormatWatch(relaunched);
    EXPECT_TRUE(first.flags().formatNotices().empty());
}

TEST(FormatNotices, AWindowWithoutARunnerHasNoneAndDismissesNothing) {
    ActionsFixture f;
    auto watch = std::make_shared<FormatWatch>(nullptr, at(1000), "1.0 7");
    watch->observeUsageCheckProblem("no usage table", ProviderID::claudeCode, "2.0", at(2000));
    f.runner.runner->installations().setFormatWatch(watch);
    // The watch does hold a notice, but this window is made without the runner and so has no way
    // to it. Its dismiss is handed that very notice and must still leave the watch with 1.
    AppModel &bare = f.window(WindowID::primary(), false);
    EXPECT_TRUE(bare.flags().formatNotices().empty());
    bare.flags().dismiss(watch->notices().front());
    EXPECT_EQ(watch->notices().size(), 1u);
}

} // namespace
} // namespace corvane::ui::testing
