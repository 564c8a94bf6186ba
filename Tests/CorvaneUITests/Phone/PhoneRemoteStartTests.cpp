// The phone console starting a session in a folder of another computer: the start goes to that
// computer's Claude Code, its start-up question reaches the phone and the answer's keys go back,
// and the first prompt is typed once the session is up.
#include "Machines/PublishedMachines.h"
#include "Phone/PhoneConsoleFixture.h"

#include "CorvaneUI/Machines/MachinesModel.h"

#include "model/Machine.h"

#include <gmock/gmock.h>

namespace corvane::ui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Computers the test publishes, on which every folder asked about is there.
class ReachableMachines final : public PublishedMachines {
public:
    core::RemoteFolderAnswer folder(const std::string &, const MachineID &) override {
        return {core::RemoteFolderAnswer::Exists{}};
    }
};

const Machine studioMachine("studio-identity", "Studio", "me@studio", "pc", true, {}, Date{});

std::string onStudio(const std::string &key) {
    return key + "@" + studioMachine.id().rawValue();
}

std::string folderQuestion(bool onSecond) {
    return screenRule() + "\n Trust this folder?\n\n /home/u/api\n\n" +
           (onSecond ? "   No, exit\n \u276F Yes, I trust this folder\n"
                     : " \u276F No, exit\n   Yes, I trust this folder\n") +
           "\n enter to confirm \u00B7 esc to cancel\n";
}

// A console whose machines model shows Studio connected, with a session of Studio's folder
// /home/u/api indexed; the runner launches under "claude:new" on Studio.
struct RemoteStartFixture : PhoneConsoleFixture {
    ReachableMachines port;
    MachinesModel machines{port, background};
    const SessionKey launched = key(onStudio("claude:new"));

    RemoteStartFixture() {
        machines.start();
        EXPECT_TRUE(until([&] {
            std::lock_guard guard(port.lock);
            return !port.feeds.empty();
        }));
        core::MachineStatus status{
            studioMachine, core::MachineState::connected(), std::nullopt, {}, {}, true};
        status.facts = core::MachineFacts{};
        status.facts->home = "/home/u";
        port.publish({status});
        EXPECT_TRUE(until([&] { return machines.isConnected(studioMachine.id()); }));
        rebuild([&](PhoneConsole::Services &s) { s.machines = &machines; });
        ProjectRef api = folder("/home/u/api");
        api.machine = studioMachine.id();
        index(
            summary(SummarySpec(onStudio("claude:old")).named("old").in(api).active(at(999'000))));
        sessions.starting = [this](const std::filesystem::path &) {
            return StartOutcome{StartOutcome::Launched{launched}};
        };
    }
    ~RemoteStartFixture() {
        console.reset();
        machines.stop();
        settle();
    }
};

TEST(PhoneConsoleRemoteStart, StartsOnTheComputerRelaysItsQuestionAndTypesTheFirstPrompt) {
    RemoteStartFixture f;
    f.sessions.launched.insert_or_assign(f.launched, runningSession(f.launched.rawValue()));
    f.sessions.screens.insert_or_assign(f.launched, folderQuestion(false));

    const std::string asked = f.say("new api: fix the login");
    ASSERT_EQ(f.sessions.started.size(), 1u);
    EXPECT_EQ(f.sessions.started[0].first, "/home/u/api");
    const ProviderInstance there{studioMachine.id(), ProviderID::claudeCode};
    EXPECT_EQ(f.sessions.startedAgents, std::vector{there});
    EXPECT_THAT(asked, StartsWith("Claude Code asks before starting in "));
    EXPECT_THAT(asked, HasSubstr("Trust this folder?"));

    // The answer moves the cursor and confirms; the session comes up and waits for input.
    f.sessions.onPress = [&](core::TerminalKey pressed, const SessionKey &k) {
        if (pressed == core::TerminalKey::down)
            f.sessions.screens.insert_or_assign(k, folderQuestion(true));
        if (pressed == core::TerminalKey::enter) {
            f.sessions.screens.insert_or_assign(k, "loading");
            auto up = runningSession(k.rawValue());
            up.bridges = {"bridge"};
            up.isRegistered = true;
            up.activity = ReportedActivity(SessionState::waitingForInput(), std::nullopt);
            f.sessions.launched.insert_or_assign(k, up);
        }
    };
    auto answered = std::make_shared<std::optional<std::string>>();
    detach(PhoneConsoleFixture::capture(f.console->respond("2"), answered), "answer");
    ASSERT_TRUE(f.ticking([&] { return answered->has_value(); }));
    EXPECT_THAT(**answered, StartsWith("Answered 'Yes, I trust this folder'."));
    EXPECT_EQ(f.sessions.pressed, (std::vector{core::TerminalKey::down, core::TerminalKey::enter}));
    EXPECT_EQ(f.sessions.submitted,
              (std::vector<std::pair<std::string, SessionKey>>{{"fix the login", f.launched}}));
    EXPECT_THAT(f.logLines(), ::testing::Contains(StartsWith("Typed the first prompt into the "
                                                             "session in api")));
}

} // namespace
} // namespace corvane::ui::testing
