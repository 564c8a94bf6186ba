/*
 * Drives a folder-path model against a fake computer and a clock moved by hand, so typing delays,
 * late answers and folder making play out without real time or a real machine. A typed path waits
 * in the sleeper until the test moves time on or submits. The model then calls the lookup
 * coroutine, which records the path and answers from a map, and the event loop must be drained
 * before the result can be read. The fake computer is shared by the models a test builds, so what
 * one step puts there stays for later ones.
 */
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/Park.h"
#include "CorvaneUI/Machines/RemoteFolderModel.h"
#include "Support/ManualSleeper.h"

#include "Support/ManualClock.h"

#include <gtest/gtest.h>

#include <map>

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;
using Answer = core::RemoteFolderAnswer;

// The computer's folders as the test sets them, and what was asked of it.
struct Computer {
    std::map<std::string, Answer> folders;
    std::vector<std::string> asked;
    std::vector<std::string> made;
    std::optional<ProjectFileError> makeFails;
    // While set, a lookup parks here after it has been recorded, so a test can act between the ask
    // and its answer.
    std::optional<Park> holdAnswers;
};

// The path is taken by value because the coroutine may stay suspended after its caller has
// returned; a reference could dangle by then.
QCoro::Task<Answer> lookUpOn(Computer *c, std::string path, MachineID) {
    c->asked.push_back(path);
    if (c->holdAnswers)
        co_await *c->holdAnswers;
    // A copy first: a member named in a co_return is moved from, and the fixture's answer
    // must stay for the next ask.
    Answer answer{Answer::Missing{}};
    // Paths are matched letter for letter, and one that was not set up stays Missing: "/srv/new"
    // in the map does not answer for "/srv//new/".
    if (auto found = c->folders.find(path); found != c->folders.end())
        answer = found->second;
    co_return answer;
}

QCoro::Task<> makeOn(Computer *c, std::string path, MachineID) {
    c->made.push_back(path);
    // The attempt is recorded before the throw, and the folder map stays unchanged when making
    // fails.
    if (c->makeFails)
        throw *c->makeFails;
    c->folders[path] = Answer{Answer::Exists{path}};
    co_return;
}

const MachineID box = *MachineID::fromRawValue("0123456789ab");

class RemoteFolderModelTest : public ::testing::Test {
protected:
    // A model the test dropped ends its sleeping check on the next turn, while the sleeper lives.
    ~RemoteFolderModelTest() override { EventLoop::drain(); }

    // With `makes` false the make function stays empty, which is how a test gets a model that
    // offers no folder to make.
    std::unique_ptr<RemoteFolderModel> model(bool makes, std::optional<std::string> home) {
        RemoteFolderModel::Make make;
        if (makes)
            make = [this](std::string p, MachineID m) { return makeOn(&computer, p, m); };
        return std::make_unique<RemoteFolderModel>(
            box, "build-box", "", std::move(home), make,
            [this](std::string p, MachineID m) { return lookUpOn(&computer, p, m); }, sleeper);
    }

    // Advancing the sleeper comes first, since the drain is what lets the woken work run on to its
    // lookup and answer.
    void pass(std::chrono::milliseconds time) {
        sleeper.advance(time);
        EventLoop::drain();
    }

    static bool isNone(const RemoteFolderModel &m) {
        return std::holds_alternative<RemoteFolderModel::Answer::None>(m.answer().value);
    }

    // The clock is declared before the sleeper built on it, so it is constructed first and
    // destroyed last.
    ManualClock clock;
    ManualSleeper sleeper{clock};
    Computer computer;
};

TEST_F(RemoteFolderModelTest, ChecksHalfASecondAfterTypingStops) {
    computer.folders["/srv/app"] = Answer{Answer::Exists{"/srv/app"}};
    auto folder = model(false, "/home/ann");
    // The four paths are set at 0, 300, 600 and 900 ms, and each new one replaces the wait before
    // it. The loop ends at 1200 ms, only 300 ms after the last, so nothing has been asked yet; the
    // next 200 ms complete the half second.
    for (const char *typed : {"/", "/s", "/srv", "/srv/app"}) {
        folder->setPath(typed);
        pass(300ms);
    }
    EXPECT_TRUE(computer.asked.empty());
    EXPECT_TRUE(isNone(*folder));
    pass(200ms);
    EXPECT_EQ(computer.asked, (std::vector<std::string>{"/srv/app"}));
    EXPECT_EQ(folder->chosen(), "/srv/app");
    EXPECT_EQ(folder->message(), std::nullopt);

    // A path of spaces counts as empty: neither the elapsed delay nor a submit leads to an answer.
    folder->setPath("   ");
    pass(1s);
    EXPECT_EQ(computer.asked.size(), 1u);
    folder->submit();
    EventLoop::drain();
    EXPECT_TRUE(isNone(*folder));

    folder->setPath(" /srv/app ");
    folder->submit(); // at once, and the waiting check is gone
    EventLoop::drain();
    pass(1s);
    // One more ask, with the spaces trimmed. A second one after the extra second would mean that
    // submitting had left the delayed check running.
    EXPECT_EQ(computer.asked, (std::vector<std::string>{"/srv/app", "/srv/app"}));
}

