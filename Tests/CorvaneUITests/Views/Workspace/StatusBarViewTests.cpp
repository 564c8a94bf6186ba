#include "Browser/SummaryFixture.h"

#include "CorvaneUI/Views/Workspace/StatusBarView.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// The notes after the flexible space stand in their own order, program copy then remote note,
// whichever binding places its item first, and both before the run state.
TEST(StatusBarView, TheNotesStandInTheirOrderWhoeverPlacesThemFirst) {
    StatusBarView bar;
    auto *remote = new QLabel("Copied a path on lab");
    auto *copy = new QLabel("“Build” copied 12 characters");
    bar.placeNote(StatusBarView::Note::remoteNote, remote);
    bar.placeNote(StatusBarView::Note::programCopy, copy);
    StatusBarItems items;
    items.agent = "Claude Code";
    items.run = StatusRunState{"Running", "circle.fill", IndicatorColor::green, ""};
    bar.present(items);
    bar.resize(900, bar.sizeHint().height());
    bar.show();

    EXPECT_LT(copy->geometry().right(), remote->geometry().left());
    EXPECT_LT(remote->geometry().right(), bar.runStateLabel()->geometry().left());
}

// A session on another computer shows its folder shortened by that computer's home, once the
// computer reported it, with the computer's icon before it and its name in the help.
TEST(StatusBarView, AFolderOnAnotherComputerIsShortenedByThatComputersHome) {
    const MachineBadge lab(MachineID::fromIdentity("lab"), "lab", "server.rack",
                           MachineBadge::Look::plain, "lab", std::nullopt);
    struct Case {
        std::string folder;
        std::optional<std::string> home;
        std::string shown;
    } cases[] = {
        {"/home/ann/app/", "/home/ann", "~/app"},
        {"/home/ann", "/home/ann/", "~"},
        {"/home/annie/app", "/home/ann", "/home/annie/app"},
        {"/home/ann/app", std::nullopt, "/home/ann/app"},
    };
    for (const Case &c : cases) {
        const SessionSummary session =
            testing::summary(testing::SummarySpec("claude:a").workingIn(c.folder));
        StatusBarItems items = StatusBarPresentation::present(session, "/home/ann");
        StatusBarPresentation::onComputer(items, session, lab, c.home);
        EXPECT_EQ(items.folder, c.shown) << c.folder;
        std::string path = c.folder;
        if (path.size() > 1 && path.back() == '/')
            path.pop_back();
        EXPECT_EQ(items.folderHelp, "lab: " + path) << c.folder;

        StatusBarView bar;
        bar.present(items);
        EXPECT_FALSE(bar.machineLabel()->isHidden());
        EXPECT_EQ(bar.folderLabel()->text().toStdString(), c.shown);
    }

    const SessionSummary here =
        testing::summary(testing::SummarySpec("claude:a").workingIn("/home/ann/app"));
    StatusBarView bar;
    bar.present(StatusBarPresentation::present(here, "/home/ann"));
    EXPECT_TRUE(bar.machineLabel()->isHidden()) << "a session here has no computer icon";
    EXPECT_EQ(bar.folderLabel()->text(), "~/app");
    EXPECT_EQ(bar.folderLabel()->toolTip(), "/home/ann/app");
}

} // namespace
} // namespace corvane::ui
