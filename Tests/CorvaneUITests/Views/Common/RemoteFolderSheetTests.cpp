/*
 * Checks the sheet for choosing a folder on another computer at two levels: what the presentation
 * makes of a RemoteFolderModel, and the widget itself driven by keys. The model looks up and makes
 * folders through coroutines over FolderComputer, a map the test fills, and its typing pause runs
 * on a manual clock. Checks and makes go on as the event loop runs, so the tests drain it before
 * they look at an outcome. To see one half done, a test sets a Park, looks, then wakes it and
 * drains again.
 */
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/Park.h"
#include "CorvaneUI/Machines/RemoteFolderModel.h"
#include "CorvaneUI/Views/Common/RemoteFolderSheet.h"
#include "Support/ManualSleeper.h"
#include "Views/Common/WaitMarks.h"

#include "Support/ManualClock.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace corvane::ui {
namespace {

using Answer = core::RemoteFolderAnswer;
using Mark = RemoteFolderSheetPresentation::Mark;

const MachineID buildBox = *MachineID::fromRawValue("0123456789ab");

// A computer whose answers the test sets by the path asked (it expands "~" itself); answers
// can be held back to see a check under way.
struct FolderComputer {
    // Keyed by the path just as it is asked, so "~/app" can answer with "/home/ann/app". A path
    // without an entry reads as Missing.
    std::map<std::string, Answer> folders;
    // While this holds a Park, a look-up that starts waits on it; empty, look-ups answer without
    // waiting.
    std::optional<Park> holdAnswers;
    std::optional<Park> holdMaking;
};

// The path is taken by value because the coroutine may still need it after the caller's string is
// gone. The computer is a plain pointer and has to outlive the look-up.
QCoro::Task<Answer> lookUpFolderOn(FolderComputer *c, std::string path, MachineID) {
    if (c->holdAnswers)
        co_await *c->holdAnswers;
    // A copy first: GCC 12 moves out of a member named in a co_return, which would empty the
    // computer's answer for the next check.
    Answer answer{Answer::Missing{}};
    // Read after the wait, so a held check answers with what the map holds when it is woken, not
    // when it was asked.
    if (auto found = c->folders.find(path); found != c->folders.end())
        answer = found->second;
    co_return answer;
}

// Making always succeeds and leaves an entry, so a later look-up of the same path finds it:
// "/srv/new" goes from Missing to Exists with "/srv/new".
QCoro::Task<> makeFolderOn(FolderComputer *c, std::string path, MachineID) {
    if (c->holdMaking)
        co_await *c->holdMaking;
    c->folders[path] = Answer{Answer::Exists{path}};
}

class RemoteFolderSheetTest : public ::testing::Test {
protected:
    // Without makes, the Make stays default-constructed, which is how the model learns that it
    // cannot make folders. Both lambdas reach the fixture's computer through this, so the model
    // must not outlive the fixture.
    std::shared_ptr<RemoteFolderModel> model(bool makes, std::string path = "") {
        RemoteFolderModel::Make make;
        if (makes)
            make = [this](std::string p, MachineID m) { return makeFolderOn(&computer, p, m); };
        return std::make_shared<RemoteFolderModel>(
            buildBox, "build-buildBox", std::move(path), "/home/ann", make,
            [this](std::string p, MachineID m) { return lookUpFolderOn(&computer, p, m); },
            sleeper);
    }

    static RemoteFolderSheetPresentation shown(const RemoteFolderModel &m) {
        return RemoteFolderSheetPresentation::present(m, "Choose", "Where it starts.");
    }