TEST_F(RemoteFolderModelTest, AnAnswerForAnEarlierPathIsDropped) {
    computer.holdAnswers.emplace();
    auto folder = model(false, std::nullopt);
    folder->setPath("/old");
    pass(500ms);
    EXPECT_TRUE(
        std::holds_alternative<RemoteFolderModel::Answer::Checking>(folder->answer().value));
    // The lookup of "/old" is still parked when the path changes. Waking it delivers Missing for a
    // path no longer typed, which must not show. The clock has not moved, so "/new" has not been
    // checked either and the answer stays None.
    folder->setPath("/new");
    computer.holdAnswers->wake();
    EventLoop::drain();
    EXPECT_TRUE(isNone(*folder));
}

TEST_F(RemoteFolderModelTest, Messages) {
    computer.folders["/down"] = Answer{Answer::Unknown{"build-box is not connected"}};
    computer.folders["/quiet"] = Answer{Answer::Unknown{""}};
    struct Case {
        bool makes;
        std::optional<std::string> home;
        std::string path;
        std::optional<std::string> message;
        std::optional<std::string> toMake;
    };
    // An Unknown answer adds its reason after a colon, or ends in a full stop when the reason is
    // empty. For a missing folder, the message explains why it cannot be made only if the model
    // can make folders at all. The last row offers a tidied path: "~/src//app/" with home
    // "/home/ann" becomes "/home/ann/src/app".
    const std::vector<Case> cases{
        {false, std::nullopt, "/down",
         "build-box didn't answer, so the folder could not be checked: build-box is not "
         "connected",
         std::nullopt},
        {false, std::nullopt, "/quiet",
         "build-box didn't answer, so the folder could not be checked.", std::nullopt},
        {false, std::nullopt, "/nothing", "No folder at that path on build-box.", std::nullopt},
        {true, std::nullopt, "/nothing", "No folder at that path on build-box.", "/nothing"},
        {true, std::nullopt, "~/src",
         "No folder at that path on build-box. build-box's home folder isn't known yet, so Make "
         "Folder needs a path that starts with /.",
         std::nullopt},
        {true, "/home/ann", "~bob/src",
         "No folder at that path on build-box. Make Folder needs a path that starts with / or "
         "~/.",
         std::nullopt},
        {true, "/home/ann", "a/../b",
         "No folder at that path on build-box. Make Folder can't make a path with “.” or “..” "
         "in it.",
         std::nullopt},
        {true, "/home/ann", "~/src//app/", "No folder at that path on build-box.",
         "/home/ann/src/app"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        auto folder = model(c.makes, c.home);
        folder->setPath(c.path);
        // Submitting skips the typing delay, so these cases need no clock step.
        folder->submit();
        EventLoop::drain();
        EXPECT_EQ(folder->message(), c.message);
        EXPECT_EQ(folder->folderToMake(), c.toMake);
    }
}

TEST_F(RemoteFolderModelTest, AbsoluteForms) {
    const std::optional<std::string> home = "/home/ann";
    // Relative paths and "~" need a known home, while "/srv" resolves without one. The root
    // itself, "..", another user's "~ann" and an embedded zero byte give no path. That last string
    // needs its explicit length of 4; built from the literal alone it would end at "/a" and test
    // nothing.
    const std::vector<
        std::tuple<std::string, std::optional<std::string>, std::optional<std::string>>>
        cases{
            {"~", home, "/home/ann"},
            {"~/src//app/", home, "/home/ann/src/app"},
            {"src", home, "/home/ann/src"},
            {"/srv/x/", home, "/srv/x"},
            {"/", home, std::nullopt},
            {"a/../b", home, std::nullopt},
            {"~ann/src", home, std::nullopt},
            {"src", std::nullopt, std::nullopt},
            {"~/src", std::nullopt, std::nullopt},
            {"/srv", std::nullopt, "/srv"},
            {std::string("/a\0b", 4), home, std::nullopt},
        };
    for (const auto &[typed, h, expected] : cases)
        EXPECT_EQ(RemoteFolderModel::absolute(typed, h), expected) << typed;
}

TEST_F(RemoteFolderModelTest, MakingAFolder) {
    auto folder = model(true, "/home/ann");
    folder->setPath("/srv//new/");
    folder->submit();
    EventLoop::drain();
    folder->makeFolder();
    EventLoop::drain();
    // The folder is made under the tidied path, not the typed "/srv//new/".
    EXPECT_EQ(computer.made, (std::vector<std::string>{"/srv/new"}));
    // The make stored its result under "/srv/new" alone. Copying it to the typed spelling lets an
    // ask for that spelling find it, and the answer still carries "/srv/new", which is what
    // `chosen` returns.
    computer.folders["/srv//new/"] = computer.folders["/srv/new"];
    folder->submit();
    EventLoop::drain();
    EXPECT_EQ(computer.asked.size(), 3u); // checked again after the make, then by the test
    EXPECT_EQ(folder->chosen(), "/srv/new");
    EXPECT_FALSE(folder->isMaking());

    // From here making throws. The model must turn the exception into a message, which names the
    // last part of the path, "taken".
    computer.makeFails = ProjectFileError::exists();
    folder->setPath("/taken");
    folder->submit();
    EventLoop::drain();
    folder->makeFolder();
    EventLoop::drain();
    EXPECT_EQ(folder->message(),
              "The folder could not be made: there is already an item called “taken” there.");
}

} // namespace
} // namespace corvane::ui
