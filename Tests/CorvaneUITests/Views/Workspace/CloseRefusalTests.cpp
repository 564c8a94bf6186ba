/*
 * Checks when closing an ended session's tab is refused because of the terminals opened beside it.
 * ShellsOnAComputer opens the requested number of shells through the runner, and its refusal
 * method asks SessionTexts for the answer as the window sees things. The tests compare that with
 * the expected sentence, or with no refusal at all.
 */
#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/Views/Window/ViewServices.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::SessionRow;

// An ended session on a computer with the given number of shells beside it: the runner reaches
// the computer to open them, while the window knows no computers and reads it as not connected.
struct ShellsOnAComputer {
    ActionsFixture f;
    SessionSummary session = SessionRow{.key = "claude:r@" + testing::studio().rawValue(),
                                        .projectPath = std::nullopt,
                                        .workingDirectory = "/srv/site"}
                                 .summary();
    // Initialised from f, so f has to stay declared above it.
    AppModel &window = f.window();

    explicit ShellsOnAComputer(int shells) {
        f.runner.machines->connected.insert(testing::studio().rawValue());
        for (int opened = 0; opened < shells; ++opened) {
            detach(testing::openShell(f.runner.runner->shells(), session.key()), "a shell");
            // detach starts the opening without waiting for it, so settling inside the loop lets
            // one shell finish opening before the next begins.
            f.settle();
        }
    }
    std::optional<std::string> refusal() {
        return SessionTexts::closeRefusal(ViewServices::sessionTexts(window), session);
    }
};

TEST(CloseRefusal, AShellHeldOnAComputerThatIsNotConnectedKeepsTheEndedTabOpen) {
    const struct {
        int shells;
        std::string refusal;
    } cases[] = {
        {1, "another computer is not connected, so the terminal beside this session can't be "
            "closed now."},
        {2, "another computer is not connected, so the terminals beside this session can't be "
            "closed now."},
    };
    for (const auto &c : cases) {
        ShellsOnAComputer w(c.shells);
        // Confirms that the shells were really opened, since the refusal depends on them and its
        // wording on whether there is one or more.
        ASSERT_EQ(w.f.runner.runner->shells().shells(w.session.key()).size(),
                  static_cast<std::size_t>(c.shells));
        EXPECT_EQ(w.refusal(), c.refusal) << c.shells;
        EXPECT_EQ(SessionTexts::closeButtonHelp(ViewServices::sessionTexts(w.window), w.session),
                  c.refusal + " Ctrl+Shift+W only puts the view away.");
    }
}

TEST(CloseRefusal, AnEndedTabWithoutShellsOutOfReachCanClose) {
    ShellsOnAComputer none(0);
    // The window still reads the computer as not connected here, so the absence of shells alone
    // makes the difference.
    EXPECT_EQ(none.refusal(), std::nullopt);
}

} // namespace
} // namespace corvane::ui