    // Declared before the sleeper, which is built on it; members are initialised in this order.
    ManualClock clock;
    ManualSleeper sleeper{clock};
    FolderComputer computer;
};

TEST_F(RemoteFolderSheetTest, TheTextsNameTheComputer) {
    auto folder = model(true);
    const auto sheet = shown(*folder);
    EXPECT_EQ(sheet.title, "Folder on build-buildBox");
    EXPECT_EQ(sheet.prompt, "Where it starts.");
    EXPECT_EQ(sheet.hint, "A path on build-buildBox. ~ is its home folder.");
    EXPECT_EQ(sheet.makeFolderHelp,
              "Makes the folder typed above on build-buildBox, and any folder missing above it");
    EXPECT_EQ(sheet.confirm, "Choose");
    EXPECT_EQ(RemoteFolderSheetPresentation::present(*folder, "Locate", std::nullopt).prompt,
              std::nullopt);
}

// What the mark, the message and the buttons show for each answer of the computer.
TEST_F(RemoteFolderSheetTest, TheMarkMessageAndButtonsFollowTheAnswer) {
    computer.folders["~/app"] = Answer{Answer::Exists{"/home/ann/app"}};
    computer.folders["/mnt/far"] = Answer{Answer::Unknown{"timed out"}};
    struct Case {
        std::string typed;
        bool makes;
        Mark mark;
        std::string label;
        std::optional<std::string> message;
        bool makeEnabled;
        // The path that confirming would pass on, set only in the case where the computer found
        // the folder.
        std::optional<std::string> chosen;
    };
    // "/srv/new" has no entry and so reads as Missing. It stands twice because the same answer
    // enables making only where the model can make. "/mnt/far" shows that no answer is not taken
    // for a missing folder: there is nothing to make and nothing to choose.
    const std::vector<Case> cases{
        {"   ", true, Mark::empty, "", std::nullopt, false, std::nullopt},
        // Found under "~/": the computer's own absolute path is what Choose passes on.
        {"~/app", true, Mark::found, "Found", std::nullopt, false, "/home/ann/app"},
        {"/mnt/far", true, Mark::notChecked, "Not checked: build-buildBox didn't answer",
         "build-buildBox didn't answer, so the folder could not be checked: timed out", false,
         std::nullopt},
        {"/srv/new", true, Mark::notFound, "Not found", "No folder at that path on build-buildBox.",
         true, std::nullopt},
        {"/srv/new", false, Mark::notFound, "Not found",
         "No folder at that path on build-buildBox.", false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed + (c.makes ? " (makes folders)" : ""));
        auto folder = model(c.makes);
        folder->setPath(c.typed);
        // Asks at once, so the clock need not be moved past the typing pause.
        folder->submit();
        EventLoop::drain();
        const auto sheet = shown(*folder);
        EXPECT_EQ(sheet.mark, c.mark);
        EXPECT_EQ(sheet.markLabel, c.label);
        EXPECT_EQ(sheet.message, c.message);
        EXPECT_EQ(sheet.showsMakeFolder, c.makes);
        EXPECT_EQ(sheet.makeFolderEnabled, c.makeEnabled);
        EXPECT_EQ(sheet.chosen, c.chosen);
    }
}

TEST_F(RemoteFolderSheetTest, ASpinnerShowsWhileACheckOrAMakeRuns) {
    auto folder = model(true, "/srv/new");
    // Set before the submit, because a look-up tests for the hold only as it starts.
    computer.holdAnswers.emplace();
    folder->submit();
    EventLoop::drain();
    EXPECT_EQ(shown(*folder).mark, Mark::progress);
    EXPECT_EQ(shown(*folder).chosen, std::nullopt);
    // Woken before the reset, which destroys the Park the look-up waits on.
    computer.holdAnswers->wake();
    computer.holdAnswers.reset();
    EventLoop::drain();
    ASSERT_EQ(shown(*folder).mark, Mark::notFound);

    computer.holdMaking.emplace();
    folder->makeFolder();
    EventLoop::drain();
    EXPECT_EQ(shown(*folder).mark, Mark::progress) << "making wins over the missing answer";
    EXPECT_FALSE(shown(*folder).makeFolderEnabled) << "no second make while one runs";
    // Nothing more is submitted: once the make ends, the model reaches found on its own, and the
    // folder made is the one to choose.
    computer.holdMaking->wake();
    EventLoop::drain();
    EXPECT_EQ(shown(*folder).mark, Mark::found);
    EXPECT_EQ(shown(*folder).chosen, "/srv/new");
}

// The widget: typing reaches the model, Return checks at once, an edit disables the confirm
// button again, and confirm passes the computer's path, never the typed text.
TEST_F(RemoteFolderSheetTest, TheSheetForwardsTypingAndChoosesTheReportedPath) {
    computer.folders["~/app"] = Answer{Answer::Exists{"/home/ann/app"}};
    auto folder = model(true);
    RemoteFolderSheet sheet(folder, "Choose", "Where it starts.");
    std::vector<std::string> chosen;
    int cancelled = 0;
    sheet.onChoose = [&](const std::string &path) { chosen.push_back(path); };
    sheet.onCancel = [&] { ++cancelled; };
    sheet.show();
    EventLoop::drain();
    EXPECT_EQ(sheet.width(), 440);
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    EXPECT_FALSE(sheet.makeFolderButton()->isEnabled());

    QTest::keyClicks(sheet.pathField(), "~/app");
    EventLoop::drain();
    EXPECT_EQ(folder->path(), "~/app");
    EXPECT_EQ(sheet.presented().mark, Mark::empty) << "waits for the typing pause";
    QTest::keyClick(sheet.pathField(), Qt::Key_Return);
    EventLoop::drain();
    EXPECT_EQ(sheet.markLabel()->accessibleName(), "Found");
    ASSERT_TRUE(sheet.confirmButton()->isEnabled());

    // Leaves "~/ap", so the answer for "~/app" no longer fits the text, and the message falls back
    // to the hint.
    QTest::keyClick(sheet.pathField(), Qt::Key_Backspace);
    EventLoop::drain();
    EXPECT_FALSE(sheet.confirmButton()->isEnabled()) << "an edit forgets the answer";
    EXPECT_EQ(sheet.messageLabel()->text().toStdString(),
              "A path on build-buildBox. ~ is its home folder.");
    QTest::keyClicks(sheet.pathField(), "p");
    // No Return this time: only the passing of the typing pause can start this check.
    sleeper.advance(RemoteFolderModel::typingPause);
    EventLoop::drain();
    ASSERT_TRUE(sheet.confirmButton()->isEnabled()) << "checked after the pause";
    sheet.confirmButton()->click();
    EXPECT_EQ(chosen, std::vector<std::string>{"/home/ann/app"});

    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(sheet.isVisible()) << "the presenter closes the sheet";
}

// Return on a folder the computer has confirmed chooses it at once, while the computer takes
// its time to answer (a check started anew would disable the confirm button under the key);
// Return before the answer checks, and the next Return chooses what was found.
TEST_F(RemoteFolderSheetTest, ReturnChoosesTheFolderTheComputerFound) {
    computer.folders["~/app"] = Answer{Answer::Exists{"/home/ann/app"}};
    auto folder = model(true);
    RemoteFolderSheet sheet(folder, "Choose", "Where it starts.");
    std::vector<std::string> chosen;
    sheet.onChoose = [&](const std::string &path) { chosen.push_back(path); };
    sheet.show();
    EventLoop::drain();
    QTest::keyClicks(sheet.pathField(), "~/app");
    sleeper.advance(RemoteFolderModel::typingPause);
    EventLoop::drain();
    ASSERT_EQ(sheet.presented().mark, Mark::found);
    // With answers held, a check started by Return could not finish, so a path chosen now can only
    // come from the answer already there.
    computer.holdAnswers.emplace();
    QTest::keyClick(sheet.pathField(), Qt::Key_Return);
    EventLoop::drain();
    EXPECT_EQ(chosen, std::vector<std::string>{"/home/ann/app"});

    chosen.clear();
    // Return follows the edit with no drain between, so it falls on "~/ap", which has no answer
    // yet and has to be checked.
    QTest::keyClick(sheet.pathField(), Qt::Key_Backspace);
    QTest::keyClick(sheet.pathField(), Qt::Key_Return);
    EventLoop::drain();
    EXPECT_EQ(sheet.presented().mark, Mark::progress);
    EXPECT_EQ(testing::waitMarks(sheet).spinners.size(), 1u) << "the round spinner, turning";
    EXPECT_EQ(testing::waitMarks(sheet).busyBars, 0);
    EXPECT_TRUE(chosen.empty()) << "not before the computer answers";
    computer.holdAnswers->wake();
    computer.holdAnswers.reset();
    EventLoop::drain();
    EXPECT_TRUE(chosen.empty()) << "~/ap is missing";

    // Back to "~/app", but the edits dropped its earlier answer. The clock stands still, so it is
    // the Return below that asks again.
    QTest::keyClicks(sheet.pathField(), "p");
    computer.holdAnswers.emplace();
    QTest::keyClick(sheet.pathField(), Qt::Key_Return);
    EventLoop::drain();
    EXPECT_TRUE(chosen.empty());
    computer.holdAnswers->wake();
    computer.holdAnswers.reset();
    EventLoop::drain();
    EXPECT_TRUE(chosen.empty()) << "found, not yet chosen";
    ASSERT_EQ(sheet.presented().mark, Mark::found);
    // Held once more for the same proof: the second Return has to choose from the answer in hand.
    computer.holdAnswers.emplace();
    QTest::keyClick(sheet.pathField(), Qt::Key_Return);
    EventLoop::drain();
    EXPECT_EQ(chosen, std::vector<std::string>{"/home/ann/app"});
    computer.holdAnswers.reset();
}

} // namespace
} // namespace corvane::ui
